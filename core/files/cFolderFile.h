// A file of the Win32 file class (core/files/cWin32File.h) opened through
// its folder (platform/shared_folder.h): for logs and lists that lie in a
// folder other users may write (the program folder of a group's
// installation, a save folder beside the data). A stranger's link at the
// name is not followed (681), a FIFO, device or folder there is refused at
// once without being opened for reading or writing (1920, 5), a file with
// a second name is not written (1920); a program running as root takes the
// open in a shared folder with the installation user's rights. Failures
// raise the EWin32File classes as the class it extends does.
#pragma once

#include <cstdint>
#include <string>

#include "core/files/cWin32File.h"

class cFolderFile : public cWin32File {
 protected:
  platform::FileHandle doOpenHandle(const std::string& native, uint32_t OpenMode, uint32_t AccessMode,
                                    uint32_t ShareMode, uint32_t Flags) override;
};
