// Key-ordered reading of a DataFile: the starts that position a key, the
// read loops forwards and backwards (which skip records the filter chain
// does not pass and end where a range on the started key has been passed),
// and the count of key 1's entries.
#include "engine/data/DataFile.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/KeyHelpers.h"

// ---- starts ----

bool DataFile::StartKey(const void* buffer, int key, int mode) {
  if (!CheckOpen(kFnDtaStart)) return false;
  // A key the file does not have is the caller's fault: raised to the export.
  RequireKey(key);
  bool ok = false;
  RunTransaction(false, "DataFile.Start", [&](cTransActionData&, bool&) {
    ResetFilterBounds();
    ok = IdxFile::Start(key, KeyBytes(key, buffer), mode);
  });
  return ok && PeekWorkError(FTask) == 0;
}

bool DataFile::StartGroesser(const void* buffer, int key) { return StartKey(buffer, key, kStartGreater); }

bool DataFile::StartGleich(const void* buffer, int key) { return StartKey(buffer, key, kStartEqual); }

bool DataFile::StartGroeGleich(const void* buffer, int key) { return StartKey(buffer, key, kStartGreaterEqual); }

// ---- reads ----

bool DataFile::ReadNext(void* buffer, int32_t* position) { return ReadNextInTransaction(buffer, position); }

bool DataFile::ReadPrev(void* buffer, bool ascending_within_key, int32_t* position) {
  return ReadPrevInTransaction(buffer, ascending_within_key, position);
}

bool DataFile::ReadNextInTransaction(void* buffer, int32_t* position) {
  if (!CheckOpen(kFnDtaNext)) return false;
  bool ok = false;
  RunTransaction(false, "DataFile.ReadNext", [&](cTransActionData& t, bool&) { ok = DoReadNext(buffer, position, t); });
  return ok && PeekWorkError(FTask) == 0;
}

bool DataFile::ReadPrevInTransaction(void* buffer, bool ascending_within_key, int32_t* position) {
  if (!CheckOpen(kFnDtaPrev)) return false;
  bool ok = false;
  RunTransaction(false, "DataFile.ReadPrev", [&](cTransActionData& t, bool&) {
    ok = DoReadPrev(buffer, ascending_within_key, position, t);
  });
  return ok && PeekWorkError(FTask) == 0;
}

namespace {

// The read loop of both directions: step, read, test; repeat while a record
// was read but did not pass. The end, a record that cannot be read, and a
// range on the started key that has been passed all give work error 23.
template <typename Step, typename Read, typename Test>
bool ReadLoop(int32_t task, int32_t function, int32_t* position, Step step, Read read, Test test) {
  for (;;) {
    int32_t pos = step();
    bool got = pos >= 0 && PeekWorkError(task) == 0 && read(pos);
    bool stop = false;
    bool passes = got && test(&stop);
    if (stop || !got) {
      SetErrorSilently(task, function, kWeEndOfFile);
      return false;
    }
    if (passes) {
      if (position != nullptr) *position = pos;
      return true;
    }
  }
}

}  // namespace

bool DataFile::DoReadNext(void* buffer, int32_t* position, cTransActionData& t) {
  try {
    return ReadLoop(
        FTask, kFnDtaNext, position, [&] { return IdxFile::Next(true); },
        [&](int32_t pos) { return ReadAtPosition(pos, buffer); },
        [&](bool* stop) { return RecordPassesFilters(buffer, true, stop); });
  } catch (const std::exception& e) {
    t.SetAborted(true);
    ShowException("DataFile.DoReadNext", &e);
    return false;
  }
}

bool DataFile::DoReadPrev(void* buffer, bool ascending_within_key, int32_t* position, cTransActionData& t) {
  try {
    return ReadLoop(
        FTask, kFnDtaPrev, position, [&] { return IdxFile::Prev(true, ascending_within_key); },
        [&](int32_t pos) { return ReadAtPosition(pos, buffer); },
        [&](bool* stop) { return RecordPassesFilters(buffer, false, stop); });
  } catch (const std::exception& e) {
    t.SetAborted(true);
    ShowException("DataFile.DoReadPrev", &e);
    return false;
  }
}

// ---- count ----

int32_t DataFile::GetRecCount() {
  if (!CheckOpen(kFnDtaCount)) return -100;
  int32_t count = -100;
  RunTransaction(false, "DataFile.GetRecCount", [&](cTransActionData&, bool&) {
    const AnsiString low(255, '\0');
    if (!IdxFile::Start(1, low, kStartGreaterEqual) || PeekWorkError(FTask) != 0) {
      TakeWorkError(FTask);
      return;
    }
    count = 0;
    while (IdxFile::Next(false) >= 0) ++count;
    TakeWorkError(FTask);
  });
  return count;
}
