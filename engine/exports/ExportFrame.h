// The frame of every export of the engine.
//
// An export finds the caller's open file (or task), calls one operation,
// turns the task's work error into its result by its own row (see
// Translate), and never lets an exception out: each exception is logged in
// the category "qel.vornixs.vorxfunc" and mapped to a result
// (MapExceptionToResult): the export's default (-105 for most), -2 for an
// unknown task or file (EVornixsInvalidHandle and its subclasses), and for
// the task-level exports -102 for an unknown task.
//
// Every export also passes its fault point (engine/exports/FaultInjection.h)
// inside its operation, and holds the call guard for its call (one calling
// thread inside the engine at a time, engine/exports/CallGuard.h).
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <utility>

#include "core/text/text.h"
#include "include/vornix32.h"
#include "engine/exports/CallGuard.h"
#include "engine/exports/FaultInjection.h"
#include "engine/io/FileErrors.h"

namespace engine_log {
class cScriboLogger;
}
class DataFile;

namespace vorx {

// The exports' logger ("qel.vornixs.vorxfunc").
engine_log::cScriboLogger* Log();

// Which exceptions get the class result of a mapping.
enum class ExceptionClass {
  kNone,
  kInvalidHandle,  // EVornixsInvalidHandle and its subclasses
  kInvalidTaskNo,  // EVornixsInvalidTaskNo
};

// The longest text of a mapped exception (the original's 513-byte buffer).
constexpr size_t kMaxExceptionText = 512;

// The mapping of an exception to a result: the class result when the
// exception is of the class, else the default; the exception's text (class,
// module and message, at most 512 characters) is logged at level error with
// "-" and the place, and for an EWin32File in addition with its Windows
// error number. A logger of null (or logging that fails) shows the text in
// the engine's message box instead. exception null: "Falscher Aufruf:
// Keine Exception übergeben". Never raises.
int32_t MapExceptionToResult(engine_log::cScriboLogger* logger, const std::exception* exception,
                             const AnsiString& place, int32_t default_result, int32_t class_result,
                             ExceptionClass exception_class);
// The same for the exception being handled (call inside a catch block).
int32_t MapCurrentException(const AnsiString& place, int32_t default_result = idxResException,
                            int32_t class_result = idxResInvalidHandle,
                            ExceptionClass exception_class = ExceptionClass::kInvalidHandle);
// The text MapExceptionToResult logs for an exception.
AnsiString ExceptionText(const std::exception* exception);

// The file object of (task, ident); raises EVornixsInvalidIdentNo.
DataFile& FileOf(int32_t task, int32_t file);
// IdxCloseTempExt without its frame (other exports call it first).
void CloseTaskTempFiles(int32_t task, bool flag);
// Raises EVornixs when a buffer the export needs is missing.
void Need(const void* pointer, const char* what);

// A work error translated by an export's row: 0 stays 0; work error 41 (the
// opening's file has another layout now) is -3 for every export; a code of
// the pairs gets its result; any other code `other`. `failed` (the operation
// answered false) without a work error also gives `other`.
int32_t Translate(int32_t code, std::initializer_list<std::pair<int32_t, int32_t>> pairs, int32_t other,
                  bool failed = false);

// The frame of a file export: lookup, fault point, operation, and the
// mapping of whatever is raised (place: the export's log place).
template <typename Op>
int32_t FileCall(const char* name, const char* place, int32_t task, int32_t file, Op&& op,
                 int32_t default_result = idxResException, int32_t handle_result = idxResInvalidHandle) noexcept {
  CallGuard guard;
  try {
    DataFile& f = FileOf(task, file);
    ExportFaultPoint(name);
    return op(f);
  } catch (...) {
    return MapCurrentException(place, default_result, handle_result);
  }
}

// The frame of a file export on the caller's record buffer whose operation
// answers whether it succeeded: the buffer must be there, and the task's
// work error is translated by the export's row (see Translate).
template <typename Op>
int32_t BufferCall(const char* name, const char* place, int32_t task, int32_t file, const void* buffer,
                   std::initializer_list<std::pair<int32_t, int32_t>> pairs, int32_t other, Op&& op) noexcept {
  return FileCall(name, place, task, file, [&](DataFile& f) -> int32_t {
    Need(buffer, "buffer");
    const bool ok = op(f);
    return Translate(TakeWorkError(task), pairs, other, !ok);
  });
}

// The frame of a file export without a result.
template <typename Op>
void FileProc(const char* name, const char* place, int32_t task, int32_t file, Op&& op) noexcept {
  CallGuard guard;
  try {
    DataFile& f = FileOf(task, file);
    ExportFaultPoint(name);
    op(f);
  } catch (...) {
    MapCurrentException(place);
  }
}

// The frame of any other export: fault point, operation, mapping.
template <typename Op>
int32_t Call(const char* name, const char* place, Op&& op, int32_t default_result = idxResException,
             int32_t class_result = idxResInvalidHandle,
             ExceptionClass exception_class = ExceptionClass::kInvalidHandle) noexcept {
  CallGuard guard;
  try {
    ExportFaultPoint(name);
    return op();
  } catch (...) {
    return MapCurrentException(place, default_result, class_result, exception_class);
  }
}

template <typename Op>
void Proc(const char* name, const char* place, Op&& op) noexcept {
  CallGuard guard;
  try {
    ExportFaultPoint(name);
    op();
  } catch (...) {
    MapCurrentException(place);
  }
}

}  // namespace vorx
