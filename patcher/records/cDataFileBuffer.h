// A block buffer between a sequential record file and its platform handle:
// reads fetch whole blocks ahead, writes collect a block before it goes to
// the file. One buffer serves one direction; the record file keeps a read
// buffer in burst mode and a write buffer while its command queue is on.
//
// FFilePos is the file position of the buffer's first byte. Block reads and
// flushes place the handle at that position first, so the buffer does not
// depend on what else moved the handle meanwhile; after a block the handle
// stands behind it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file.h"

class cDataFileBuffer {
 public:
  static constexpr uint32_t kDefaultSize = 1048576;

  // An empty buffer of bufSize bytes whose first byte stands for the file
  // position filePos.
  cDataFileBuffer(uint32_t bufSize, int64_t filePos);

  // Serves count bytes from the buffer, refilling it with one block read of
  // FBufSize bytes whenever it is used up; answers the bytes delivered
  // (fewer at the end of the file or after a failed block read, whose
  // Windows error stays the thread's last error).
  uint32_t read(platform::FileHandle handle, void* dest, uint32_t count);

  // Copies count bytes into the buffer, flushing it whenever it is full;
  // answers the bytes taken (fewer when a flush failed).
  uint32_t write(platform::FileHandle handle, const void* source, uint32_t count);

  // Writes the bytes in use at FFilePos; the file position advances by them
  // and the buffer is empty afterwards. A failed write answers false (the
  // Windows error stays the last error), or raises Exception
  // "Fatal: error in cDataFileBuffer.flush" with FThrowException.
  bool flush(platform::FileHandle handle);

  // Empties the buffer; its first byte then stands for filePos.
  void reset(int64_t filePos);

  // The file position of the next byte the buffer serves (read) or takes
  // (write).
  int64_t logicalPosition() const { return FFilePos + FPosition; }

  void setThrowException(bool value) { FThrowException = value; }

 private:
  bool fill(platform::FileHandle handle);

  std::vector<uint8_t> FBuffer;
  uint32_t FBufSize;
  uint32_t FPosition = 0;
  uint32_t FSize = 0;
  int64_t FFilePos;
  bool FThrowException = false;
};
