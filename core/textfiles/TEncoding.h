// Text encodings: bytes to UTF-16 text and back, with the byte-order mark
// ("preamble") of each encoding.
//
// The standard encodings are process-wide objects that are never freed:
//   ANSI()              Windows-1252, no preamble (class TMBCSEncoding);
//                       byte-transparent, characters outside it become "?"
//   UTF8()              UTF-8, preamble EF BB BF (TUTF8Encoding); invalid
//                       bytes decode to U+FFFD
//   Unicode()           UTF-16LE, preamble FF FE (TUnicodeEncoding)
//   BigEndianUnicode()  UTF-16BE, preamble FE FF (TBigEndianUnicodeEncoding)
// An odd last byte of UTF-16 data is ignored. Other encodings (subclasses)
// are owned by whoever holds them and copied with Clone.
#pragma once

#include <cstdint>
#include <string>

#include "core/text/text.h"

class TEncoding {
 public:
  virtual ~TEncoding() = default;

  virtual const char* ClassName() const = 0;
  // The byte-order mark written before the text ("" when the encoding has none).
  virtual std::string GetPreamble() const = 0;
  virtual String GetString(const uint8_t* bytes, size_t count) const = 0;
  virtual std::string GetBytes(StringView text) const = 0;
  virtual TEncoding* Clone() const = 0;
  // One of the process-wide standard encodings.
  virtual bool IsStandard() const { return false; }

  String GetString(const std::string& bytes) const {
    return GetString(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  static const TEncoding* ANSI();
  static const TEncoding* UTF8();
  static const TEncoding* Unicode();
  static const TEncoding* BigEndianUnicode();
  // The 8-bit encoding of the system (= ANSI()).
  static const TEncoding* Default() { return ANSI(); }

  // The standard encoding whose preamble the bytes begin with (UTF-8,
  // UTF-16LE, UTF-16BE), else nullptr; preambleLength receives its length.
  static const TEncoding* DetectByPreamble(const uint8_t* bytes, size_t count, size_t* preambleLength);
};
