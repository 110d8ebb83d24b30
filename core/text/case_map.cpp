/*
 * Maps case for UTF-16 text one code unit at a time through the platform's simple mapping, and for
 * Windows-1252 bytes through the two 256-entry tables; the string versions copy the input and map
 * the copy.
 */
#include "core/text/case_map.h"

#include "platform/unicode_case.h"

char16_t UpCaseChar(char16_t c) { return platform::SimpleUpperCase(c); }
char16_t LowCaseChar(char16_t c) { return platform::SimpleLowerCase(c); }

String UpperCase(StringView text) {
  String out(text);
  for (char16_t& c : out) c = platform::SimpleUpperCase(c);
  return out;
}

String LowerCase(StringView text) {
  String out(text);
  for (char16_t& c : out) c = platform::SimpleLowerCase(c);
  return out;
}

void AnsiUpperCaseInPlace(char* bytes, size_t count) {
  // The byte goes through unsigned char so that bytes 0x80 to 0xFF index entries 128 to 255,
  // rather than a negative position where char is signed.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(kAnsiUpper[static_cast<unsigned char>(bytes[i])]);
}

void AnsiLowerCaseInPlace(char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(kAnsiLower[static_cast<unsigned char>(bytes[i])]);
}

AnsiString AnsiUpperCase(AnsiStringView text) {
  AnsiString out(text);
  AnsiUpperCaseInPlace(out.data(), out.size());
  return out;
}

AnsiString AnsiLowerCase(AnsiStringView text) {
  AnsiString out(text);
  AnsiLowerCaseInPlace(out.data(), out.size());
  return out;
}
