// The two ends of a copy worker (TUrCopyWorker): a reader that the worker
// takes its input from, in one or several passes, and a writer that takes
// the output. The stream forms read and write a TStream they do not own.
//
// Multi-pass input: the input is a series of passes, each preceded by its
// size:
//
//   offset  size  content
//   0       4     n, the size of the pass (32-bit little-endian)
//   4       n     the bytes of the pass
//   4 + n   ...   the next pass, until the input ends
//
// A pass shorter than its size raises "Wrong Passsize"; asking a single-pass
// reader for a pass raises "NoPassfile" (both the base Exception).
#pragma once

#include <cstdint>

#include "core/streams/TStream.h"

class TUrCopyReadWrite {
 public:
  TUrCopyReadWrite() = default;
  virtual ~TUrCopyReadWrite() = default;
  TUrCopyReadWrite(const TUrCopyReadWrite&) = delete;
  TUrCopyReadWrite& operator=(const TUrCopyReadWrite&) = delete;

  // The smallest buffer the end works with; -1: any.
  virtual int32_t GetMinBufSize() const { return -1; }
};

class TCopyInputReader : public TUrCopyReadWrite {
 public:
  virtual void Start() {}
  virtual void Done() {}
  // The number of bytes the copy will read (the worker's work size).
  virtual int64_t GetSize() = 0;
  // Reads the 4-byte size of the next pass; answers whether all 4 came. The
  // pass's read count starts at 0.
  virtual bool NextPass();

  // NextPass for a multi-pass reader; a single-pass reader raises "NoPassfile".
  bool StartPass();
  // Single-pass: DoRead. Multi-pass: at most the rest of the current pass
  // (0 at its end); fewer bytes than asked from the input raise
  // "Wrong Passsize".
  int32_t Read(void* buffer, int32_t size);

  bool MultiPass() const { return FMultiPass; }
  void SetMultiPass(bool value) { FMultiPass = value; }
  int32_t SizeOfPass() const { return FSizeOfPass; }
  int32_t ReadOfPass() const { return FReadOfPass; }

 protected:
  // Reads up to size bytes of the input; answers the bytes read (0 at the end).
  virtual int32_t DoRead(void* buffer, int32_t size) = 0;

 private:
  bool FMultiPass = false;
  int32_t FSizeOfPass = 0;
  int32_t FReadOfPass = 0;
};

class TCopyInputStream : public TCopyInputReader {
 public:
  explicit TCopyInputStream(TStream* Stream) : FStream(Stream) {}
  // The stream's position becomes 0.
  void Start() override;
  // The stream's size.
  int64_t GetSize() override;
  TStream* Stream() const { return FStream; }

 protected:
  int32_t DoRead(void* buffer, int32_t size) override;

 private:
  TStream* FStream;
};

class TCopyOutputWriter : public TUrCopyReadWrite {
 public:
  virtual void Start() {}
  virtual void Finish() {}
  // Writes size bytes; answers the bytes written.
  virtual int32_t Write(const void* buffer, int32_t size) = 0;
};

class TCopyOutputStream : public TCopyOutputWriter {
 public:
  explicit TCopyOutputStream(TStream* Stream) : FStream(Stream) {}
  // The stream is truncated to size 0.
  void Start() override;
  int32_t Write(const void* buffer, int32_t size) override;
  TStream* Stream() const { return FStream; }

 private:
  TStream* FStream;
};
