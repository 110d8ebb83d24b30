// A patch run in a process of its own that is killed (SIGKILL) at a chosen
// step, as a run that ends half way:
//
//   patch_run_killed <lock folder> <script> <step>
//
//   <k> or move:<k>   right after the k-th move of a file replacement
//   note:<k>          when the k-th version of a replacement note is written
//                     beside the note, before it takes the note's name
//   noted:<k>         right after the k-th version took the note's name
//   record:<k>        right after the k-th record the run writes
//   none              not at all
//
// Registers an engine task with its lock file in the folder and runs the
// script as the exports do, on that task. Exits 0 when the run ended
// without reaching the step.
#include <csignal>
#include <cstdlib>
#include <string>

#include "core/text/codec.h"
#include "patcher/exports/PatchRun.h"
#include "patcher/replacement/PatchFileMove.h"
#include "patcher/replacement/ReplacementNote.h"
#include "tests/patcher/support/patch_engine.h"

namespace {

// Kills the process right after the k-th record written through the
// engine's IdxReWriteWrite (every record an item writes).
using ReWriteWriteFn = int32_t (*)(int32_t, int32_t, void*, int32_t*);
ReWriteWriteFn g_reWriteWrite = nullptr;
int32_t g_killAtRecord = 0;
int32_t g_records = 0;

int32_t KillingReWriteWrite(int32_t task, int32_t file, void* buffer, int32_t* position) {
  const int32_t result = g_reWriteWrite(task, file, buffer, position);
  if (++g_records == g_killAtRecord) std::raise(SIGKILL);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  patchtest::PatchEngine engine(argv[1]);
  if (!engine.ok()) return 3;
  const std::string step = argv[3];
  const size_t colon = step.find(':');
  const std::string kind = colon == std::string::npos ? "move" : step.substr(0, colon);
  const int32_t k = std::atoi(step.c_str() + (colon == std::string::npos ? 0 : colon + 1));
  if (kind == "move") {
    SetPatchMoveObserver([k](int32_t move) {
      if (move == k) std::raise(SIGKILL);
    });
  } else if (kind == "note") {
    ReplacementNote::SetWriteObserver([k](int32_t write, bool inPlace) {
      if (write == k && !inPlace) std::raise(SIGKILL);
    });
  } else if (kind == "noted") {
    ReplacementNote::SetWriteObserver([k](int32_t write, bool inPlace) {
      if (write == k && inPlace) std::raise(SIGKILL);
    });
  } else if (kind == "record") {
    g_killAtRecord = k;
    g_reWriteWrite = reinterpret_cast<ReWriteWriteFn>(
        engine.ReplaceEntry("IdxReWriteWrite", reinterpret_cast<void*>(&KillingReWriteWrite)));
  }
  mendra::RunScript(0, patchtest::PatchEngine::kTask, Utf8ToUnicode(argv[2]), false);
  return 0;
}
