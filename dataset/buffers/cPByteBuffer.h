// cPByteBuffer: typed, range-checked access to a block of bytes (key
// buffers of range reads), over memory it allocates itself or over a
// caller's memory, telling its owner when the contents change.
//
// Numbers are little-endian: Long/DWORD/Bool 4 bytes (Bool: non-zero is
// true), WORD/SmallInt 2 bytes, AnsiChar/Boolean 1 byte. 8-bit texts are in
// the system code page (Windows-1252, core/text/codec.h).
//
// Every access to a position is range-checked first: the position must lie
// in the buffer (EPByteBufferIndexOutOfRange "Index out of range <pos>") and
// position + length must not pass its end (EPByteBufferLenToLong "Len out of
// range <pos + len>"; a negative length too). Caller buffers and other byte
// buffers are checked for presence before that (EPByteBufferParamIsNil
// "Parameter is nil"). Numbers in messages are decimal.
//
// Writes go through SetData: bytes equal to what the buffer holds are not
// written (and change nothing) unless FSetAlways is on; any other write
// marks the buffer modified. Only a change of the modified flag from false
// to true calls DoModify, which fires FOnModify.
#pragma once

#include <cstdint>
#include <functional>

#include "core/base/Exception.h"
#include "core/text/text.h"

class EPByteBuffer : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EPByteBuffer"; }
};

#define QEL_PBYTEBUFFER_EXCEPTION(Name)                      \
  class Name : public EPByteBuffer {                          \
   public:                                                    \
    using EPByteBuffer::EPByteBuffer;                         \
    const char* ClassName() const override { return #Name; } \
  }

QEL_PBYTEBUFFER_EXCEPTION(EPByteBufferAllocate);          // "Cannot allocate <n> Bytes"
QEL_PBYTEBUFFER_EXCEPTION(EPByteBufferIndexOutOfRange);   // "Index out of range <pos>"
QEL_PBYTEBUFFER_EXCEPTION(EPByteBufferLenToLong);         // "Len out of range <pos + len>"
QEL_PBYTEBUFFER_EXCEPTION(EPByteBufferParamIsNil);        // "Parameter is nil"
QEL_PBYTEBUFFER_EXCEPTION(EPByteBufferParamToShort);      // "Parameter to short in <op>. Needed <n> Actual <m>"

#undef QEL_PBYTEBUFFER_EXCEPTION

class cPByteBuffer {
 public:
  using TNotifyEvent = std::function<void(cPByteBuffer* Sender)>;

  // Empty: no memory, length 0.
  cPByteBuffer() = default;
  // Wraps the caller's memory (not owned). EPByteBufferParamIsNil for no
  // memory with a length, EPByteBufferLenToLong for a negative length.
  cPByteBuffer(void* Buffer, int32_t BufLen);
  // Allocates and owns BufLen bytes, all 0. EPByteBufferAllocate when the
  // memory cannot be had (or BufLen is negative).
  explicit cPByteBuffer(int32_t BufLen);
  virtual ~cPByteBuffer();
  cPByteBuffer(const cPByteBuffer&) = delete;
  cPByteBuffer& operator=(const cPByteBuffer&) = delete;

  // Frees owned memory, then wraps the given memory (not owned); the same
  // checks as the wrapping constructor, before anything is freed.
  void Assign(void* Buffer, int32_t BufLen);

  uint8_t* Buffer() const { return FBuffer; }
  int32_t BufLen() const { return FBufLen; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value);
  bool SetAlways() const { return FSetAlways; }
  void SetSetAlways(bool Value) { FSetAlways = Value; }
  void SetOnModify(TNotifyEvent Event) { FOnModify = std::move(Event); }

  // Every byte set to Value; modified.
  void Clear(uint8_t Value);
  void FillWithAnsiChar(uint8_t Value);
  // Every byte set to Value; the buffer counts as not modified (no event).
  void ClearAndFillWithAnsiChar(uint8_t Value);

  // Copies Len bytes from Pos into Target (TargetSize bytes).
  void GetData(void* Target, int32_t TargetSize, int32_t Len, int32_t Pos) const;
  // Writes Len bytes at Pos (see the header comment).
  void SetData(const void* Source, int32_t Pos, int32_t Len);
  // SetData with the other buffer's whole contents, or its first Len bytes.
  void SetBuffer(const cPByteBuffer* Other, int32_t Pos);
  void SetBuffer(const cPByteBuffer* Other, int32_t Pos, int32_t Len);
  // GetData plus a terminating zero byte: TargetSize must exceed Len.
  void GetPByte(void* Target, int32_t TargetSize, int32_t Len, int32_t Pos) const;

  int32_t GetAsLong(int32_t Pos) const;
  uint32_t GetAsDWORD(int32_t Pos) const;
  bool GetAsBool(int32_t Pos) const;
  uint16_t GetAsWORD(int32_t Pos) const;
  int16_t GetAsSmallInt(int32_t Pos) const;
  char GetAsAnsiChar(int32_t Pos) const;
  bool GetAsBoolean(int32_t Pos) const;
  void SetAsLong(int32_t Pos, int32_t Value);
  void SetAsDWORD(int32_t Pos, uint32_t Value);
  void SetAsBool(int32_t Pos, bool Value);
  void SetAsWORD(int32_t Pos, uint16_t Value);
  void SetAsSmallInt(int32_t Pos, int16_t Value);
  void SetAsAnsiChar(int32_t Pos, char Value);
  void SetAsBoolean(int32_t Pos, bool Value);

  // Len bytes at Pos as text (8-bit, system code page).
  String GetAnsiString(int32_t Pos, int32_t Len) const;
  // Nothing for an empty text; otherwise its 8-bit form written at Pos.
  void SetAnsiString(const String& Text, int32_t Pos);
  // The address of Pos after the range check of Pos and Len.
  uint8_t* GetBuffer(int32_t Pos, int32_t Len) const;
  // The text of Len bytes at Pos into Target (TargetSize UTF-16 characters,
  // which must exceed Len) with a terminating zero character.
  void GetPAnsiChar(char16_t* Target, int32_t TargetSize, int32_t Len, int32_t Pos) const;
  // The zero-terminated text in 8-bit form, cut to Len and padded with zero
  // bytes to Len, written at Pos.
  void SetPAnsiChar(const char16_t* Text, int32_t Pos, int32_t Len);
  // Writes Len bytes of this buffer from SourcePos into Other at TargetPos.
  void MoveTo(int32_t SourcePos, int32_t Len, int32_t TargetPos, cPByteBuffer* Other) const;

  // Len bytes at Pos equal Bytes (a length of 0 is equal).
  bool BuffersEquals(const void* Bytes, int32_t Pos, int32_t Len) const;
  // Both buffers' Len bytes at Pos are equal.
  bool BuffersEquals(const cPByteBuffer* Other, int32_t Pos, int32_t Len) const;
  // This buffer's Len bytes at SourcePos equal Other's at Pos.
  bool BuffersEquals(int32_t SourcePos, const cPByteBuffer* Other, int32_t Len, int32_t Pos) const;
  // This buffer's whole length equals Other's first bytes.
  bool BuffersEquals(const cPByteBuffer* Other) const;

 protected:
  // Fires FOnModify when it is set.
  virtual void DoModify();

 private:
  void CheckRange(int32_t Pos, int32_t Len) const;
  static void CheckParam(const void* Param);
  void FreeOwnedMemory();

  uint8_t* FBuffer = nullptr;
  int32_t FBufLen = 0;
  bool FFreeMem = false;
  bool FModified = false;
  bool FSetAlways = false;
  TNotifyEvent FOnModify;
};
