// A field value of a patch script and its bytes.
//
// A value token that stands for record bytes (filter bounds, the values of
// field operations 2, 7 and 8) becomes bytes in three steps:
//
// 1. It is decoded as a literal (LiteralToString: 'x' parts, "#65",
//    "#$41", "+" joins); a text that is no literal stands for itself, "''"
//    for the empty text.
// 2. The text is converted to Windows-1252 (a character outside it becomes
//    "?").
// 3. The bytes are padded with blanks or cut to the field length of the
//    value's place.
//
// So a value always has exactly its field length in bytes (none for a field
// length of 0 or less) and nobody reads past it; padding after the
// conversion keeps that true also for characters that need two UTF-16 code
// units.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/text.h"

// The bytes of a value.
class cQELPatchRecBuffer {
 public:
  explicit cQELPatchRecBuffer(const AnsiString& bytes) : FBuffer(bytes.begin(), bytes.end()) {}

  const uint8_t* buffer() const { return FBuffer.empty() ? nullptr : FBuffer.data(); }
  int32_t len() const { return static_cast<int32_t>(FBuffer.size()); }
  // The first byte, 0 when there is none.
  uint8_t firstByte() const { return FBuffer.empty() ? 0 : FBuffer.front(); }

 private:
  std::vector<uint8_t> FBuffer;
};

class cQELPatchFldData {
 public:
  // The value as written in the script, for a place of fieldLen bytes.
  // Raises the literal decoder's errors (a "#" without digits, a code out of
  // range), which end reading the script.
  cQELPatchFldData(String editData, int32_t fieldLen);

  const String& editData() const { return FEditData; }
  const cQELPatchRecBuffer& recBuffer() const { return FRecBuffer; }
  const uint8_t* buffer() const { return FRecBuffer.buffer(); }
  int32_t len() const { return FRecBuffer.len(); }

 private:
  String FEditData;
  cQELPatchRecBuffer FRecBuffer;
};

// The bytes of a value text for a place of fieldLen bytes (steps 1 to 3).
AnsiString PatchValueBytes(StringView editData, int32_t fieldLen);
