// Exports of key positioning and key-ordered reading, the table window and
// the counts (with boost mode).
#include "engine/data/DataFile.h"
#include "engine/exports/ExportFrame.h"
#include "engine/exports/cHandleList.h"
#include "engine/io/FileErrors.h"
#include "engine/tasks/cTaskList.h"

using namespace vorx;

namespace {

// Starts: any error gives `failure` (-6, or -5 for the equal start).
template <typename Start>
int32_t DoStart(const char* name, int32_t task, int32_t file, void* buffer, int32_t failure, Start start) {
  // With no pairs, only work error 41 has its own result (-3). Any other work error, or a false
  // answer from the start, gives `failure`. A null buffer raises inside Need, so it gets the
  // frame's default result instead of `failure`.
  return BufferCall(name, name, task, file, buffer, {}, failure, start);
}

// Reads in key order: any error gives -6.
template <typename Read>
int32_t DoRead(const char* name, int32_t task, int32_t file, void* buffer, Read read) {
  // With no pairs, every error except work error 41 collapses to idxResNoRecord. For example, a
  // read past the last key answers false and gives idxResNoRecord.
  return BufferCall(name, name, task, file, buffer, {}, idxResNoRecord, read);
}

int32_t DoCountInRange(const char* name, int32_t task, int32_t file, int32_t keyNo, void* startRecord,
                       const void* endKey, int32_t position, int32_t* ordinal) {
  return FileCall(name, name, task, file, [&](DataFile& f) -> int32_t {
    // The start record must be there; endKey is passed on unchecked.
    Need(startRecord, "start record");
    // The dummy gives GetRecCountInRange a place to write the ordinal when the caller passed a
    // null pointer.
    int32_t dummy = 0;
    const int32_t count = f.GetRecCountInRange(keyNo, startRecord, endKey, position, ordinal ? ordinal : &dummy);
    // The work error is taken but not translated, so the count is returned whatever it held.
    TakeWorkError(task);
    return count;
  });
}

}  // namespace

// ---- starts ----

int32_t IdxStartGroesser(int32_t task, int32_t file, void* buffer, int32_t keyNo) {
  return DoStart("IdxStartGroesser", task, file, buffer, idxResNoRecord,
                 [&](DataFile& f) { return f.StartGroesser(buffer, keyNo); });
}

// Only the equal start uses idxResNotFound; the other two starts use idxResNoRecord.
int32_t IdxStartGleich(int32_t task, int32_t file, void* buffer, int32_t keyNo) {
  return DoStart("IdxStartGleich", task, file, buffer, idxResNotFound,
                 [&](DataFile& f) { return f.StartGleich(buffer, keyNo); });
}

int32_t IdxStartGroeGleich(int32_t task, int32_t file, void* buffer, int32_t keyNo) {
  return DoStart("IdxStartGroeGleich", task, file, buffer, idxResNoRecord,
                 [&](DataFile& f) { return f.StartGroeGleich(buffer, keyNo); });
}

// ---- reads ----

int32_t IdxReadNext(int32_t task, int32_t file, void* buffer) {
  return DoRead("IdxReadNext", task, file, buffer, [&](DataFile& f) { return f.ReadNext(buffer, nullptr); });
}

int32_t IdxReadNextExt(int32_t task, int32_t file, void* buffer, int32_t* position) {
  return DoRead("IdxReadNextExt", task, file, buffer, [&](DataFile& f) { return f.ReadNext(buffer, position); });
}

int32_t IdxReadPrev(int32_t task, int32_t file, void* buffer) {
  // The plain export always passes true; the Ext form lets the caller choose the flag.
  return DoRead("IdxReadPrev", task, file, buffer, [&](DataFile& f) { return f.ReadPrev(buffer, true, nullptr); });
}

int32_t IdxReadPrevExt(int32_t task, int32_t file, void* buffer, uint8_t flag, int32_t* position) {
  // Any nonzero flag counts as true.
  return DoRead("IdxReadPrevExt", task, file, buffer,
                [&](DataFile& f) { return f.ReadPrev(buffer, flag != 0, position); });
}

