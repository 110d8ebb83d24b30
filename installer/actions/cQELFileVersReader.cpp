/*
 * Implements how each kind of reader extracts a version. The base reader sets nothing, so only the
 * date counts; the others read an ini file, a database header or a version resource.
 */
#include "installer/actions/cQELFileVersReader.h"

#include "core/config/TCustomIniFile.h"
#include "core/system/cFileVersion.h"
#include "dataset/headers/cDBHdr.h"

namespace tarnwick {

void cQELFileVersReader::readVersion(const String&, cQELFileVersion&) const {}

void cQELFVRDbHdrCatalog::readVersion(const String& fileName, cQELFileVersion& version) const {
  TIniFile ini(fileName);
  // Missing keys read as 0, yet the version is still marked as known, e.g. 0.0.0.0.
  version.setVersion(ini.ReadInteger(u"Version", u"MainVers", 0), ini.ReadInteger(u"Version", u"SubVers", 0), 0, 0);
}

void cQELFVRDBHeader::readVersion(const String& fileName, cQELFileVersion& version) const {
  const cDBHdr header(fileName);
  // A header version of 0 leaves the version unknown, so a comparison ranks it below any known
  // one.
  if (header.Version() != 0) version.setVersion(header.Version(), 0, 0, 0);
}

void cQELFVRRCVersInfo::readVersion(const String& fileName, cQELFileVersion& version) const {
  const cFileVersion resource = cFileVersion::FileCreate(fileName);
  if (!resource.HasVersion()) return;
  version.setVersion(resource.GetVersVal(0), resource.GetVersVal(1), resource.GetVersVal(2), resource.GetVersVal(3));
}

}  // namespace tarnwick
