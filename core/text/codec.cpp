/*
 * Converts between Windows-1252, UTF-16 and UTF-8. On the 8-bit side only bytes 0x80 to 0x9F need
 * the 32-entry table, since every other byte has the code point of equal value. UTF-8 is left to
 * the platform layer, and the combined conversions pass through UTF-16.
 */
#include "core/text/codec.h"

#include "platform/utf8.h"

namespace {

// Unicode of the bytes 0x80 to 0x9F in Windows-1252. The undefined bytes
// carry their own value (byte transparency).
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

char16_t AnsiCharToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHigh1252[byte - 0x80];
  return byte;
}

String AnsiToUnicode(AnsiStringView bytes) {
  String out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) out += AnsiCharToUnicode(b);
  return out;
}

bool UnicodeCharToAnsi(char16_t c, unsigned char* byte) {
  // ASCII and 0xA0 to 0xFF are their own bytes; only other units need the linear table search,
  // where a match at index i gives byte 0x80 + i.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    *byte = static_cast<unsigned char>(c);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (kHigh1252[i] == c) {
      *byte = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

AnsiString UnicodeToAnsi(StringView text, bool* lossy) {
  AnsiString out;
  out.reserve(text.size());
  bool lost = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    unsigned char b;
    if (UnicodeCharToAnsi(c, &b)) {
      out += static_cast<char>(b);
      continue;
    }
    // A lone surrogate, with no low half after it, costs one "?" of its own.
    lost = true;
    out += '?';
    // A surrogate pair is one character: one "?" for both units.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
  }
  if (lossy != nullptr) *lossy = lost;
  return out;
}

String Utf8ToUnicode(std::string_view utf8) { return platform::Utf8ToUtf16(utf8); }

std::string UnicodeToUtf8(StringView text) { return platform::Utf16ToUtf8(text); }

std::string AnsiToUtf8(AnsiStringView bytes) { return UnicodeToUtf8(AnsiToUnicode(bytes)); }

AnsiString Utf8ToAnsi(std::string_view utf8, bool* lossy) { return UnicodeToAnsi(Utf8ToUnicode(utf8), lossy); }

// Each byte becomes the code unit of equal value, so a byte above 0x7F reads as Latin-1 rather
// than through the Windows-1252 table.
String AsciiToUnicode(std::string_view ascii) { return String(ascii.begin(), ascii.end()); }
