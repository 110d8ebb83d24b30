// A checked byte buffer that knows whether it was changed, and the 2048-byte
// index page built on it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/Exception.h"

class EPCharBuffer : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EPCharBuffer"; }
};
#define QEL_PCHAR_EXCEPTION(Name)                        \
  class Name : public EPCharBuffer {                     \
   public:                                               \
    using EPCharBuffer::EPCharBuffer;                    \
    const char* ClassName() const override { return #Name; } \
  };
QEL_PCHAR_EXCEPTION(EPCharBufferAllocate)
QEL_PCHAR_EXCEPTION(EPCharBufferIndexOutOfRange)
QEL_PCHAR_EXCEPTION(EPCharBufferLenToLong)
QEL_PCHAR_EXCEPTION(EPCharBufferParamToShort)
QEL_PCHAR_EXCEPTION(EPCharBufferParamIsNil)
#undef QEL_PCHAR_EXCEPTION

class EIndexPageDelIdxOutOfRange : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EIndexPageDelIdxOutOfRange"; }
};

class cPCharBuffer {
 public:
  // size bytes, owned and zero-filled; EPCharBufferAllocate when they cannot be had.
  explicit cPCharBuffer(uint32_t size);
  virtual ~cPCharBuffer() = default;
  cPCharBuffer(const cPCharBuffer&) = delete;
  cPCharBuffer& operator=(const cPCharBuffer&) = delete;

  // Fills every byte and sets changed.
  void Fill(uint8_t byte);
  // Fills with 0 and clears changed.
  void Clear();
  // EPCharBufferIndexOutOfRange when index >= size, EPCharBufferLenToLong
  // when index + length > size.
  void CheckRange(uint32_t index, uint32_t length) const;
  void GetData(void* destination, uint32_t destination_size, uint32_t length, uint32_t index) const;
  // Copies and sets changed, unless the bytes are equal already (then the
  // buffer stays as it was, clean or not).
  void SetData(const void* source, uint32_t index, uint32_t length);
  int32_t GetInt32(uint32_t index) const;
  void SetInt32(uint32_t index, int32_t value);
  // A range-checked pointer into the buffer. Writing through it does not set
  // changed: the writer calls SetChanged(true). The writable form counts as
  // a change of the content version.
  uint8_t* PointerAt(uint32_t index, uint32_t length);
  const uint8_t* PointerAt(uint32_t index, uint32_t length) const;
  // Stores the flag; when it turns on, calls the change notification.
  void SetChanged(bool flag);
  bool Changed() const { return FChanged; }

  // The bytes; the writable form counts as a change of the content version.
  uint8_t* Data() {
    Touch();
    return FData.data();
  }
  const uint8_t* Data() const { return FData.data(); }
  // The content version: a number that changes whenever the bytes may have
  // changed (set data, fill, clear, set changed, writable access), so that a
  // form decoded from the bytes can tell whether it still fits them.
  uint64_t Version() const { return FVersion; }
  uint32_t Size() const { return static_cast<uint32_t>(FData.size()); }

  std::function<void()> FOnChange;
  // Called once, before the bytes next may change (any writable access:
  // set data, fill, clear, a writable pointer), after WatchNextChange; the
  // page cache keeps the bytes as the file has them only from then on.
  std::function<void()> FBeforeChange;
  void WatchNextChange(bool on) { FWatching = on; }

 private:
  // Every writable access: a new content version, and the watch's call.
  void Touch() {
    ++FVersion;
    if (FWatching) {
      FWatching = false;
      if (FBeforeChange) FBeforeChange();
    }
  }

  std::vector<uint8_t> FData;
  bool FChanged = false;
  bool FWatching = false;
  uint64_t FVersion = 0;
};

// An index page: 2048 bytes. Its list form (chained lists of 32-bit values):
//
//   offset  size  field
//        0     4  uint32 number of values (0..510)
//        4     4  uint32 position of the next page of the chain, 0 at the end
//   8 + 4i     4  uint32 value i, i = 0..509
class cIndexPage : public cPCharBuffer {
 public:
  static constexpr uint32_t kSize = 2048;
  static constexpr uint32_t kMaxValues = 510;

  cIndexPage() : cPCharBuffer(kSize) {}

  uint32_t Count() const { return static_cast<uint32_t>(GetInt32(0)); }
  void SetCount(uint32_t count) { SetInt32(0, static_cast<int32_t>(count)); }
  int32_t NextPage() const { return GetInt32(4); }
  void SetNextPage(int32_t position) { SetInt32(4, position); }
  // i below the count, else EIndexPageDelIdxOutOfRange.
  int32_t Value(uint32_t i) const;
  void SetValue(uint32_t i, int32_t value);
  // False when the page holds 510 values already.
  bool Push(int32_t value);
  // The last value (the count must be above 0).
  int32_t Pop();
};
