// A program module for the module-line tests: logs one line, then loads the
// library named by its first argument (when given), calls its export and
// unloads it.
#include "core/logging/cScriboModule.h"
#include "platform/module.h"

namespace {

// Made before the module's root object, so destroyed after it: it holds a
// logger from its start and logs in its destructor, after the module's end
// line. The logger stays valid and the event is dropped.
struct LateLogger {
  cScriboLogger* logger = cScribo::GetScribo()->GetLogger(u"prog.late");
  ~LateLogger() { logger->info(u"after the end"); }
} late_logger;

}  // namespace

QEL_SCRIBO_MODULE();

int main(int argc, char** argv) {
  cScribo::GetScribo()->GetLogger(u"prog")->info(u"main runs");
  if (argc < 2) return 0;
  platform::ModuleHandle library = platform::LoadModule(argv[1]);
  if (library == nullptr) return 3;
  auto log = reinterpret_cast<void (*)(const char*)>(platform::GetModuleSymbol(library, "scribo_test_module_log"));
  if (log == nullptr) return 4;
  log("from the library");
  platform::FreeModule(library);
  cScribo::GetScribo()->GetLogger(u"prog")->info(u"main ends");
  return 0;
}
