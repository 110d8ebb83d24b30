// The header table: the module's cache of database header files and the
// catalogue that names each data file's header (cPathList).
//
// One table per module (program or library), made on first use: it reads
// the catalogue of the current name server's data folder then, once, and
// loads headers on request. FreeDBHeader frees it (the next use makes a new
// one, reading the catalogue again); the module's end frees it too.
#pragma once

#include "core/text/text.h"
#include "dataset/headers/cDBHdr.h"
#include "dataset/headers/cDBHdrLst.h"
#include "dataset/headers/cPathList.h"

class cQELHdr {
 public:
  // The module's header table, created on first use.
  static cQELHdr* getInstance();
  // Frees the module's header table (headers answered before are gone).
  static void FreeDBHeader();

  cDBHdrLst& DBHdr() { return FDBHdr; }
  const cPathList& PathList() const { return FPathList; }

  // The cached header of a header file (cDBHdrLst::FindHeader).
  cDBHdr* GetWholeHeaderFile(const String& headerFileName) { return FDBHdr.FindHeader(headerFileName); }
  // The header of a data file by the catalogue: its name without folder and
  // extension looked up there, the header file loaded through the cache. No
  // entry raises the dataset error -1012 (TQELNoHdrFound) "DBFehler : -1012
  // bei Kein Eintrag für Datei <data file name> in DB-Header-Tabelle
  // gefunden !".
  cDBHdr* GetWholeHeader(const String& dataFileName);
  // The normalized header file name the catalogue gives a data file, empty
  // when it has no entry.
  String GetHeaderFileName(const String& dataFileName) const;
  // As GetHeaderFileName; without an entry, the last two characters of the
  // logical name (the work code that ends the datasets' file names, so
  // KUNDENAB.DAT finds AB) are looked up as well.
  String GetHeaderFileNameExt(const String& dataFileName) const;

 private:
  cQELHdr() = default;

  // The catalogue entry of a data file (optionally retried with its work
  // code); nullptr when none.
  const cPathes* FindEntry(const String& dataFileName, bool tryWorkCode) const;

  cDBHdrLst FDBHdr;
  cPathList FPathList;
};
