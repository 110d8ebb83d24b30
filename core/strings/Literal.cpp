/*
 * Decodes and encodes the literal text form. Decode reads the text once, switching between a
 * quoted state and a state that collects a "#" code. AppendCode turns each finished code into one
 * or two UTF-16 units. LiteralToString and LiteralToBuffer wrap Decode, and StringToLiteral
 * encodes in the other direction, keeping track of whether an apostrophe part is open.
 */
#include "core/strings/Literal.h"

#include "core/base/Exception.h"
#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"
#include "core/text/codec.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHexLetter(char16_t c) { return (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

void AppendCode(String& out, const String& code) {
  int32_t value = 0;
  // TryStrToInt reads both the decimal and the "$" form. A lone "#" leaves the code empty and
  // fails here, and "$FFFFFFFF" parses as -1, which is then rejected as below 0.
  if (!TryStrToInt(code, value)) throw EConvertError(u"'" + code + u"' is not a valid integer value");
  if (value < 0) throw ERangeError(u"Range check error");
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    throw EArgumentOutOfRangeException(u"Argument out of range");
  if (value < 0x10000) {
    out += static_cast<char16_t>(value);
  } else {
    // For 0x1F600 the remainder 0xF600 splits into high 0xD83D and low 0xDE00.
    value -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (value >> 10));
    out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
  }
}

String Decode(StringView text) {
  String out;
  bool inQuote = false;
  bool collecting = false;
  String code;
  // endCode runs at every apostrophe, "#", "+" and at the end, so adjacent codes such as #13#10
  // each close on their own.
  auto endCode = [&] {
    if (collecting) AppendCode(out, code);
    collecting = false;
    code.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (inQuote) {
      if (c != u'\'') {
        out += c;
      } else if (i + 1 < text.size() && text[i + 1] == u'\'') {
        out += u'\'';
        ++i;
      } else {
        inQuote = false;
      }
      continue;
    }
    if (c == u'\'') {
      endCode();
      inQuote = true;
    } else if (c == u'#') {
      endCode();
      collecting = true;
    } else if (c == u'+') {
      endCode();
    } else if (collecting && (IsDigit(c) || (c == u'$' && code.empty()) ||
                              (IsHexLetter(c) && !code.empty() && code[0] == u'$'))) {
      code += c;
      // The 21st character of a code raises the error before any parse is tried.
      if (code.size() > 20) throw ERangeError(u"Range check error");
    }
    // Anything else outside apostrophes is ignored.
  }
  endCode();
  return out;
}

}  // namespace

char16_t* LiteralToBuffer(const char16_t* text, char16_t* dst, int32_t& len) {
  const String decoded = Decode(text != nullptr ? StringView(text) : StringView());
  decoded.copy(dst, decoded.size());
  dst[decoded.size()] = u'\0';
  len = static_cast<int32_t>(decoded.size());
  return dst;
}

String LiteralToString(StringView text) {
  if (text.empty()) return String();
  String out = Decode(text);
  // For "abc" every character is ignored outside apostrophes, so the text is decoded as "'abc'"
  // and comes back as "abc".
  if (out.empty() && text != u"''") out = Decode(u"'" + String(text) + u"'");
  return out;
}

String StringToLiteral(StringView text, bool quoteResult, bool startQuoted) {
  String out;
  bool open = false;
  bool due = startQuoted;
  bool afterCode = false;
  for (char16_t c : text) {
    const bool special = c < 32 || c == u'\'';
    // A digit right after a code would otherwise be read as part of that code, so tab then "1"
    // becomes "#9#49".
    if (special || (afterCode && IsDigit(c))) {
      if (open) {
        out += u'\'';
        open = false;
      }
      out += u'#' + IntToString(c);
      due = true;
      afterCode = true;
      continue;
    }
    // due stays false until the first code when startQuoted is off: tab then "a" gives "#9'a'",
    // while "a" then tab gives "a#9".
    if (due && !open) {
      out += u'\'';
      open = true;
    }
    out += c;
    afterCode = false;
  }
  if (open) out += u'\'';
  if (quoteResult) out = QuoteString(out, u"'");
  return out;
}
