// Readers of a file's version, chosen by the file's name (unit
// ClsQELFileVersions). The name of a reader is the pattern it serves:
//   "CATALOG.INI"  cQELFVRDbHdrCatalog: ini section "Version", "MainVers" and
//                  "SubVers" (integers, default 0) as MainVers.SubVers.0.0
//   "*.DBH"        cQELFVRDBHeader: the version number of the database
//                  header file as v.0.0.0; none when it is 0
//   "*.DLL", "*.EXE", "*.SO"
//                  cQELFVRRCVersInfo: the four numbers of the version
//                  resource (PE files) or of our own ELF files' version note
//   "*.*"          cQELFileVersReader: no version (the date only)
// A reader may raise for a damaged file; the list swallows it.
#pragma once

#include "core/lists/cNamedList.h"
#include "installer/actions/cQELFileVersion.h"

namespace tarnwick {

class cQELFileVersReader : public cNamedListEle {
 public:
  explicit cQELFileVersReader(String pattern) : cNamedListEle(std::move(pattern)) {}
  // Sets the version of the file, when this kind of file has one.
  virtual void readVersion(const String& fileName, cQELFileVersion& version) const;
};

class cQELFVRDbHdrCatalog : public cQELFileVersReader {
 public:
  cQELFVRDbHdrCatalog() : cQELFileVersReader(u"CATALOG.INI") {}
  void readVersion(const String& fileName, cQELFileVersion& version) const override;
};

class cQELFVRDBHeader : public cQELFileVersReader {
 public:
  cQELFVRDBHeader() : cQELFileVersReader(u"*.DBH") {}
  void readVersion(const String& fileName, cQELFileVersion& version) const override;
};

class cQELFVRRCVersInfo : public cQELFileVersReader {
 public:
  explicit cQELFVRRCVersInfo(String pattern) : cQELFileVersReader(std::move(pattern)) {}
  void readVersion(const String& fileName, cQELFileVersion& version) const override;
};

}  // namespace tarnwick
