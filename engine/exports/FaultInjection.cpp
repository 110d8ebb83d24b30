#include "engine/exports/FaultInjection.h"

#include <utility>

namespace {

// Held only while a hook is set, so that nothing is left over when none is
// (the library's unload removes it).
vorx_test::ExportFaultHook* g_hook = nullptr;

}  // namespace

namespace vorx_test {

ExportFaultHook SetExportFaultHook(ExportFaultHook hook) {
  ExportFaultHook old;
  if (g_hook != nullptr) old = std::move(*g_hook);
  if (hook) {
    if (g_hook == nullptr) g_hook = new ExportFaultHook();
    *g_hook = std::move(hook);
  } else {
    delete std::exchange(g_hook, nullptr);
  }
  return old;
}

}  // namespace vorx_test

void ExportFaultPoint(const char* export_name) {
  if (g_hook != nullptr && *g_hook) (*g_hook)(export_name);
}
