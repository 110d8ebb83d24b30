/*
 * Reads and writes an index file through MulReadAt and MulWriteAt, either at a running position
 * (Read, Write, Seek) or at an explicit position (ReadAt, WriteAt and the byte forms). Each
 * failure is recorded as the task's work error together with a function code, and the positioned
 * forms also show a message naming the position.
 */
#include "engine/index/AbstractIdxFile.h"

#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/io/FileErrors.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.absidxfi.abstractidxfile"); }

}  // namespace

void AbstractIdxFile::FatalReport(int32_t code, int32_t /*amount*/, int32_t /*result*/) {
  ShowError(Log(), "ReadErr " + std::to_string(code), FileName());
}

void AbstractIdxFile::ShowPositionError(bool write, int32_t position) {
  ShowError(Log(), (write ? "Write error at pos " : "Read error at pos ") + std::to_string(position), "ShowError");
}

int32_t AbstractIdxFile::Read(void* buffer, int32_t n) {
  int32_t got = MulReadAt(FFile, FPosition, n, buffer);
  // The position advances by what was actually read, even on a short read.
  if (got > 0) FPosition += got;
  if (got < n) {
    SetErrorSilently(FTask, kFnAbsRead, kWeReadError);
    // A short read records kWeReadError and reports it, yet the partial count is still returned.
    FatalReport(1, n, got);
  }
  return got;
}

bool AbstractIdxFile::Write(const void* buffer, int32_t n) {
  int32_t put = MulWriteAt(FFile, FPosition, n, buffer);
  if (put > 0) FPosition += put;
  if (put < n) {
    SetErrorSilently(FTask, kFnAbsWrite, kWeWriteError);
    return false;
  }
  return true;
}

bool AbstractIdxFile::Seek(int32_t position) {
  if (position < 0) {
    // Only negative positions are refused; the position is not compared with the file's size.
    SetErrorSilently(FTask, kFnAbsSeek, kWeIndexSeekError);
    return false;
  }
  FPosition = position;
  return true;
}

bool AbstractIdxFile::ReadByteAt(int32_t position, uint8_t* byte) { return ReadAt(position, byte, 1); }

bool AbstractIdxFile::WriteByteAt(int32_t position, uint8_t byte) { return WriteAt(position, &byte, 1); }

bool AbstractIdxFile::ReadAt(int32_t position, void* buffer, int32_t n) {
  if (MulReadAt(FFile, position, n, buffer) == n) return true;
  // The error the failed read left is saved and cleared while the message is shown, then set again
  // under kFnAbsRead; when none was left, kWeReadError is used.
  int32_t error = PeekWorkError(FTask);
  SetErrorSilently(FTask, 0, 0);
  ShowPositionError(false, position);
  SetErrorSilently(FTask, kFnAbsRead, error != 0 ? error : kWeReadError);
  return false;
}

bool AbstractIdxFile::WriteAt(int32_t position, const void* buffer, int32_t n) {
  if (MulWriteAt(FFile, position, n, buffer) == n) return true;
  int32_t error = PeekWorkError(FTask);
  SetErrorSilently(FTask, 0, 0);
  ShowPositionError(true, position);
  SetErrorSilently(FTask, kFnAbsWrite, error != 0 ? error : kWeWriteError);
  return false;
}
