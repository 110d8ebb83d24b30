// A patch run in a process of its own that is killed (SIGKILL) right after
// the k-th move of a file replacement, as a run that ends half way:
//
//   patch_run_killed <lock folder> <script> <k>
//
// Registers an engine task with its lock file in the folder and runs the
// script as the exports do, on that task. Exits 0 when the run ended
// without reaching move k.
#include <csignal>
#include <cstdlib>

#include "core/text/codec.h"
#include "patcher/exports/PatchRun.h"
#include "patcher/temp/PatchFileMove.h"
#include "tests/patcher/support/patch_engine.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  patchtest::PatchEngine engine(argv[1]);
  if (!engine.ok()) return 3;
  const int32_t killAfter = std::atoi(argv[3]);
  SetPatchMoveObserver([killAfter](int32_t move) {
    if (move == killAfter) std::raise(SIGKILL);
  });
  mendra::RunScript(0, patchtest::PatchEngine::kTask, Utf8ToUnicode(argv[2]), false);
  return 0;
}
