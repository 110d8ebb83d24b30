#include "engine/exports/FaultInjection.h"

#include <utility>

namespace {

vorx_test::ExportFaultHook& Hook() {
  static auto* hook = new vorx_test::ExportFaultHook();
  return *hook;
}

}  // namespace

namespace vorx_test {

ExportFaultHook SetExportFaultHook(ExportFaultHook hook) { return std::exchange(Hook(), std::move(hook)); }

}  // namespace vorx_test

void ExportFaultPoint(const char* export_name) {
  const vorx_test::ExportFaultHook& hook = Hook();
  if (hook) hook(export_name);
}
