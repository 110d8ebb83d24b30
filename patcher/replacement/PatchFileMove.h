// The one move of the patcher's file replacement: inside the folder of the
// files, which other users may write, through its descriptor
// (platform/shared_folder.h, SharedFolder::Move: never replaces a target,
// fails with 32 while another handle holds the source without delete
// sharing, with 2 when it is missing) and, for a file this run made or
// checked, only that very file (its identity, a single name; 1920
// otherwise). Every move of the replacement, of its undo and of a
// recovery goes through here, so that tests can make any one of them fail.
#pragma once

#include <cstdint>
#include <functional>

#include "core/text/text.h"
#include "platform/ipc/file_identity.h"

namespace platform {
class SharedFolder;
}

// Moves the file inside the open folder, with `expected` only that file;
// false with the thread's last Windows error set when it did not move.
// From the open folder `fromFolder` into the open folder `toFolder`
// (platform/shared_folder_move_between.h), only the file `expected`.
bool PatchMoveFileBetween(platform::SharedFolder& fromFolder, const String& from, platform::SharedFolder& toFolder,
                          const String& to, const platform::FileIdentity& expected);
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
