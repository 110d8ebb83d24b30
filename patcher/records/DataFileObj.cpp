/*
 * Implements the sequential record file over one platform handle. Open and Create check the record
 * length, open through OpenHandle, then PrepareRecords allocates the record buffer and zeroes the
 * counters. ReadNext and Write move one record per call, through FReadBuffer or FWriteBuffer when
 * burst mode or the command queue has made them, else straight through the platform calls.
 * CloseFile ends both buffers before closing the handle, so queued records reach the file first,
 * and Close then frees the record buffer. The engine-only operations answer through NotSupported.
 */
#include "patcher/records/DataFileObj.h"

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

// The record length is fixed here; 0 or less makes Open and Create refuse later with 1001.
DataFileObj::DataFileObj(int32_t recLen) { FRecLength = recLen; }

DataFileObj::~DataFileObj() {
  try {
    Done();
  } catch (...) {
    // A destructor must not raise; Close explicitly to see its errors.
  }
}

void DataFileObj::Done() {
  // Unlike the base Done, this closes even while an error is pending, because CloseFile does not
  // check the state.
  if (IsOpen()) Close();
  DBMSClass::Done();
}

bool DataFileObj::Reopen() {
  if (!CheckState(Need::kOpen)) return false;
  // Close frees the record buffer and ends both buffers; Open allocates the buffer again, zeroes
  // the counters and starts at the beginning of the file.
  Close();
  return Open(FFileName);
}

bool DataFileObj::PrepareRecords() {
  FRecCount = 0;
  FBytesRead = 0;
  // On failure the handle that OpenFile opened stays open; only the last error tells of it.
  if (!AllocateRecordBuffer(FRecLength)) {
    FLastError = kErrNoMemory;
    return false;
  }
  return true;
}

bool DataFileObj::Open(const String& name) {
  if (FRecLength <= 0) {
    // The name is kept even when refused, so the error box can name the file.
    FFileName = name;
    FLastError = kErrNoBuffer;
    return false;
  }
  return OpenFile(name, false) && PrepareRecords();
}

bool DataFileObj::Create(const String& name) {
  if (FRecLength <= 0) {
    FFileName = name;
    FLastError = kErrNoBuffer;
    return false;
  }
  return OpenFile(name, true) && PrepareRecords();
}

bool DataFileObj::OpenHandle(const String& name, uint32_t access, uint32_t disposition) {
  // Closing first lets a second open on the same object go ahead without a -99 check.
  if (FIsOpen) CloseFile();
  FFileName = name;
  // Through its folder (platform/shared_folder.h), which others may write:
  // a stranger's link there is not followed (681), a FIFO or device not
  // opened (1920), a file of two names not written or emptied (1920).
  FFile = platform::OpenFileInFolder(UnicodeToUtf8(name), access, platform::kFileShareRead | platform::kFileShareWrite,
                                     disposition, platform::kFileAttributeNormal);
  if (FFile == platform::kInvalidFileHandle) {
    FLastError = static_cast<int32_t>(platform::GetLastError());
    return false;
  }
  // A successful open clears any error still pending.
  FLastError = 0;
  FIsOpen = true;
  return true;
}

bool DataFileObj::OpenFile(const String& name, bool create) {
  return OpenHandle(name, platform::kGenericRead | platform::kGenericWrite,
                    create ? platform::kCreateAlways : platform::kOpenExisting);
}

bool DataFileObj::CloseHandleOnly() {
  // The handle and the open flag are reset even when CloseHandle fails, so a later close does
  // nothing.
  const bool ok = platform::CloseHandle(FFile);
  FFile = platform::kInvalidFileHandle;
  FIsOpen = false;
  return ok;
}

bool DataFileObj::CloseFile() {
  // A closed file answers only whether an error is pending.
  if (!FIsOpen) return FLastError == 0;
  EndBurstMode();
  try {
    EndCommandQueue();
  } catch (...) {
    // A flush that raises still leaves the handle closed before the exception goes on.
    CloseHandleOnly();
    throw;
  }
  // A close failure is recorded only when no earlier error, such as a failed flush, is already
  // pending.
  if (!CloseHandleOnly() && FLastError == 0) FLastError = static_cast<int32_t>(platform::GetLastError());
  return FLastError == 0;
}

bool DataFileObj::Close() {
  const bool ok = CloseFile();
  // The record buffer is freed even when closing failed.
  FreeRecordBuffer();
  return ok;
}

bool DataFileObj::OpenLinked(const String&, const String&) { return NotSupported("OpenLinked"); }
int32_t DataFileObj::GetFileNo() {
  NotSupported("GetFileNo");
  return 0;
}
bool DataFileObj::Delete() { return NotSupported("Delete"); }
bool DataFileObj::Read() { return NotSupported("Read"); }
bool DataFileObj::Rewrite() { return NotSupported("Rewrite"); }
bool DataFileObj::SetFilter(int32_t, const void*, const void*, int32_t, int32_t, char) {
  return NotSupported("SetFilter");
}
bool DataFileObj::ClearFilters() { return NotSupported("ClearFilters"); }
bool DataFileObj::ReadNextAbsolute(int32_t, int32_t) { return NotSupported("ReadNextAbsolute"); }
bool DataFileObj::ReadPrev() { return NotSupported("ReadPrev"); }
bool DataFileObj::StartGroesser(int32_t) { return NotSupported("StartGroesser"); }
bool DataFileObj::StartGroeGleich(int32_t) { return NotSupported("StartGroeGleich"); }
int32_t DataFileObj::GetFileVers() {
  NotSupported("GetFileVers");
  return 0;
}
int32_t DataFileObj::getLenMainKey() {
  NotSupported("getLenMainKey");
  return 0;
}

