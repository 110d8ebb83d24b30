/*
 * Keeps one process-wide list of version readers keyed by name pattern, and uses it to fill a
 * cQELFileVersion for a file. A reader is chosen by the file's name, the file is opened through
 * its folder or taken as an open handle, the date comes from the opened path's attributes, and
 * then the reader sets the version.
 */
#include "installer/actions/cQELFVRList.h"

#include "core/strings/Paths.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "installer/actions/cQELFileVersReader.h"
#include "platform/file.h"
#include "platform/shared_folder.h"

namespace tarnwick {

cQELFVRList::cQELFVRList() {
  Add(new cQELFVRDbHdrCatalog());
  Add(new cQELFVRDBHeader());
  // The patterns are upper case because readerFor upper-cases the name before it builds its keys.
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
  // Keys go from most to least specific; for "c:\app\lib.dll" they are "C:\APP\LIB.DLL",
  // "LIB.DLL", "*.DLL" and "*.*".
  for (const String& key : {name, ExtractFileName(name), u"*" + ExtractFileExt(name), String(u"*.*")})
    if (cNamedListEle* reader = Find(key)) return static_cast<const cQELFileVersReader*>(reader);
  return nullptr;
}

bool cQELFVRList::readVersion(const String& fileName, cQELFileVersion& version) {
  // No reader means the file is never opened.
  if (readerFor(fileName) == nullptr) return false;
  const platform::FileHandle file =
      platform::OpenFileInFolder(UnicodeToUtf8(fileName), platform::kGenericRead,
                                 platform::kFileShareRead | platform::kFileShareWrite | platform::kFileShareDelete,
                                 platform::kOpenExisting, platform::kFileAttributeNormal);
  // A reader was found, so the answer is still true; the version keeps the state it had before the
  // call.
  if (file == platform::kInvalidFileHandle) return true;  // nothing to read: no date, no version
  readVersion(fileName, file, version);
  platform::CloseHandle(file);
  return true;
}

bool cQELFVRList::readVersion(const String& fileName, platform::FileHandle file, cQELFileVersion& version) {
  const cQELFileVersReader* reader = readerFor(fileName);
  if (reader == nullptr) return false;
  // The readers take a name: the one of the open file itself.
  const String opened = Utf8ToUnicode(platform::OpenFilePath(file));
  // An unresolvable handle still counts as a found reader, with nothing set.
  if (opened.empty()) return true;
  platform::FileAttributes attributes;
  if (platform::GetFileAttributes(UnicodeToUtf8(opened), &attributes) && !attributes.is_directory)
    version.setDateTime(attributes.last_write_time);
  try {
    // The reader works on a copy, so one that throws midway leaves the date already set and no
    // partial version.
    cQELFileVersion read = version;
    reader->readVersion(opened, read);
    version = read;
  } catch (...) {
    // A damaged file has no version; the comparison goes by the rest.
  }
  return true;
}

}  // namespace tarnwick
