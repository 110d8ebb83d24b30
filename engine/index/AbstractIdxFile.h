// An engine file read and written at byte positions, whose short reads,
// short writes and failed seeks become the task's work errors: the base of
// the index file object (and, through it, of the data file object).
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "engine/io/MulDosFile.h"

// Function numbers passed with the work errors.
enum AbstractIdxFileFunction : int32_t { kFnAbsRead = 38, kFnAbsWrite = 39, kFnAbsSeek = 40 };

class AbstractIdxFile {
 public:
  explicit AbstractIdxFile(int32_t task) : FTask(task) {}
  virtual ~AbstractIdxFile() = default;
  AbstractIdxFile(const AbstractIdxFile&) = delete;
  AbstractIdxFile& operator=(const AbstractIdxFile&) = delete;

  int32_t Task() const { return FTask; }
  DosFileVar& FileVar() { return FFile; }
  const DosFileVar& FileVar() const { return FFile; }
  AnsiString FileName() const { return MulFileName(FFile); }
  int32_t Position() const { return FPosition; }

  // Reads n bytes at the current position; fewer than n give the fatal
  // report 1 "ReadErr" and work error 15. Answers the count read.
  int32_t Read(void* buffer, int32_t n);
  // Writes n bytes at the current position; fewer give work error 11.
  bool Write(const void* buffer, int32_t n);
  // Work error 30 when the position is not reached.
  bool Seek(int32_t position);
  // One byte at a position (the modify flag); a failure is shown as
  // "Read error at pos " / "Write error at pos " + position.
  bool ReadByteAt(int32_t position, uint8_t* byte);
  bool WriteByteAt(int32_t position, uint8_t byte);
  // n bytes at a position without the fatal report: false (with the same
  // message) when fewer came or went. For the list heads of the header.
  bool ReadAt(int32_t position, void* buffer, int32_t n);
  bool WriteAt(int32_t position, const void* buffer, int32_t n);
  int32_t FileSize() { return MulFileSize(FFile); }

  // Set by header operations (file version, identity number, whole header)
  // for their duration.
  bool FHeaderOperation = false;

 protected:
  // The fatal report of the file (the index file gives it its text).
  virtual void FatalReport(int32_t code, int32_t amount, int32_t result);
  void ShowPositionError(bool write, int32_t position);

  int32_t FTask;
  DosFileVar FFile;
  int32_t FPosition = 0;
};
