// The tenants of the installation (unit ClsQELMandanten): the address
// databases, each with a name, as an installer script reads them and writes
// them back to the main ini file.
//
// Where they come from, the first source that gives a name:
//   1. the field "DBName" of every record of the address root table
//      "DBNRDATA.DAT" (in the address folder of the current name server),
//      through the dataset layer; blank names are dropped;
//   2. the values of section "AdrDBs" of "BLINIT.INI" (the data folder of
//      the current name server), in key order, blank ones dropped;
//   3. "ADR", the single default tenant.
// A table that fails while it is read (at the open or at any record) gives
// no names at all, so the ini section is taken: a part of the list would be
// written back as the whole by write2IniFile and lose tenants. Without a
// task lent by the library (ClsQELSetupVornixs.h) the read registers the
// dataset layer's own engine task; the layer is disconnected afterwards, so
// the library never keeps a second task that would refuse a later exclusive
// lock.
//
// "BLINIT.INI" as write2IniFile leaves it:
//   [AdrDBs]       "0" = first tenant, "1" = second, ...
//   [AdrDBFileNo]  <tenant> = "1" for each
// (each section replaced whole, so no other key stays in it). Every name is
// checked before anything is written: a name the ini file cannot hold as a
// key and a value (a line break, "=", a "[" or ";" at the start, a zero
// character) raises EIniFileException naming the tenant and both sections
// stay as they were. Each section is replaced in one write, so a reader
// never sees a part of a list.
#pragma once

#include "core/base/StringList.h"
#include "installer/tenants/cInnoSetupAction.h"

namespace tarnwick {

class cMandanten : public cInnoSetupAction {
 public:
  // The list, read on first use (when the last read left it empty, read
  // again).
  const TStringList& getMandanten();
  // The tenants as text, each followed by CR LF.
  String getMandantenText();
  // Rewrites "AdrDBs" and "AdrDBFileNo" from getMandanten.
  void write2IniFile();

 private:
  void readFromAdrTable();
  void readFromIniFile();
  void removeEmptyEntries();

  TStringList FMandanten;
  bool FLoaded = false;
};

}  // namespace tarnwick