int32_t IdxReadNextAbsolute(int32_t task, int32_t file, int32_t keyNo, int32_t n, void* buffer) {
  // keyNo and n go straight to the file; the frame checks only the buffer.
  return DoRead("IdxReadNextAbsolute", task, file, buffer,
                [&](DataFile& f) { return f.ReadNextAbsolute(keyNo, n, buffer, nullptr); });
}

int32_t IdxReadNextAbsoluteExt(int32_t task, int32_t file, int32_t keyNo, int32_t n, void* buffer, int32_t* position) {
  return DoRead("IdxReadNextAbsoluteExt", task, file, buffer,
                [&](DataFile& f) { return f.ReadNextAbsolute(keyNo, n, buffer, position); });
}

// ---- the table window ----

int32_t IdxExtTableInitFunc(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* currentKey,
                            const void* endKey, int32_t capacity, int32_t* currentOrdinal, int32_t* topOrdinal) {
  return FileCall("IdxExtTableInitFunc", "IdxExtTableInitFunc", task, file, [&](DataFile& f) -> int32_t {
    // Only the start record is checked here; currentKey, endKey and both ordinal pointers are
    // passed on unchecked.
    Need(startRecord, "start record");
    const int32_t count =
        f.ExtTableInitFunc(keyNo, startRecord, currentKey, endKey, capacity, currentOrdinal, topOrdinal);
    // The count is returned as the file answered, whatever work error the call left.
    TakeWorkError(task);
    return count;
  });
}

// ---- counts ----

int32_t IdxGetRecCount(int32_t task, int32_t file) {
  return FileCall("IdxGetRecCount", "IdxGetRecCount", task, file, [&](DataFile& f) -> int32_t {
    // The count is taken first, then the work error left by that call decides whether the count is
    // used.
    const int32_t count = f.GetRecCount();
    // A work error left pending: the file was not open; or a killed
    // writer's change this program may not put back: no count (-100).
    const int32_t error = TakeWorkError(task);
    // Example: a pending kWeChangeNotPutBack gives idxResFailed, any other nonzero error gives
    // idxResOpenFailed, and 0 returns the count.
    if (error == kWeChangeNotPutBack) return idxResFailed;
    return error != 0 ? idxResOpenFailed : count;
  });
}

int32_t IdxGetRecCountInRange(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* endKey) {
  // Position -1 and a null ordinal are passed, so the dummy receives the ordinal.
  return DoCountInRange("IdxGetRecCountInRange", task, file, keyNo, startRecord, endKey, -1, nullptr);
}

int32_t IdxGetRecCountInRangeExt(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* endKey,
                                 int32_t position, int32_t* ordinal) {
  return DoCountInRange("IdxGetRecCountInRangeExt", task, file, keyNo, startRecord, endKey, position, ordinal);
}

// ---- boost mode ----

int32_t IdxBoostStart(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* endKey) {
  return FileCall("IdxBoostStart", "IdxBoostStart", task, file, [&](DataFile& f) -> int32_t {
    Need(startRecord, "start record");
    // Boost is switched on in the task's cache before counting. An unknown task raises here,
    // before anything else is changed.
    cTaskList::Instance().GetTask(task).Cache().SetBoost(true);
    int32_t dummy = 0;
    const int32_t count = f.GetRecCountInRange(keyNo, startRecord, endKey, -1, &dummy);
    TakeWorkError(task);
    // The file's data cache is switched on only after the count has returned without raising.
    f.SetDataCache(true);
    return count;
  });
}

void IdxBoostEnd(int32_t task, int32_t /*unused*/) {
  Proc("IdxBoostEnd", "IdxBoostEnd", [&]() {
    // An unknown task raises here, so no file's data cache is changed.
    cTaskList::Instance().GetTask(task).Cache().SetBoost(false);
    // The loop covers every open file in the handle list, but only the files of this task get
    // their data cache switched off; the second argument is ignored.
    cHandleList::Instance().ForEach([&](int32_t t, int32_t, DataFile& f) {
      if (t == task) f.SetDataCache(false);
    });
    TakeWorkError(task);
  });
}
