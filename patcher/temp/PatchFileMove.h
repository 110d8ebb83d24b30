// The one move of the patcher's file replacement (platform::MoveFile: never
// replaces a target, fails with 32 while another handle holds the source
// without delete sharing, with 2 when it is missing). Every move of the
// replacement and of its undo goes through here, so that tests can make
// any one of them fail.
#pragma once

#include <cstdint>
#include <functional>

#include "core/text/text.h"

// Moves the file; false with the thread's last Windows error set when it
// did not move.
bool PatchMoveFile(const String& from, const String& to);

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
