#include "installer/actions/cQELFVRList.h"

#include "core/strings/Paths.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "installer/actions/cQELFileVersReader.h"
#include "platform/file.h"

namespace tarnwick {

cQELFVRList::cQELFVRList() {
  Add(new cQELFVRDbHdrCatalog());
  Add(new cQELFVRDBHeader());
  Add(new cQELFVRRCVersInfo(u"*.DLL"));
  Add(new cQELFVRRCVersInfo(u"*.EXE"));
  Add(new cQELFVRRCVersInfo(u"*.SO"));
  Add(new cQELFileVersReader(u"*.*"));
}

cQELFVRList& cQELFVRList::getInstance() {
  static cQELFVRList instance;
  return instance;
}

const cQELFileVersReader* cQELFVRList::readerFor(const String& fileName) {
  const String name = UpperCase(fileName);
  for (const String& key : {name, ExtractFileName(name), u"*" + ExtractFileExt(name), String(u"*.*")})
    if (cNamedListEle* reader = Find(key)) return static_cast<const cQELFileVersReader*>(reader);
  return nullptr;
}

bool cQELFVRList::readVersion(const String& fileName, cQELFileVersion& version) {
  const cQELFileVersReader* reader = readerFor(fileName);
  if (reader == nullptr) return false;
  platform::FileAttributes attributes;
  if (platform::GetFileAttributes(UnicodeToUtf8(fileName), &attributes) && !attributes.is_directory)
    version.setDateTime(attributes.last_write_time);
  try {
    cQELFileVersion read = version;
    reader->readVersion(fileName, read);
    version = read;
  } catch (...) {
    // A damaged file has no version; the comparison goes by the rest.
  }
  return true;
}

}  // namespace tarnwick
