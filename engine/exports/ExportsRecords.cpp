// Exports of records: read, write, rewrite, delete and key change by the
// main key in the caller's buffer.
#include "engine/data/DataFile.h"
#include "engine/exports/ExportFrame.h"
#include "engine/io/FileErrors.h"

using namespace vorx;

namespace {

int32_t DoRead(const char* name, int32_t task, int32_t file, void* buffer, int32_t* position) {
  return FileCall(name, name, task, file, [&](DataFile& f) -> int32_t {
    Need(buffer, "buffer");
    const bool ok = f.Read(buffer, position);
    return Translate(TakeWorkError(task), {}, idxResNotFound, !ok);
  });
}

int32_t DoWrite(const char* name, int32_t task, int32_t file, void* buffer, int32_t* position) {
  return FileCall(name, name, task, file, [&](DataFile& f) -> int32_t {
    Need(buffer, "buffer");
    const bool ok = f.Write(buffer, position);
    return Translate(TakeWorkError(task),
                     {{kWeLocalNotOpen, idxResLocalNotOpen},
                      {kWeRecordTooShort, idxResBadLength},
                      {kWeRecordTooLong, idxResBadLength}},
                     idxResWriteFailed, !ok);
  });
}

// The three rewrites log as "internalRewrite".
int32_t DoRewrite(const char* name, int32_t task, int32_t file, void* buffer, bool insert_when_missing,
                  int32_t* position) {
  return FileCall(name, "internalRewrite", task, file, [&](DataFile& f) -> int32_t {
    Need(buffer, "buffer");
    const bool ok = f.ReWrite(buffer, insert_when_missing, position);
    return Translate(TakeWorkError(task), {{kWeLocalNotOpen, idxResLocalNotOpen}}, idxResNotFound, !ok);
  });
}

}  // namespace

int32_t IdxRead(int32_t task, int32_t file, void* buffer) { return DoRead("IdxRead", task, file, buffer, nullptr); }

int32_t IdxReadExt(int32_t task, int32_t file, void* buffer, int32_t* position) {
  return DoRead("IdxReadExt", task, file, buffer, position);
}

int32_t IdxWrite(int32_t task, int32_t file, void* buffer) { return DoWrite("IdxWrite", task, file, buffer, nullptr); }

int32_t IdxWriteExt(int32_t task, int32_t file, void* buffer, int32_t* position) {
  return DoWrite("IdxWriteExt", task, file, buffer, position);
}

int32_t IdxRewrite(int32_t task, int32_t file, void* buffer) {
  return DoRewrite("IdxRewrite", task, file, buffer, false, nullptr);
}

int32_t IdxRewriteExt(int32_t task, int32_t file, void* buffer, int32_t* position) {
  return DoRewrite("IdxRewriteExt", task, file, buffer, false, position);
}

// A record that is missing is written (the patcher's record files rely on it).
int32_t IdxReWriteWrite(int32_t task, int32_t file, void* buffer, int32_t* position) {
  return DoRewrite("IdxReWriteWrite", task, file, buffer, true, position);
}

int32_t IdxDelete(int32_t task, int32_t file, void* buffer) {
  return FileCall("IdxDelete", "IdxDelete", task, file, [&](DataFile& f) -> int32_t {
    Need(buffer, "buffer");
    const bool ok = f.Delete(buffer);
    return Translate(TakeWorkError(task), {{kWeNotFound, idxResNotFound}, {kWeLocalNotOpen, idxResLocalNotOpen}},
                     idxResFailed, !ok);
  });
}

int32_t IdxChangeKey(int32_t task, int32_t file, int32_t keyNo, const void* newKeyValue, void* buffer) {
  return FileCall("IdxChangeKey", "IdxChangeKey", task, file, [&](DataFile& f) -> int32_t {
    Need(buffer, "buffer");
    Need(newKeyValue, "key");
    const bool ok = f.ChangeKey(keyNo, newKeyValue, buffer);
    return Translate(TakeWorkError(task),
                     {{kWeDuplicateMainKey, idxResWriteFailed},
                      {kWeNotFound, idxResNotFound},
                      {kWeLocalNotOpen, idxResLocalNotOpen}},
                     idxResFailed, !ok);
  });
}
