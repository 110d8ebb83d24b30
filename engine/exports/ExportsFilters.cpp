// Exports of the filter chain.
#include "engine/data/DataFile.h"
#include "engine/exports/ExportFrame.h"
#include "engine/filters/cFilterChain.h"
#include "engine/io/FileErrors.h"

using namespace vorx;

// offset counts from 0 here; the chain takes it from 1. Both values are
// `length` bytes of the caller's memory, so the length is checked before
// they are read.
int32_t IdxSetFilter(int32_t task, int32_t file, int32_t filterNo, const void* startValue, const void* endValue,
                     int32_t offset, int32_t length, uint8_t kind) {
  return FileCall("IdxSetFilter", "IdxSetFilter", task, file, [&](DataFile& f) -> int32_t {
    if (startValue == nullptr || endValue == nullptr || length < 1 || length > cFilterChain::kMaxRangeLength ||
        offset < 0 || offset == INT32_MAX)
      return idxResNoResource;
    const AnsiStringView start(static_cast<const char*>(startValue), static_cast<size_t>(length));
    const AnsiStringView end(static_cast<const char*>(endValue), static_cast<size_t>(length));
    return f.SetFilter(filterNo, start, static_cast<char>(kind), length, offset + 1, end) ? idxResOk : idxResNoResource;
  });
}

int32_t IdxClearFilters(int32_t task, int32_t file) {
  return FileCall("IdxClearFilters", "IdxClearFilters", task, file, [&](DataFile& f) -> int32_t {
    f.ClearFilters();
    return idxResOk;
  });
}

int32_t IdxNewFilter(int32_t task, int32_t file) {
  return FileCall(
      "IdxNewFilter", "IdxNewFilter", task, file, [&](DataFile& f) { return f.NewFilter(); }, 0, 0);
}

void IdxSetOldFilter(int32_t task, int32_t file, int32_t filterHandle) {
  FileProc("IdxSetOldFilter", "IdxSetOldFilter", task, file, [&](DataFile& f) { f.SetOldFilter(filterHandle); });
}
