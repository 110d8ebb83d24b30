// CompDtaClass: the typed packer of price areas. Values equal to their
// default are left out and a presence mask says which are there.
//
// Packed buffer (little-endian)
//   offset 0, 4 bytes  presence mask (the bit each value was given)
//   offset 4 ...       the present values in the order they were written:
//                      32-bit integers in 4 bytes, 16-bit integers in 2,
//                      texts as one length byte and that many bytes
//
// The packer works on a buffer of a given size: a write or read that would
// pass its end raises ERangeError and touches nothing outside it (a stored
// record can be damaged). Texts longer than 255 bytes raise ERangeError.
#pragma once

#include <cstdint>

#include "core/text/text.h"

class CompDtaClass {
 public:
  // Packing into buffer (size bytes, at least 4): position 4, mask 0.
  void StartComp(uint8_t* buffer, int32_t size);
  // Writes the mask at offset 0; newLength is the packed length.
  void EndComp(int32_t& newLength);
  // Written (and the bit set) only when the value differs from the default.
  void SetLong(int32_t value, uint32_t bit, int32_t defaultValue);
  void SetWord(uint16_t value, uint32_t bit, uint16_t defaultValue);
  // The text without trailing blanks; written (length byte and bytes, the
  // bit set) only when something is left.
  void SetAnsiStr(const AnsiString& text, uint32_t bit);
  // length bytes as they are, the bit set.
  void SetDta(const void* bytes, uint32_t bit, int32_t length);

  // Unpacking from buffer (size bytes): the mask from offset 0, position 4.
  void StartDeComp(const uint8_t* buffer, int32_t size);
  // The value when its bit is set (the position moves past it), else the
  // default.
  int32_t GetLong(int32_t defaultValue, uint32_t bit);
  uint16_t GetWord(uint16_t defaultValue, uint32_t bit);
  // The default when the bit is clear, else the 32-bit (is32) or unsigned
  // 16-bit value divided by divisor.
  double GetDouble(double defaultValue, bool is32, double divisor, uint32_t bit);
  // The text when its bit is set, else the empty text.
  AnsiString GetAnsiStr(uint32_t bit);

  int32_t BufPos() const { return FBufPos; }
  uint32_t UsedDta() const { return FUsedDta; }

 private:
  uint8_t* Reserve(int32_t count);
  const uint8_t* Consume(int32_t count);

  uint8_t* FOut = nullptr;
  const uint8_t* FIn = nullptr;
  int32_t FSize = 0;
  int32_t FBufPos = 0;   // BufPos: next byte to write or read
  uint32_t FUsedDta = 0;  // UsedDta: the presence mask
};
