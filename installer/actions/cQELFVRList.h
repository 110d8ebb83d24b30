// The version readers by pattern (cQELFileVersReader.h), one list per
// process, built on first use and unchanged afterwards.
#pragma once

#include "core/lists/cNamedList.h"
#include "installer/actions/cQELFileVersion.h"
#include "platform/file.h"

namespace tarnwick {

class cQELFileVersReader;

class cQELFVRList : public cSortedNamedList {
 public:
  static cQELFVRList& getInstance();

  // The reader for the file: by the whole name upper-cased, then by its file
  // name, then by "*" and its extension (with the dot), then "*.*".
  const cQELFileVersReader* readerFor(const String& fileName);

  // With the reader found: the file's last-change date when it exists, then
  // its version (a failure while reading leaves the version unset). Answers
  // whether a reader was found. The file is opened through its folder
  // (platform/shared_folder.h: a link that is not trusted, a FIFO, device
  // or folder is never read: date and version stay unset).
  bool readVersion(const String& fileName, cQELFileVersion& version);
  // The same from the file the handle has open (the reader chosen by
  // fileName): what is read is that file, whatever its name names by now.
  bool readVersion(const String& fileName, platform::FileHandle file, cQELFileVersion& version);

 private:
  cQELFVRList();
};

}  // namespace tarnwick
