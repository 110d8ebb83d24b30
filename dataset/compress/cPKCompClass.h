// The driver of one implode or explode run over memory (the PKWARE
// library's stand-in is platform/codec/pkware_dcl.h): the input is a caller's
// buffer, the output a movable block of a fixed size that the driver
// allocates for the run.
//
// `CompError` after a run: 0 success, 2 no memory for the output block,
// 20 the output would pass its size (the run stops there), 21 nothing has
// run yet; otherwise the library's result (1 bad dictionary size, 2 bad
// mode, 3 bad data, 4 aborted).
//
// Both directions use the dictionary of 4096 bytes; implode writes the
// literal mode `DefCompArt` (0 binary, the default; 1 ASCII).
#pragma once

#include <cstdint>
#include <memory>

#include "dataset/compress/cHugePtr.h"

class cPKCompClass {
 public:
  static constexpr int32_t kErrNoMemory = 2;
  static constexpr int32_t kErrOutputFull = 20;
  static constexpr int32_t kErrNotRun = 21;
  static constexpr uint32_t kDictionarySize = 4096;

  // Wraps inputSize bytes at input (not copied; they must outlive the run).
  // outputSize 0 means the input size.
  cPKCompClass(const void* input, uint32_t outputSize, uint32_t inputSize);
  ~cPKCompClass();
  cPKCompClass(const cPKCompClass&) = delete;
  cPKCompClass& operator=(const cPKCompClass&) = delete;

  // One run each; answer CompError (0 = success). A second run starts
  // afresh with a new output block.
  int32_t DoCompress();
  int32_t DoExpand();

  // After success: the output and the bytes written. After an error (or
  // before a run): the input and its size.
  const uint8_t* GetResultBuf() const;
  uint32_t GetResultSize() const;
  int32_t GetCompError() const { return CompError; }
  // Sets the literal mode of DoCompress; answers the previous one.
  uint32_t SetDefCompArt(uint32_t kind);

  // Exchanges the output block (handle and address) with the caller's, so
  // the caller keeps the result and the driver frees what it was given (or
  // nothing). Does nothing unless the last run succeeded.
  void SwapResult(THugeHandle& handle, uint8_t*& address);

  // Packs length bytes of buffer into at most length bytes. False after any
  // error (the result did not fit included); otherwise newLength is the
  // packed size and the buffer holds the packed bytes when they are
  // shorter than length (a result of exactly length leaves it unchanged).
  static bool doPKCompress(void* buffer, uint32_t length, uint32_t& newLength);
  // Unpacks packedLength bytes into target. True when it succeeded with at
  // most unpackedLength bytes: they are copied to target and unpackedLength
  // becomes their count. Otherwise false and unpackedLength becomes the
  // result size (the packed length after an error); target is untouched.
  static bool doPKExpand(const void* packed, void* target, uint32_t& unpackedLength, uint32_t packedLength);

 private:
  int32_t Run(bool compress);
  static uint32_t ReadInput(uint8_t* buffer, uint32_t size, void* caller);
  static bool WriteOutput(const uint8_t* data, uint32_t size, void* caller);

  std::unique_ptr<cHugePtr> InputBuffer;   // the input (a view)
  uint32_t InputSize;
  uint32_t OutputSize;
  THugeHandle hResBuf = nullptr;           // the output block
  uint8_t* OutBuf = nullptr;               // its address
  std::unique_ptr<cHugePtr> OutputBuffer;  // a view of it
  uint32_t AktInpPos = 0;
  uint32_t AktOutPos = 0;
  bool InDecomp = false;
  int32_t CompError = kErrNotRun;
  uint32_t DefCompArt = 0;
};