int64_t DataFileObj::LogicalPosition() const {
  // A buffer knows the position a reader or writer sees, which differs from the handle's after
  // read-ahead or unflushed writes; a zero move from the current position gives the handle's own.
  if (FReadBuffer) return FReadBuffer->logicalPosition();
  if (FWriteBuffer) return FWriteBuffer->logicalPosition();
  int64_t position = 0;
  platform::SetFilePointer(FFile, 0, platform::kFileCurrent, &position);
  return position;
}

bool DataFileObj::AtEndOfFile() const {
  int64_t size = 0;
  // When the size cannot be read this answers "not at the end", so a short read then raises with
  // the exception flag set.
  if (!platform::GetFileSize(FFile, &size)) return false;
  return LogicalPosition() >= size;
}

bool DataFileObj::ReadNext() {
  if (!CheckState(Need::kOpen)) return false;
  const uint32_t wanted = static_cast<uint32_t>(FRecLength);
  uint32_t got = 0;
  if (FReadBuffer) {
    got = FReadBuffer->read(FFile, RecordBuffer(), wanted);
  } else if (!platform::ReadFile(FFile, RecordBuffer(), wanted, &got)) {
    got = 0;
  }
  FBytesRead = static_cast<int32_t>(got);
  // With record length 100 and a 250-byte file, the third read gets 50 bytes: FBytesRead is 50,
  // the error 1005, no raise at the end, and the counter stays 2.
  if (got < wanted) {
    FLastError = kErrShortRecord;
    if (FExceptions && !AtEndOfFile()) throw QEL_Exception(u"Fatal: Readerror in file " + FFileName);
    return false;
  }
  ++FRecCount;
  return true;
}

bool DataFileObj::ReadFirst() {
  // The read buffer survives the reopen: burst mode stays on.
  std::unique_ptr<cDataFileBuffer> kept = std::move(FReadBuffer);
  // When Reopen fails, the kept buffer is destroyed with `kept` and burst mode ends.
  if (!Reopen()) return false;
  if (kept) {
    // Position 0 matches the reopened handle, which starts at the beginning of the file.
    kept->reset(0);
    FReadBuffer = std::move(kept);
  }
  return ReadNext();
}

bool DataFileObj::Write() {
  bool ok = CheckState(Need::kOpen);
  if (ok) {
    const uint32_t wanted = static_cast<uint32_t>(FRecLength);
    uint32_t written = 0;
    if (FWriteBuffer) {
      written = FWriteBuffer->write(FFile, RecordBuffer(), wanted);
    } else if (!platform::WriteFile(FFile, RecordBuffer(), wanted, &written)) {
      written = 0;
    }
    if (written < wanted) {
      FLastError = kErrShortRecord;
      ok = false;
    }
  }
  // A refused state check also raises here, not only a short write.
  if (!ok && FExceptions) throw QEL_Exception(u"Fatal: Error on write DataFileObj.Write " + FFileName);
  return ok;
}

int32_t DataFileObj::GetRecCount() {
  if (!FIsOpen || FRecLength <= 0) return 0;
  int64_t size = 0;
  if (!platform::GetFileSize(FFile, &size)) return 0;
  // Integer division drops a short last record: 250 bytes at 100 per record give 2. The last error
  // is not touched.
  return static_cast<int32_t>(size / FRecLength);
}

bool DataFileObj::StartBurstMode() {
  if (!FIsOpen) return FLastError == 0;
  if (!FReadBuffer) {
    // The buffer starts at the logical position, so reads go on where the handle or the write
    // buffer stands.
    FReadBuffer = std::make_unique<cDataFileBuffer>(cDataFileBuffer::kDefaultSize, LogicalPosition());
    FReadBuffer->setThrowException(FExceptions);
  }
  return FLastError == 0;
}

bool DataFileObj::EndBurstMode() {
  if (!FReadBuffer) return FLastError == 0;
  // Unbuffered reads go on where the buffered ones stopped.
  const int64_t position = FReadBuffer->logicalPosition();
  FReadBuffer.reset();
  if (FIsOpen) platform::SetFilePointer(FFile, position, platform::kFileBegin, nullptr);
  return FLastError == 0;
}

bool DataFileObj::StartCommandQueue() {
  if (!FIsOpen) return FLastError == 0;
  if (!FWriteBuffer) {
    FWriteBuffer = std::make_unique<cDataFileBuffer>(cDataFileBuffer::kDefaultSize, LogicalPosition());
    FWriteBuffer->setThrowException(FExceptions);
  }
  return FLastError == 0;
}

bool DataFileObj::EndCommandQueue() {
  if (!FWriteBuffer) return FLastError == 0;
  // The buffer is taken out before flushing, so it is gone even when the flush fails or raises,
  // and a later close does not flush it again.
  std::unique_ptr<cDataFileBuffer> buffer = std::move(FWriteBuffer);
  if (!buffer->flush(FFile)) FLastError = static_cast<int32_t>(platform::GetLastError());
  return FLastError == 0;
}

void DataFileObj::ExceptionHook(bool flag) {
  // Only buffers that exist follow the flag; StartBurstMode and StartCommandQueue give new ones
  // the flag in force.
  if (FReadBuffer) FReadBuffer->setThrowException(flag);
  if (FWriteBuffer) FWriteBuffer->setThrowException(flag);
}
