/*
 * Replaces only the single open attempt; the retry loop, state and exceptions stay those of
 * cWin32File.
 */
#include "core/files/cFolderFile.h"

#include "platform/shared_folder.h"

platform::FileHandle cFolderFile::doOpenHandle(const std::string& native, uint32_t OpenMode, uint32_t AccessMode,
                                              uint32_t ShareMode, uint32_t Flags) {
  return platform::OpenFileInFolder(native, AccessMode, ShareMode, OpenMode, Flags);
}
