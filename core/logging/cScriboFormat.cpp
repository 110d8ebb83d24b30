/*
 * Implements the format language. The constructor removes enclosing apostrophes and parses the
 * text into pieces: literals are gathered between the "%" pieces, and each argument block is read
 * into FFormat, FIntValue and FMaxLen. FormatLine stores the event's values on the list and then
 * asks each piece for its text in order. A piece reads those values through RawText, and Text fits
 * the result to the piece's maximum length, so the list's fields hold valid values only during one
 * FormatLine call.
 */
#include "core/logging/cScriboFormat.h"

#include "core/base/Exception.h"
#include "core/base/FormatDateTime.h"
#include "core/strings/Conversions.h"
#include "core/strings/Literal.h"
#include "core/strings/TextEdit.h"

namespace {

constexpr char16_t kDefaultDatePattern[] = u"yyyy.mm.dd hh:mm:ss:zzz";

// A maximum length: a number greater than 0, else none.
int32_t MaxLenOf(const String& text) {
  int32_t value = 0;
  // e.g. "10" gives 10, while "0", "-3", "" or "abc" give -1, which means no maximum.
  if (TryStrToInt(text, value) && value > 0) return value;
  return -1;
}

}  // namespace

String ScriboFitToLength(const String& text, int32_t len) {
  if (len <= 0) return text;
  const size_t n = static_cast<size_t>(len);
  // Padding: text "ab" with len 5 gives "ab" plus three blanks.
  if (text.size() <= n) return text + String(n - text.size(), u' ');
  String cut = text.substr(0, n);
  // When the cut ends on a high surrogate, that unit becomes a blank, so the result keeps exactly
  // len units and never holds half a pair.
  if (cut.back() >= 0xD800 && cut.back() <= 0xDBFF) cut.back() = u' ';
  return cut;
}

String cScriboFormat::Text(const cScriboFormatList& Line) const {
  String raw = RawText(Line);
  return FMaxLen > 0 ? ScriboFitToLength(raw, FMaxLen) : raw;
}

String cScriboFormat::RawText(const cScriboFormatList&) const { return FFormat; }

String cScriboDateFormat::RawText(const cScriboFormatList& Line) const {
  // An empty first argument (plain %d or %d{}) uses the default pattern.
  return FormatDateTime(FFormat.empty() ? StringView(kDefaultDatePattern) : StringView(FFormat), Line.FTime);
}

String cScriboCatFormat::RawText(const cScriboFormatList& Line) const {
  // A zero, negative or non-numeric argument keeps the whole category.
  if (FIntValue <= 0) return Line.FCategory;
  String out;
  int32_t parts = 0;
  size_t pos = 0;
  const String& cat = Line.FCategory;
  // With N = 2, "qel.install.setup" gives "qel.install"; a category with fewer parts than N comes
  // back whole, and an empty one stays empty.
  while (parts < FIntValue) {
    size_t dot = cat.find(u'.', pos);
    String part = cat.substr(pos, dot == String::npos ? String::npos : dot - pos);
    if (parts > 0) out += u'.';
    out += part;
    ++parts;
    if (dot == String::npos) break;
    pos = dot + 1;
  }
  return out;
}

String cScriboLevelFormat::RawText(const cScriboFormatList& Line) const { return ScriboLevelToName(Line.FLevel); }

String cScriboMsgFormat::RawText(const cScriboFormatList& Line) const { return Line.FMsgLine; }

cScriboFormatList::cScriboFormatList(StringView FormatText) : FFormatText(FormatText) {
  // FFormatText keeps the text as given, apostrophes included; only the parsed copy loses them.
  Parse(EraseEnclosing(FormatText, u'\'', u'\''));
}

void cScriboFormatList::AddLiteral(String& literal) {
  if (literal.empty()) return;
  String text = literal;
  if (IsEnclosedBy(text, u'\'', u'\'')) {
    // A quoted literal is decoded from the literal text form; one that does
    // not decode stays as written.
    try {
      text = LiteralToString(EraseEnclosing(text, u'\'', u'\''));
    } catch (const Exception&) {
    }
  }
  Add(new cScriboFormat(text));
  // Cleared so the caller can gather the next literal in the same string.
  literal.clear();
}

void cScriboFormatList::Parse(StringView f) {
  String literal;
  size_t pos = 0;
  while (pos < f.size()) {
    char16_t c = f[pos++];
    if (c != u'%') {
      literal += c;
      continue;
    }
    if (pos >= f.size()) break;  // a "%" at the end is dropped
    char16_t kind = f[pos++];
    cScriboFormat* piece = nullptr;
    switch (kind) {
      case u'd': piece = new cScriboDateFormat(u""); break;
      case u'c': piece = new cScriboCatFormat(u""); break;
      case u'l': piece = new cScriboLevelFormat(u""); break;
      case u'm': piece = new cScriboMsgFormat(u""); break;
      default:
        literal += kind;  // "%%" gives "%", "%x" gives "x"
        continue;
    }
    // The literal gathered so far is added before the piece, so the order of the line follows the
    // format text.
    AddLiteral(literal);
    if (pos < f.size() && f[pos] == u'{') {
      ++pos;
      // First argument.
      String arg;
      while (pos < f.size() && f[pos] != u',' && f[pos] != u'}') arg += f[pos++];
      piece->FFormat = arg;
      int32_t number = 0;
      // e.g. "{2}" sets FIntValue to 2, while "{hh:nn}" leaves it 0 and keeps the pattern in
      // FFormat.
      piece->FIntValue = TryStrToInt(arg, number) ? number : 0;
      bool first_max = true;
      while (pos < f.size() && f[pos] == u',') {
        ++pos;
        String max;
        while (pos < f.size() && f[pos] != u',' && f[pos] != u'}') max += f[pos++];
        // The first maximum always applies, even when empty (giving -1), but later empty ones are
        // skipped: "{,10,}" keeps 10 and "{,10,5}" gives 5.
        if (first_max || !max.empty()) piece->FMaxLen = MaxLenOf(max);
        first_max = false;
      }
      // A block without a closing brace simply ends at the end of the text.
      if (pos < f.size() && f[pos] == u'}') ++pos;
    }
    Add(piece);
  }
  // Adds the trailing literal, such as "|" after %m{,10}.
  AddLiteral(literal);
}

String cScriboFormatList::FormatLine(TDateTime Time, TScriboLevel Level, const String& MsgLine,
                                     const String& Category) {
  FTime = Time;
  FLevel = Level;
  FMsgLine = MsgLine;
  FCategory = Category;
  String line;
  for (int32_t i = 0; i < Count(); ++i) line += Piece(i)->Text(*this);
  return line;
}
