// Inside the platform layer: the share check of a delete or rename
// (platform/file.cpp), for the layer's code that removes or renames
// entries of a folder it holds open.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace platform {

// Opens the entry `name` of the open folder `dir` without following a link
// and takes "has delete access" as a delete or rename does. Answers the
// probe descriptor (an open of that very file, to be closed once the step
// is done), -1 when it cannot be opened at all (so no handle of the layer
// holds it either), or -2 with 32 when a handle holds it without delete
// sharing.
int DeleteProbeAt(int dir, const std::string& name);

}  // namespace platform

namespace platform {

// CreateFile's steps on a descriptor the folder toolkit opened itself
// (platform/shared_folder.cpp), so that its handles are handles of this
// layer like any other.

// The rights an access mask asks for (delete added for delete-on-close).
uint32_t RightsOfAccess(uint32_t access, bool delete_on_close);
// Takes the share sentinels of the freshly opened descriptor and checks
// them against every other handle of the file: 0, 32 on a conflict, or
// another Windows error (the sentinels then dropped).
uint32_t TakeShareOf(int fd, bool readable, bool writable, uint32_t rights, uint32_t share_mode);
// Empties the file as a create does: 0, 33 while another handle holds a
// byte-range lock in it, 5 without write access.
uint32_t TruncateAsCreate(int fd, bool writable);
// Makes a handle of the share-checked descriptor (which it then owns).
FileHandle AdoptOpenedFile(int fd, const std::string& native, uint32_t rights, bool readable, bool writable,
                           bool delete_on_close);

}  // namespace platform
