/*
 * Implements the text helpers declared alongside. Each one reads a view and builds a new String,
 * except ReplaceAllStrInPlace, which edits its argument. Several are layered on others.
 * QuoteString wraps DoubleQuoteChars, and both rest on ReplaceAllStr. The blank and backslash
 * forms pass one fixed character to a general helper. PadAnsiCharRight converts to UTF-16, pads
 * with PadCharRight and converts back through the codec.
 */
#include "core/strings/TextEdit.h"

#include "core/text/codec.h"

int32_t LastPosOfCharExt(char16_t ch, StringView text, char16_t stopCh, bool useStop) {
  // i runs one past the index being tested, so returning i gives the 1-based position directly:
  // for '.' in "a.b.c" the first hit is at index 3 and the answer is 4.
  for (size_t i = text.size(); i > 0; --i) {
    if (text[i - 1] == ch) return static_cast<int32_t>(i);
    if (useStop && text[i - 1] == stopCh) return 0;
  }
  return 0;
}

int32_t LastPosOfChar(char16_t ch, StringView text) { return LastPosOfCharExt(ch, text, 0, false); }

// When n is 0 or negative the loop does not run and values is never read.
int32_t LastIdxNotChar(const char16_t* values, int32_t n, char16_t ch) {
  for (int32_t i = n - 1; i >= 0; --i)
    if (values[i] != ch) return i;
  return -1;
}

String ReplaceChar(StringView text, char16_t ch, char16_t newCh) {
  String out(text);
  for (char16_t& c : out)
    if (c == ch) c = newCh;
  return out;
}

String ReplaceFirstStr(StringView text, StringView oldStr, StringView newStr) {
  String out(text);
  if (oldStr.empty() || oldStr == newStr) return out;
  const size_t at = out.find(oldStr);
  if (at != String::npos) out.replace(at, oldStr.size(), newStr);
  return out;
}

String ReplaceAllStr(StringView text, StringView oldStr, StringView newStr) {
  if (oldStr.empty() || oldStr == newStr) return String(text);
  String out;
  size_t i = 0;
  while (i < text.size()) {
    // substr clamps at the end of the text, so a tail shorter than oldStr never matches. Skipping
    // past a match means an inserted newStr is never rescanned: "aaa" with "aa" -> "b" gives "ba".
    if (text.substr(i, oldStr.size()) == oldStr) {
      out += newStr;
      i += oldStr.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

void ReplaceAllStrInPlace(String& text, StringView oldStr, StringView newStr) {
  if (oldStr.empty() || oldStr == newStr) return;
  // The loop below searches from the start again after every replacement, so a newStr that
  // contains oldStr would be found again forever; delegating replaces each occurrence once
  // instead.
  if (newStr.find(oldStr) != StringView::npos) {
    text = ReplaceAllStr(text, oldStr, newStr);
    return;
  }
  // Because the search restarts at 0, a match formed by a replacement and its neighbours is
  // replaced too: "aab" with "ab" -> "b" gives "ab" and then "b".
  for (size_t at = text.find(oldStr); at != String::npos; at = text.find(oldStr)) text.replace(at, oldStr.size(), newStr);
}

String EraseChar(StringView text, char16_t ch) {
  String out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (c != ch) out += c;
  return out;
}

bool IsEnclosedBy(StringView text, char16_t first, char16_t last) {
  return text.size() >= 2 && text.front() == first && text.back() == last;
}

String EraseEnclosing(StringView text, char16_t first, char16_t last) {
  // The size check in IsEnclosedBy keeps a single character that is both first and last, such as
  // one quote, from being stripped.
  if (IsEnclosedBy(text, first, last)) return String(text.substr(1, text.size() - 2));
  return String(text);
}

String DoubleQuoteChars(StringView text, StringView quote) {
  // An empty quote would give nothing to double, so the text is answered as it is.
  if (quote.empty()) return String(text);
  String doubled(quote);
  doubled += quote;
  return ReplaceAllStr(text, quote, doubled);
}

String QuoteString(StringView text, StringView quote) {
  String out(quote);
  out += DoubleQuoteChars(text, quote);
  out += quote;
  return out;
}

String IfThenStr(bool cond, StringView a, StringView b) { return String(cond ? a : b); }

String TrimCharLeft(StringView text, char16_t ch) {
  size_t i = 0;
  while (i < text.size() && text[i] == ch) ++i;
  return String(text.substr(i));
}

String TrimCharRight(StringView text, char16_t ch) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ch) --n;
  return String(text.substr(0, n));
}

String TrimBlanksLeft(StringView text) { return TrimCharLeft(text, u' '); }
String TrimBlanksRight(StringView text) { return TrimCharRight(text, u' '); }

String Trim(StringView text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] <= u' ') ++first;
  while (last > first && text[last - 1] <= u' ') --last;
  return String(text.substr(first, last - first));
}

AnsiString TrimAnsiCharRight(AnsiStringView text, char ch) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ch) --n;
  return AnsiString(text.substr(0, n));
}

AnsiString TrimAnsiBlanksRight(AnsiStringView text) { return TrimAnsiCharRight(text, ' '); }

String PadCharRight(StringView text, int32_t len, char16_t ch, bool cut) {
  // A negative len counts as 0: with cut the text becomes empty, without it the text stays
  // unchanged.
  const size_t want = len < 0 ? 0 : static_cast<size_t>(len);
  String out(text);
  if (out.size() < want)
    out.append(want - out.size(), ch);
  else if (out.size() > want && cut)
    out.resize(want);
  return out;
}

String PadBlankRight(StringView text, int32_t len, bool cut) { return PadCharRight(text, len, u' ', cut); }

AnsiString PadAnsiCharRight(AnsiStringView text, int32_t len, char ch, bool cut) {
  // The fill character goes through the same codec as the text, so it comes back as the same byte
  // after the round trip.
  return UnicodeToAnsi(PadCharRight(AnsiToUnicode(text), len, AnsiCharToUnicode(static_cast<unsigned char>(ch)), cut));
}

AnsiString PadAnsiStrRight(AnsiStringView text, int32_t len, uint8_t fillByte, bool cut) {
  // Works on the bytes directly with no conversion, so fillByte is written as given.
  const size_t want = len < 0 ? 0 : static_cast<size_t>(len);
  AnsiString out(text);
  if (out.size() < want)
    out.append(want - out.size(), static_cast<char>(fillByte));
  else if (out.size() > want && cut)
    out.resize(want);
  return out;
}

AnsiString PadAnsiBlankRight(AnsiStringView text, int32_t len, bool cut) {
  return PadAnsiStrRight(text, len, ' ', cut);
}

String EraseLeadingZeros(StringView text, char16_t decSep) {
  String out(text);
  size_t start = 0;
  if (!out.empty() && (out[0] == u'+' || out[0] == u'-')) start = 1;
  size_t end = start;
  while (end + 1 < out.size() && out[end] == u'0' && out[end + 1] != decSep) ++end;
  out.erase(start, end - start);
  return out;
}

String AddCharIfMissing(StringView text, char16_t ch) {
  String out(text);
  // The empty text has no last character to compare, so it takes the branch that appends.
  if (out.empty() || out.back() != ch) out += ch;
  return out;
}

String AddBackSlash(StringView text) { return AddCharIfMissing(text, u'\\'); }
