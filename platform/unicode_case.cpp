#include "platform/unicode_case.h"

#include <locale.h>
#include <wctype.h>

namespace platform {

namespace {

// The C.UTF-8 locale, made once; nullptr when the C library has none, in
// which case only ASCII and Latin-1 are mapped (by arithmetic below).
locale_t Utf8Locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

char16_t Latin1Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  return c;
}

char16_t Latin1Lower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  return c;
}

// A mapping that leaves the BMP would change the UTF-16 length: refuse it.
char16_t Checked(char16_t original, wint_t mapped) {
  if (mapped > 0xFFFF || IsSurrogate(static_cast<char16_t>(mapped))) return original;
  return static_cast<char16_t>(mapped);
}

}  // namespace

char16_t SimpleUpperCase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? c - 32 : c;
  if (IsSurrogate(c)) return c;
  locale_t loc = Utf8Locale();
  if (loc == static_cast<locale_t>(0)) return Latin1Upper(c);
  return Checked(c, towupper_l(c, loc));
}

char16_t SimpleLowerCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? c + 32 : c;
  if (IsSurrogate(c)) return c;
  locale_t loc = Utf8Locale();
  if (loc == static_cast<locale_t>(0)) return Latin1Lower(c);
  return Checked(c, towlower_l(c, loc));
}

}  // namespace platform
