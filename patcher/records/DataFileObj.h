// A sequential file of fixed-length records (the patcher's file kind
// aftBin): raw records one after the other, no header; the record length
// comes from the patch script. The number of records is the file size
// divided by the record length (a short last record is not counted).
//
// The file is a platform handle opened for reading and writing with read
// and write sharing, so that an output file that follows its input can
// rewrite the file the input is reading through a handle of its own. Open
// opens an existing file at its start (an output is overwritten from the
// start, never truncated); Create creates or empties one.
//
// Burst mode gives reads a buffer of 1 MiB, the command queue gives writes
// one (flushed when full and when the queue ends or the file closes).
// ReadFirst opens the file again at its start and keeps its read buffer.
//
// Errors are deferred as in every record file (DBMSClass.h); the I/O result
// of the platform (a Windows error number) becomes the last error of opens
// and closes. With the exception flag set a failed write raises
// "Fatal: Error on write DataFileObj.Write <name>", and a short read that is
// not at the end of the file raises "Fatal: Readerror in file <name>"; at
// the end of the file a short read only ends the reading (1005).
#pragma once

#include <cstdint>
#include <memory>

#include "patcher/records/DBMSClass.h"
#include "patcher/records/cDataFileBuffer.h"
#include "platform/file.h"

class DataFileObj : public DBMSClass {
 public:
  explicit DataFileObj(int32_t recLen);
  ~DataFileObj() override;

  void Done() override;
  bool Reopen() override;
  // OpenFile (existing file), then the record buffer; record counter 0. A
  // record length of 0 or less is refused (1001) before anything is opened.
  bool Open(const String& name) override;
  bool OpenLinked(const String& name, const String& localName) override;
  bool Close() override;
  bool IsOpen() const override { return FIsOpen; }
  int32_t GetRecLength() const override { return FRecLength; }
  // The bytes moved by the last read.
  int32_t GetDataLength() const override { return FBytesRead; }
  int32_t GetFileNo() override;
  int32_t FileKind() const override { return rfkSequential; }
  bool Delete() override;
  bool Read() override;
  bool Write() override;
  bool Rewrite() override;
  bool ReWriteWrite() override { return Write(); }
  bool SetFilter(int32_t number, const void* startValue, const void* endValue, int32_t offset, int32_t length,
                 char kind) override;
  bool ClearFilters() override;
  bool ReadFirst() override;
  bool ReadNext() override;
  bool ReadNextAbsolute(int32_t keyNo, int32_t n) override;
  bool ReadPrev() override;
  bool StartGroesser(int32_t keyNo) override;
  bool StartGroeGleich(int32_t keyNo) override;
  // File size div record length; 0 when closed.
  int32_t GetRecCount() override;
  int32_t GetFileVers() override;
  int32_t getLenMainKey() override;
  bool StartBurstMode() override;
  bool EndBurstMode() override;
  bool StartCommandQueue() override;
  bool EndCommandQueue() override;

  // Opens the named file: created (an existing one emptied) or the existing
  // file at its start. The platform's error number becomes the last error
  // (a missing file is one); the object is open on success.
  virtual bool OpenFile(const String& name, bool create);
  // Ends burst mode and command queue, closes; the error number of a
  // failure becomes the last error; the object is closed afterwards.
  virtual bool CloseFile();
  // OpenFile (created), then the record buffer; record counter 0.
  virtual bool Create(const String& name);

  int32_t RecordCount() const { return FRecCount; }
  bool HasReadBuffer() const { return FReadBuffer != nullptr; }
  bool HasWriteBuffer() const { return FWriteBuffer != nullptr; }

 protected:
  void ExceptionHook(bool flag) override;
  // The record buffer of this kind and record counter 0 after an open.
  virtual bool PrepareRecords();
  // Closes an open file first, then opens the named one with the access
  // and disposition given, sharing reading and writing; the platform's
  // error number becomes the last error.
  bool OpenHandle(const String& name, uint32_t access, uint32_t disposition);
  // Closes the handle, whatever happens; answers the platform's result.
  bool CloseHandleOnly();
  // The handle's position as a reader or writer sees it.
  int64_t LogicalPosition() const;
  bool AtEndOfFile() const;

  platform::FileHandle FFile = platform::kInvalidFileHandle;
  bool FIsOpen = false;
  int32_t FBytesRead = 0;
  std::unique_ptr<cDataFileBuffer> FReadBuffer;
  std::unique_ptr<cDataFileBuffer> FWriteBuffer;
  int32_t FRecCount = 0;
};
