/*
 * Sends each file move through Seamed, which counts the move while a test fault or observer is set
 * and lets the fault fail it with that error before any file is touched. Seamed then runs the move
 * and reports its number to the observer. Both move functions pass UTF-8 names to the shared
 * folder, and the setters swap a hook and restart the count.
 */
#include "patcher/replacement/PatchFileMove.h"

#include "core/text/codec.h"
#include "platform/file.h"
#include "platform/shared_folder.h"
#include "platform/shared_folder_move_between.h"
#include "platform/win/win_error.h"

namespace {

// The run is single-threaded, as are its tests.
PatchMoveFault g_fault;
PatchMoveObserver g_observer;
// Counts only while a hook is set, and either setter resets it, so the first move after setting
// one is number 1.
int32_t g_moves = 0;

// The seams around one move.
template <typename Move>
bool Seamed(Move move) {
  const bool counted = g_fault || g_observer;
  if (counted) ++g_moves;
  if (g_fault) {
    const uint32_t error = g_fault(g_moves);
    if (error != 0) {
      platform::SetLastError(error);
      return false;
    }
  }
  // A move that fails keeps its number: the observer is not called, and the next move counts on
  // from it.
  if (!move()) return false;
  if (g_observer) g_observer(g_moves);
  return true;
}

}  // namespace

bool PatchMoveFileIn(platform::SharedFolder& folder, const String& from, const String& to,
                     const platform::FileIdentity* expected) {
  return Seamed([&] { return folder.Move(UnicodeToUtf8(from), UnicodeToUtf8(to), expected); });
}

bool PatchMoveFileBetween(platform::SharedFolder& fromFolder, const String& from, platform::SharedFolder& toFolder,
                          const String& to, const platform::FileIdentity& expected) {
  return Seamed([&] {
    return platform::MoveBetweenFolders(fromFolder, UnicodeToUtf8(from), toFolder, UnicodeToUtf8(to), expected);
  });
}

PatchMoveFault SetPatchMoveFault(PatchMoveFault fault) {
  PatchMoveFault previous = std::move(g_fault);
  g_fault = std::move(fault);
  g_moves = 0;
  return previous;
}

PatchMoveObserver SetPatchMoveObserver(PatchMoveObserver observer) {
  PatchMoveObserver previous = std::move(g_observer);
  g_observer = std::move(observer);
  g_moves = 0;
  return previous;
}
