/*
 * Byte-level helpers. They reverse a byte range, swap the two bytes of each 16-bit unit, and
 * compare ranges either from the first byte or from the last. They also map the upper half of
 * single-byte text through a 128-entry table and insert CR before each bare LF.
 */
#include "core/strings/Bytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/Exception.h"

const AnsiString UTF8BOM = "\xEF\xBB\xBF";

// Windows-1252 to code page 850 for 0x80..0xFF. Letters and signs that 850
// holds map to their 850 codes (0xC4 "Ä" -> 0x8E, 0xDF "ß" -> 0xE1, 0xFC "ü"
// -> 0x81); typographic signs of 0x80..0x9F map to a close ASCII sign
// (quotes, dashes, ellipsis "_").
const std::array<uint8_t, 128> kAnsiToOemTable = {
    0x80, 0x81, 0x2C, 0x9F, 0x2C, 0x5F, 0xFD, 0xFC, 0x88, 0x25, 0x53, 0x3C, 0x4F, 0x8D, 0x8E, 0x8F,  // 80
    0x90, 0x60, 0x27, 0x22, 0x22, 0xF9, 0x2D, 0x5F, 0x98, 0x99, 0x73, 0x3E, 0x6F, 0x9D, 0x9E, 0x59,  // 90
    0x20, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,  // A0
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,  // B0
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,  // C0
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,  // D0
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,  // E0
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,  // F0
};

void ReverseBytes(const void* src, void* dst, int32_t n) {
  if (n <= 0) return;
  // The source is copied first, so src and dst may overlap or be the same buffer.
  std::vector<uint8_t> tmp(static_cast<const uint8_t*>(src), static_cast<const uint8_t*>(src) + n);
  std::reverse_copy(tmp.begin(), tmp.end(), static_cast<uint8_t*>(dst));
}

void SwapUnicodeBytes(void* buffer, int32_t count) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  // count is in 16-bit units, so 2 × count bytes are touched; the bytes 41 00 become 00 41.
  for (int32_t i = 0; i < count; ++i) std::swap(p[2 * i], p[2 * i + 1]);
}

int CompareBytesRaw(const void* a, const void* b, int32_t n) {
  const uint8_t* pa = static_cast<const uint8_t*>(a);
  const uint8_t* pb = static_cast<const uint8_t*>(b);
  // A positive n compares from the first byte. A negative n compares |n| bytes from the last to
  // the first, so the highest-address byte decides, as for little-endian numbers.
  if (n > 0) {
    for (int32_t i = 0; i < n; ++i)
      if (pa[i] != pb[i]) return static_cast<int>(pa[i]) - static_cast<int>(pb[i]);
  } else if (n < 0) {
    // Widened to 64 bits so that negating the most negative 32-bit n cannot overflow.
    for (int64_t i = -static_cast<int64_t>(n) - 1; i >= 0; --i)
      if (pa[i] != pb[i]) return static_cast<int>(pa[i]) - static_cast<int>(pb[i]);
  }
  return 0;
}

int CompareBytes(const void* a, const void* b, int32_t n) {
  // Only the forward direction is accepted here, and the raw byte difference is reduced to -1, 0
  // or 1.
  if (n < 0) throw ERangeError(u"Range check error");
  const int c = CompareBytesRaw(a, b, n);
  return c == 0 ? 0 : (c > 0 ? 1 : -1);
}

void AnsiToOemBytes(const void* src, void* dst, int32_t n) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  // Bytes below 128 are kept; a higher byte indexes the table at s[i] - 128, so 0x80 reads the
  // first entry. Each byte is read before it is written, so src and dst may be the same.
  for (int32_t i = 0; i < n; ++i) d[i] = s[i] < 128 ? s[i] : kAnsiToOemTable[s[i] - 128];
}

AnsiString AnsiToOem(AnsiStringView text) {
  AnsiString out(text);
  // Converted in place on the copy.
  AnsiToOemBytes(out.data(), out.data(), static_cast<int32_t>(out.size()));
  return out;
}

String LfToCrLf(StringView text) {
  String out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only an LF not already preceded by CR gets one: "a\nb\r\nc" becomes "a\r\nb\r\nc", and a
    // lone CR is left as it is.
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out += u'\r';
    out += text[i];
  }
  return out;
}
