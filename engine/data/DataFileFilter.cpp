// The filter chain of a DataFile and its walks over key ranges (slots 6 to 9
// and 26 to 28, and the filter test of the read loops). The chain itself is
// engine/filters/cFilterChain.h; the table window engine/filters/cTableWindow.h.
//
// The walks (range count, table window, absolute read) run in one read
// transaction in bulk mode: they start the key at the start record's key
// value (greater or equal) and step through the index entries without
// reading records and without the filter, up to the first entry whose key
// lies above the end key. The end key is compared in the key's normalised
// form, the form the index orders its entries by, so a count covers exactly
// the records that a read of the same range returns.
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/data/DataFile.h"
#include "engine/filters/cTableWindow.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/KeyHelpers.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.dtafile"); }

}  // namespace

// ---- the chain ----

int32_t DataFile::NewFilter() {
  cFilterChain detached = std::move(FFilters);
  FFilters = cFilterChain();
  return FSavedFilters.Keep(std::move(detached));
}

void DataFile::SetOldFilter(int32_t handle) {
  std::optional<cFilterChain> chain = FSavedFilters.Take(handle);
  if (!chain) {
    ReportWithPlace(Log(), "OldFilter ! Found", "ReLoadFilter");
    return;
  }
  FFilters = std::move(*chain);
  FFilters.ResetBounds();
}

void DataFile::ClearFilters() { FFilters.Clear(); }

bool DataFile::FilterFits(int32_t offset, int32_t length) const {
  if (length < 1 || length > cFilterChain::kMaxRangeLength || offset < 1) return false;
  if (!IsOpen()) return false;
  return static_cast<int64_t>(offset) - 1 + length <= RecLength();
}

bool DataFile::SetFilter(int32_t filter_no, AnsiStringView start, char kind, int32_t length, int32_t offset,
                         AnsiStringView end) {
  if (!FilterFits(offset, length)) return false;
  if (start.size() < static_cast<size_t>(length) || end.size() < static_cast<size_t>(length)) return false;
  FFilters.Add(filter_no, start, kind, length, offset, end);
  return true;
}

void DataFile::ResetFilterBounds() { FFilters.ResetBounds(); }

cStartedKey DataFile::StartedKey() const {
  const int k = CursorKey();
  if (!IsOpen() || k < 1 || k > MaxKeys()) return cStartedKey{0, 0, kaAlphaNumerisch};
  const IdxKeyDescriptor& d = KeyData(k);
  return cStartedKey{d.offset, d.length, d.kind};
}

bool DataFile::RecordPassesFilters(const void* record, bool forward, bool* stop) {
  return FFilters.Passes(record, StartedKey(), forward, stop);
}

// ---- walks ----

bool DataFile::WalkRange(int key, AnsiStringView start, const AnsiString& bound,
                         const std::function<bool(int32_t position)>& visit) {
  ResetFilterBounds();
  if (!IdxFile::Start(key, start, kStartGreaterEqual) || PeekWorkError(FTask) != 0) return false;
  for (;;) {
    const int32_t pos = IdxFile::Next(false);
    if (pos < 0 || PeekWorkError(FTask) != 0 || CursorValue() > bound) break;
    if (!visit(pos)) break;
  }
  return true;
}

int32_t DataFile::GetRecCountInRange(int key, const void* start_buffer, const void* end_key, int32_t position,
                                     int32_t* ordinal) {
  if (ordinal != nullptr) *ordinal = -1;
  if (!CheckOpen(kFnDtaRange)) return 0;
  int32_t count = 0;
  RunTransaction(
      false, "DataFile.GetRecCountInRange",
      [&](cTransActionData&, bool&) {
        const IdxKeyDescriptor& d = KeyData(key);
        int32_t walked_to = 0;
        bool found = position == -1;
        auto visit = [&](int32_t pos) {
          ++count;
          if (!found) {
            walked_to = count;
            found = pos == position;
          }
          return true;
        };
        if (!WalkRange(key, KeyBytes(key, start_buffer), RangeEndBound(end_key, d.length, d.kind), visit)) return;
        if (ordinal != nullptr) *ordinal = walked_to;
      },
      true);
  TakeWorkError(FTask);
  return count;
}

int32_t DataFile::ExtTableInitFunc(int key, void* buffer, const void* current_key, const void* end_key,
                                   int32_t capacity, int32_t* current_ordinal, int32_t* top_ordinal) {
  // A window without rows has no top row to show: refused.
  if (capacity < 1) return -100;
  if (!CheckOpen(kFnDtaRange)) return 0;
  int32_t count = 0;
  RunTransaction(
      false, "DataFile.ExtTableInitFunc",
      [&](cTransActionData&, bool&) {
        const IdxKeyDescriptor& d = KeyData(key);
        AnsiString target;
        if (current_key != nullptr) target = NormalizeKey(CopyBytes0(current_key, 0, d.length), d.kind);
        cTableWindow window(capacity, target);
        auto visit = [&](int32_t pos) {
          window.Offer(++count, CursorValue(), pos, false);
          return true;
        };
        if (!WalkRange(key, KeyBytes(key, buffer), RangeEndBound(end_key, d.length, d.kind), visit)) return;
        TakeWorkError(FTask);
        int32_t current = 0;
        const cTableWindow::Entry* top = window.Choose(count, &current);
        if (current_ordinal != nullptr) *current_ordinal = current;
        if (top_ordinal != nullptr) *top_ordinal = top != nullptr ? top->ordinal : 0;
        if (top != nullptr) ReadAtPosition(top->position, buffer);
      },
      true);
  TakeWorkError(FTask);
  return count;
}

bool DataFile::ReadNextAbsolute(int key, int32_t n, void* buffer, int32_t* position) {
  if (!CheckOpen(kFnDtaAbsolute)) return false;
  bool ok = false;
  RunTransaction(
      false, "DataFile.ReadNextAbsolute",
      [&](cTransActionData& t, bool&) {
        ResetFilterBounds();
        if (!IdxFile::Start(key, KeyBytes(key, buffer), kStartGreaterEqual) || PeekWorkError(FTask) != 0) return;
        for (int32_t i = 1; i < n; ++i) {
          if (IdxFile::Next(false) < 0 || PeekWorkError(FTask) != 0) {
            // Fewer entries than n: the end (the step's error replaced).
            SetErrorSilently(FTask, kFnDtaAbsolute, kWeEndOfFile);
            return;
          }
        }
        ok = DoReadNext(buffer, position, t);
      },
      true);
  return ok && PeekWorkError(FTask) == 0;
}
