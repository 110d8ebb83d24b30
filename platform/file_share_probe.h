// Inside the platform layer: the share check of a delete or rename
// (platform/file.cpp), for the layer's code that removes or renames
// entries of a folder it holds open.
#pragma once

#include <string>

namespace platform {

// Opens the entry `name` of the open folder `dir` without following a link
// and takes "has delete access" as a delete or rename does. Answers the
// probe descriptor (an open of that very file, to be closed once the step
// is done), -1 when it cannot be opened at all (so no handle of the layer
// holds it either), or -2 with 32 when a handle holds it without delete
// sharing.
int DeleteProbeAt(int dir, const std::string& name);

}  // namespace platform
