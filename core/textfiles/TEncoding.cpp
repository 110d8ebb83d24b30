/*
 * Provides the four standard encodings as function-local static objects behind TEncoding's static
 * accessors. Each turns bytes into UTF-16 and back, through core/text/codec.h or, for UTF-16, by
 * byte pairs. IsStandard compares an object's own address with the accessor's object, so a Clone,
 * being a new heap object, never counts as standard.
 */
#include "core/textfiles/TEncoding.h"

#include <cstring>

#include "core/text/codec.h"

namespace {

class AnsiEncoding : public TEncoding {
 public:
  const char* ClassName() const override { return "TMBCSEncoding"; }
  std::string GetPreamble() const override { return std::string(); }
  String GetString(const uint8_t* bytes, size_t count) const override {
    return AnsiToUnicode(AnsiStringView(reinterpret_cast<const char*>(bytes), count));
  }
  // No lossy flag is passed, so characters replaced by "?" go unreported here.
  std::string GetBytes(StringView text) const override { return UnicodeToAnsi(text); }
  TEncoding* Clone() const override { return new AnsiEncoding(); }
  bool IsStandard() const override { return this == ANSI(); }
};

class Utf8Encoding : public TEncoding {
 public:
  const char* ClassName() const override { return "TUTF8Encoding"; }
  std::string GetPreamble() const override { return "\xEF\xBB\xBF"; }
  String GetString(const uint8_t* bytes, size_t count) const override {
    return Utf8ToUnicode(std::string_view(reinterpret_cast<const char*>(bytes), count));
  }
  std::string GetBytes(StringView text) const override { return UnicodeToUtf8(text); }
  TEncoding* Clone() const override { return new Utf8Encoding(); }
  bool IsStandard() const override { return this == UTF8(); }
};

class Utf16Encoding : public TEncoding {
 public:
  explicit Utf16Encoding(bool bigEndian) : FBigEndian(bigEndian) {}
  const char* ClassName() const override { return FBigEndian ? "TBigEndianUnicodeEncoding" : "TUnicodeEncoding"; }
  std::string GetPreamble() const override { return FBigEndian ? "\xFE\xFF" : "\xFF\xFE"; }
  String GetString(const uint8_t* bytes, size_t count) const override {
    // The division drops an odd last byte: 5 bytes give 2 units.
    String s(count / 2, u'\0');
    for (size_t i = 0; i < s.size(); ++i) {
      const uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
      // Example: little-endian bytes 41 00 and big-endian bytes 00 41 both give U+0041.
      s[i] = FBigEndian ? static_cast<char16_t>(a << 8 | b) : static_cast<char16_t>(b << 8 | a);
    }
    return s;
  }
  std::string GetBytes(StringView text) const override {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
      // Each unit is split into low and high byte and written in the encoding's order; U+00E9
      // becomes E9 00 little-endian and 00 E9 big-endian.
      const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
      out += FBigEndian ? hi : lo;
      out += FBigEndian ? lo : hi;
    }
    return out;
  }
  TEncoding* Clone() const override { return new Utf16Encoding(FBigEndian); }
  bool IsStandard() const override { return this == (FBigEndian ? BigEndianUnicode() : Unicode()); }

 private:
  bool FBigEndian;
};

}  // namespace

const TEncoding* TEncoding::ANSI() {
  // A function-local static is built on the first call, thread-safe since C++11, and lives to the
  // end of the process, so the pointer handed out stays valid.
  static const AnsiEncoding e;
  return &e;
}

const TEncoding* TEncoding::UTF8() {
  static const Utf8Encoding e;
  return &e;
}

const TEncoding* TEncoding::Unicode() {
  static const Utf16Encoding e(false);
  return &e;
}

const TEncoding* TEncoding::BigEndianUnicode() {
  static const Utf16Encoding e(true);
  return &e;
}

const TEncoding* TEncoding::DetectByPreamble(const uint8_t* bytes, size_t count, size_t* preambleLength) {
  // ANSI is left out because its empty preamble would match any data; UTF-8 is tried before the
  // two UTF-16 marks.
  for (const TEncoding* e : {UTF8(), Unicode(), BigEndianUnicode()}) {
    const std::string p = e->GetPreamble();
    if (count >= p.size() && std::memcmp(bytes, p.data(), p.size()) == 0) {
      *preambleLength = p.size();
      return e;
    }
  }
  *preambleLength = 0;
  return nullptr;
}
