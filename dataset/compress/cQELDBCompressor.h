// Record compression: the packed area of stored records, and the tagged
// strings that fields keep inside records.
//
// Tagged string (a value kept plain or PK-packed; all numbers little-endian)
//   offset 0, 4 bytes   tag: 00 01 00 01 plain, 00 01 00 02 PK-packed
//   offset 4, 2 bytes   total length = data length + 10 (at most 65535)
//   offset 6, 4 bytes   length of the unpacked text (signed 32-bit)
//   offset 10, n bytes  the text's bytes (plain) or its imploded bytes
//                       (binary literals, 4096-byte dictionary)
// A value counts as a tagged string when it is 11 bytes or longer and starts
// with 00 01; the tagged form of the empty text is the 10 bytes
// 00 01 00 01 0A 00 00 00 00 00.
#pragma once

#include <cstdint>

#include "core/text/text.h"

class cQELDBCompressor {
 public:
  // The tags and the size of the tagged string's head.
  static constexpr uint8_t kTagPlain = 1;
  static constexpr uint8_t kTagPK = 2;
  static constexpr int32_t kTaggedHeadSize = 10;
  static constexpr int32_t kMaxTaggedData = 65535 - kTaggedHeadSize;

  // Implodes length bytes of buffer in place. When the packed form is
  // shorter than length it replaces the buffer's start and newLength is its
  // size; otherwise the buffer is unchanged and newLength = length (the
  // data does not pack). Any other failure of the library raises
  // TQELCompError -1014 "DoPKCompress".
  static void DoPKCompress(void* buffer, uint32_t length, uint32_t& newLength);
  // Explodes packedLength bytes into exactly unpackedLength bytes at target
  // (target must not overlap packed). Anything else (damaged data, another
  // length) raises TQELCompError -1014 "DoPKExpand"; target may then hold
  // part of the result.
  static void DoPKExpand(const void* packed, void* target, uint32_t unpackedLength, uint32_t packedLength);

  // The tagged string of the text: PK-packed when pk is set and the packed
  // form is shorter than the text (an implode failure counts as no gain),
  // plain otherwise. ERangeError when the data would pass 65525 bytes.
  static AnsiString GetNonCompAnsiString(const AnsiString& text, bool pk);
  // The value is 11 bytes or longer and starts with 00 01.
  static bool GetIsNonCompAnsiString(const AnsiString& value);
  // The text of a tagged string (either tag; the head may be followed by
  // more bytes than its total length); any other value is answered as it
  // is. A tagged string whose lengths do not fit its bytes, or whose packed
  // data does not unpack to its unpacked length, raises TQELCompError -1014
  // ("ExtractNonCompAnsiString" or "DoPKExpand").
  static AnsiString ExtractNonCompAnsiString(const AnsiString& value);
};
