/*
 * Reads UTF-16 text character by character from an owned buffer of UTF-16LE bytes, with FPos as
 * the byte offset. Every Assign method ends in AssignUniCodeBuffer, which replaces the buffer and
 * resets the position. The reading methods rest on ReadChar and UnreadChar, the only code that
 * moves FPos, and UnreadChar reports each step back to subclasses through CharUnread.
 */
#include "core/textfiles/cParser.h"

#include "core/text/case_map.h"
#include "core/textfiles/TEncoding.h"
#include "core/textfiles/cUniCodeDeEncoder.h"

namespace {
constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';
}  // namespace

cParser::cParser() : FTextSeps(MakeCharSet({u'"', u'\''})), FStream(std::make_unique<TMemoryStream>()) {}

void cParser::AssignUniCodeString(StringView s) {
  // The Unicode encoding writes UTF-16LE, the byte order that ReadChar assembles.
  const std::string bytes = TEncoding::Unicode()->GetBytes(s);
  AssignUniCodeBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void cParser::AssignUniCodeStream(TStream& Stream) {
  const int64_t pos = Stream.Position();
  const std::string bytes = cUniCodeDeEncoder::readRest(Stream);
  // The stream is read to its end; restoring its position leaves the caller's stream where it was.
  Stream.SetPosition(pos);
  AssignUniCodeBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void cParser::AssignUniCodeBuffer(const void* buf, int64_t bufLen) {
  FStream = std::make_unique<TMemoryStream>();
  if (bufLen > 0) FStream->WriteBuffer(buf, bufLen);
  Reset();
}

void cParser::AssignFile(const String& FileName) { AssignUniCodeString(cUniCodeDeEncoder::loadStringFromFile(FileName)); }

void cParser::SwapUniCodeStream(std::unique_ptr<TMemoryStream>& Stream) {
  std::swap(FStream, Stream);
  if (FStream) {
    Reset();
  } else {
    FStream = std::make_unique<TMemoryStream>();  // the parser never holds no buffer
    Reset();
  }
}

bool cParser::IsEof() const { return FPos + 2 > FStream->Size(); }

bool cParser::ReadChar(char16_t& ch) {
  if (IsEof()) return false;
  const uint8_t* p = FStream->Memory() + FPos;
  ch = static_cast<char16_t>(p[0] | p[1] << 8);
  FPos += 2;
  return true;
}

void cParser::UnreadChar() {
  if (FPos < 2) return;
  FPos -= 2;
  const uint8_t* p = FStream->Memory() + FPos;
  CharUnread(static_cast<char16_t>(p[0] | p[1] << 8));
}

String cParser::ReadUntilChar(char16_t EndChar) { return ReadUntilChars(MakeCharSet({EndChar})); }

void cParser::ReadQuoted(char16_t quote, String& result) {
  char16_t ch = 0;
  while (ReadChar(ch)) {
    bool closing = ch == quote;
    if (!closing && FCrLfBreakTestSep && ch == kCr) {
      if (IsNextCharEqualTo(kLf, false)) {
        UnreadChar();  // the CR LF ends the quoted part and then the token
        return;
      }
      closing = true;  // a lone CR is taken like a closing separator
    }
    result += ch;
    if (!closing) continue;
    char16_t next = 0;
    if (!ReadChar(next)) return;
    // Example: the field "a""b" stays "a""b" in the result, or becomes "a"b" with EatTextSeps,
    // which keeps the first separator of the pair.
    if (next == quote) {  // a doubled separator: quoted reading goes on
      if (!FEatTextSeps) result += next;
      continue;
    }
    // The character after the closing separator is put back so that ReadUntilChars sees it, for
    // example as an end character.
    UnreadChar();
    return;
  }
}

String cParser::ReadUntilChars(const TPARSERCHARSET& EndChars) {
  String result;
  FHasEndChar = false;
  char16_t ch = 0;
  while (ReadChar(ch)) {
    // The end character is consumed but not added to the result.
    if (InCharSet(EndChars, ch)) {
      FEndChar = ch;
      FHasEndChar = true;
      break;
    }
    if (!FUseChar) continue;
    result += ch;
    // Example with SepChar ";", CR as the only end character and CrLfBreakTestSep off: 1;"a CR LF
    // b";2 CR gives 1;"a CR LF b";2, because the quote after "1;" starts ReadQuoted. With UseChar
    // off the result stays empty, so quoting never starts.
    if (InCharSet(FTextSeps, ch) && FSepChar != u' ' && result.size() >= 2 && result[result.size() - 2] == FSepChar)
      ReadQuoted(ch, result);
  }
  return result;
}

String cParser::ReadUntilCrLf() {
  String line = ReadUntilChar(kCr);
  // Only an LF directly after the CR is consumed; without one, the next character stays in place.
  IsNextCharEqualTo(kLf, true);
  return line;
}

String cParser::ReadUntilString(StringView EndString, char16_t EndChar) {
  // Both sides are lower-cased with the simple per-unit mapping, so "END" matches "end".
  const String wanted = LowerCase(EndString);
  String part;
  do {
    part = ReadUntilChar(EndChar);
  } while (LowerCase(part) != wanted && !IsEof());
  return part;
}

bool cParser::IsNextCharEqualTo(char16_t ch, bool doEat) {
  char16_t next = 0;
  if (!ReadChar(next)) return false;
  // On a match without doEat, or on a mismatch, the character is put back, so the call is a pure
  // look-ahead.
  if (next == ch && doEat) return true;
  UnreadChar();
  return next == ch;
}

void cParser::Skip() {
  char16_t ch = 0;
  ReadChar(ch);
}

void cParser::EatChars(const TPARSERCHARSET& set) {
  char16_t ch = 0;
  while (ReadChar(ch)) {
    if (!InCharSet(set, ch)) {
      UnreadChar();
      return;
    }
  }
}

void cParser::EatChars(char16_t ch) { EatChars(MakeCharSet({ch})); }

void cParser::SetTextSeperators(char16_t ch, bool eatTextSeps) { SetTextSeperators(MakeCharSet({ch}), eatTextSeps); }

void cParser::SetTextSeperators(const TPARSERCHARSET& seps, bool eatTextSeps) {
  FTextSeps = seps;
  FEatTextSeps = eatTextSeps;
}
