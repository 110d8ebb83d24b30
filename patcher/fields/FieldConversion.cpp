/*
 * Turns a field's 8-bit record text into its stored bytes. FieldArtByteCount sizes the write, and
 * WriteFieldArt checks that the write fits the output record. WriteFieldArt then picks a helper by
 * kind: numbers are written big-endian or as zero-padded digits, and text is written as UTF-16 or
 * padded 8-bit bytes.
 */
#include "patcher/fields/FieldConversion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"
#include "core/text/codec.h"

namespace {

// The text is widened to Unicode so that StrToIntZero can parse it, and it answers 0 for a
// non-number.
int32_t FieldNumber(AnsiStringView text) { return StrToIntZero(AnsiToUnicode(text)); }

// The digits of |n|, "0" in front up to width, cut to width.
std::string ZeroPadded(int64_t magnitude, int64_t width) {
  // With magnitude 42 and width 5, "42" gets three leading zeros and becomes "00042". With 123456
  // and width 3, resize keeps "123", so excess digits are lost on the right.
  std::string digits = std::to_string(magnitude);
  if (width <= 0) return std::string();
  const size_t w = static_cast<size_t>(width);
  if (digits.size() < w) digits.insert(0, w - digits.size(), '0');
  digits.resize(w);
  return digits;
}

// Only a negative number uses a sign, and the sign takes one of the width's characters.
std::string SignedZeroPadded(int64_t n, int64_t width) {
  if (n >= 0) return ZeroPadded(n, width);
  if (width <= 0) return std::string();
  // With -42 and width 5, ZeroPadded(42, 4) gives "0042", which yields "-0042". With width 1 the
  // digits are empty and only "-" is left.
  std::string text = "-" + ZeroPadded(-n, width - 1);
  text.resize(static_cast<size_t>(width));
  return text;
}

void PutText(uint8_t* at, const std::string& text) { std::memcpy(at, text.data(), text.size()); }

// The loop fills from the last byte backwards, so the lowest byte lands last: 258 in 2 bytes
// becomes 0x01 0x02, and -1 becomes 0xFF 0xFF.
void PutBigEndian(uint8_t* at, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    at[i] = static_cast<uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

void PutUtf16(uint8_t* at, int64_t length, AnsiStringView text, bool bigEndian) {
  const String units = TrimCharRight(AnsiToUnicode(text), u' ');
  // All 2 x length bytes are zeroed first, so a text shorter than length leaves zero code units
  // after it.
  std::memset(at, 0, static_cast<size_t>(2 * length));
  const int64_t count = std::min<int64_t>(static_cast<int64_t>(units.size()), length);
  for (int64_t i = 0; i < count; ++i) {
    const char16_t u = units[static_cast<size_t>(i)];
    const uint8_t lo = static_cast<uint8_t>(u & 0xFF);
    const uint8_t hi = static_cast<uint8_t>(u >> 8);
    at[2 * i] = bigEndian ? hi : lo;
    at[2 * i + 1] = bigEndian ? lo : hi;
  }
}

}  // namespace

int64_t FieldArtByteCount(TQELFieldArt kind, int64_t length) {
  switch (kind) {
    case afaInt:
    case afaWord:
      return 2;
    case afaLong:
      return 4;
    case afaUnicode:
    case afaUnicodeBE:
      return 2 * length;
    default:
      return length;
  }
}

bool WriteFieldArt(PatchRecord out, int64_t dest, int64_t length, TQELFieldArt kind, AnsiStringView text) {
  // A negative length is rejected before fits sees a byte count derived from it.
  if (length < 0 || !out.fits(dest, FieldArtByteCount(kind, length))) return false;
  uint8_t* at = out.data + dest;
  switch (kind) {
    case afaInt:
    case afaWord:
      PutBigEndian(at, static_cast<uint32_t>(FieldNumber(text)), 2);
      break;
    case afaLong:
      PutBigEndian(at, static_cast<uint32_t>(FieldNumber(text)), 4);
      break;
    case afaNum:
      // The sign is dropped, so -42 and 42 give the same digits.
      PutText(at, ZeroPadded(std::llabs(FieldNumber(text)), length));
      break;
    case afaStrWord:
      // A blank text leaves the destination bytes as they were; it does not write zeros.
      if (TrimAnsiBlanksRight(text).empty()) break;
      [[fallthrough]];
    case afaSign:
      PutText(at, SignedZeroPadded(FieldNumber(text), length));
      break;
    case afaUnicode:
    case afaUnicodeBE:
      PutUtf16(at, length, text, kind == afaUnicodeBE);
      break;
    default:
      PutText(at, PadAnsiBlankRight(text, static_cast<int32_t>(length), true));
      break;
  }
  return true;
}
