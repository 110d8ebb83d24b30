// The one move of the patcher's file replacement (platform::MoveFile: never
// replaces a target, fails with 32 while another handle holds the source
// without delete sharing, with 2 when it is missing). Every move of the
// replacement and of its undo goes through here, so that tests can make
// any one of them fail.
//
// A move inside a folder that other users may write goes through the
// folder's descriptor (platform/shared_folder.h) and, for a file this run
// made or checked, only moves that very file (its identity, a single
// name; 1920 otherwise).
#pragma once

#include <cstdint>
#include <functional>

#include "core/text/text.h"
#include "platform/ipc/file_identity.h"

namespace platform {
class SharedFolder;
}

// Moves the file; false with the thread's last Windows error set when it
// did not move.
bool PatchMoveFile(const String& from, const String& to);
// The same inside the open folder; with `expected` only that file.
bool PatchMoveFileIn(platform::SharedFolder& folder, const String& from, const String& to,
                     const platform::FileIdentity* expected = nullptr);

// A fault for tests: called before each move with its number (1 for the
// first move after the fault was set, counting every move); a non-zero
// answer makes that move fail with this error without touching a file.
// An empty function switches it off. Answers the previous one.
using PatchMoveFault = std::function<uint32_t(int32_t moveNumber)>;
PatchMoveFault SetPatchMoveFault(PatchMoveFault fault);

// A second seam for tests: called after each move that succeeded, with the
// same number (a test stops the process there to leave a replacement half
// done). An empty function switches it off. Answers the previous one.
using PatchMoveObserver = std::function<void(int32_t moveNumber)>;
PatchMoveObserver SetPatchMoveObserver(PatchMoveObserver observer);
