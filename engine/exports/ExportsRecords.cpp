// Exports of records: read, write, rewrite, delete and key change by the
// main key in the caller's buffer.
#include "engine/data/DataFile.h"
#include "engine/exports/ExportFrame.h"
#include "engine/io/FileErrors.h"

using namespace vorx;

namespace {

int32_t DoRead(const char* name, int32_t task, int32_t file, void* buffer, int32_t* position) {
  // Any failure, including a false answer without a work error, becomes idxResNotFound. A null
  // position is passed through, as IdxRead does.
  return BufferCall(name, name, task, file, buffer, {}, idxResNotFound,
                    [&](DataFile& f) { return f.Read(buffer, position); });
}

int32_t DoWrite(const char* name, int32_t task, int32_t file, void* buffer, int32_t* position) {
  // Both length errors map to the one result idxResBadLength. Every other failure gives
  // idxResWriteFailed.
  return BufferCall(
      name, name, task, file, buffer,
      {{kWeLocalNotOpen, idxResLocalNotOpen}, {kWeRecordTooShort, idxResBadLength}, {kWeRecordTooLong, idxResBadLength}},
      idxResWriteFailed, [&](DataFile& f) { return f.Write(buffer, position); });
}

// The three rewrites log as "internalRewrite".
int32_t DoRewrite(const char* name, int32_t task, int32_t file, void* buffer, bool insert_when_missing,
                  int32_t* position) {
  // The fault point uses the export's own name; only the log place is shared.
  return BufferCall(name, "internalRewrite", task, file, buffer, {{kWeLocalNotOpen, idxResLocalNotOpen}},
                    idxResNotFound, [&](DataFile& f) { return f.ReWrite(buffer, insert_when_missing, position); });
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
  // false: a missing record is not written but fails with idxResNotFound.
  return DoRewrite("IdxRewrite", task, file, buffer, false, nullptr);
}

int32_t IdxRewriteExt(int32_t task, int32_t file, void* buffer, int32_t* position) {
  return DoRewrite("IdxRewriteExt", task, file, buffer, false, position);
}

// A record that is missing is written (the patcher's record files rely on it).
int32_t IdxReWriteWrite(int32_t task, int32_t file, void* buffer, int32_t* position) {
  // true lets ReWrite insert the record when it is missing.
  return DoRewrite("IdxReWriteWrite", task, file, buffer, true, position);
}

int32_t IdxDelete(int32_t task, int32_t file, void* buffer) {
  // Only not-found and local-not-open have their own results; every other failure gives
  // idxResFailed.
  return BufferCall("IdxDelete", "IdxDelete", task, file, buffer,
                    {{kWeNotFound, idxResNotFound}, {kWeLocalNotOpen, idxResLocalNotOpen}}, idxResFailed,
                    [&](DataFile& f) { return f.Delete(buffer); });
}

int32_t IdxChangeKey(int32_t task, int32_t file, int32_t keyNo, const void* newKeyValue, void* buffer) {
  // A duplicate main key maps to idxResWriteFailed rather than a result of its own.
  return BufferCall("IdxChangeKey", "IdxChangeKey", task, file, buffer,
                    {{kWeDuplicateMainKey, idxResWriteFailed},
                     {kWeNotFound, idxResNotFound},
                     {kWeLocalNotOpen, idxResLocalNotOpen}},
                    idxResFailed, [&](DataFile& f) {
                      // The key is checked after the frame has checked the buffer. A null key
                      // raises before ChangeKey runs, so it gets the frame's default result.
                      Need(newKeyValue, "key");
                      return f.ChangeKey(keyNo, newKeyValue, buffer);
                    });
}
