// A character reader over UTF-16 text: reads up to given end characters,
// taking quoted text whole.
//
// The text is held as UTF-16LE bytes; the position counts bytes, two per
// character (an odd last byte is never read). Character sets hold only the
// characters 0 to 255 (TPARSERCHARSET): end characters and text separators
// above U+00FF never match.
//
// Quoting: when a text separator (default the double quote and the
// apostrophe) is read directly after SepChar within the same result, and
// SepChar is not the blank, the text up to the same separator is taken whole,
// end characters included, quotes kept in the result; a doubled separator
// inside stands for itself (reduced to one with EatTextSeps). With
// CrLfBreakTestSep a CR LF inside quotes ends the quoted part (the line break
// then ends the token), and a lone CR is taken like a closing separator.
// As the first character of a result, or with the blank as SepChar, a text
// separator is an ordinary character. So a CSV line is read whole with
// SepChar ";" and CR as the end character, a field in quotes keeping its
// semicolons (and, without CrLfBreakTestSep, its line breaks).
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/CharSet.h"
#include "core/streams/TStream.h"
#include "core/text/text.h"

using TPARSERCHARSET = TCharSet;

class cParser {
 public:
  cParser();
  virtual ~cParser() = default;
  cParser(const cParser&) = delete;
  cParser& operator=(const cParser&) = delete;

  // Each assignment replaces the text and resets the position.
  void AssignUniCodeString(StringView s);
  // The rest of the stream (UTF-16LE bytes); its position is restored.
  void AssignUniCodeStream(TStream& Stream);
  // bufLen bytes of UTF-16LE text.
  void AssignUniCodeBuffer(const void* buf, int64_t bufLen);
  // The file decoded (byte-order mark, else Windows-1252).
  void AssignFile(const String& FileName);
  // Exchanges the parser's buffer with Stream; resets when the new buffer is
  // not null.
  void SwapUniCodeStream(std::unique_ptr<TMemoryStream>& Stream);

  void Reset() { FPos = 0; }
  bool IsEof() const;
  // The byte position (two per character).
  int64_t Position() const { return FPos; }

  String ReadUntilChar(char16_t EndChar);
  String ReadUntilChars(const TPARSERCHARSET& EndChars);
  // ReadUntilChar(CR), then a directly following LF is consumed.
  String ReadUntilCrLf();
  // Reads up to EndChar again and again until the part read equals
  // EndString without regard to case, or the text ends; answers the last part.
  String ReadUntilString(StringView EndString, char16_t EndChar);
  // False at the end; otherwise whether the next character is ch. It stays
  // consumed only when it is ch and doEat is set.
  virtual bool IsNextCharEqualTo(char16_t ch, bool doEat);
  // HasEndChar is set and ch is the end character last met.
  bool IsEndChar(char16_t ch) const { return FHasEndChar && FEndChar == ch; }
  void Skip();
  // Skips the characters of the set (or ch); the first other one is unread.
  void EatChars(const TPARSERCHARSET& set);
  void EatChars(char16_t ch);
  void SetTextSeperators(char16_t ch, bool eatTextSeps);
  void SetTextSeperators(const TPARSERCHARSET& seps, bool eatTextSeps);

  char16_t SepChar() const { return FSepChar; }
  void SetSepChar(char16_t c) { FSepChar = c; }
  bool HasEndChar() const { return FHasEndChar; }
  char16_t EndChar() const { return FEndChar; }
  bool UseChar() const { return FUseChar; }
  // With UseChar off, characters are read but not put into the result.
  void SetUseChar(bool v) { FUseChar = v; }
  bool CrLfBreakTestSep() const { return FCrLfBreakTestSep; }
  void SetCrLfBreakTestSep(bool v) { FCrLfBreakTestSep = v; }

 protected:
  // False at the end; else the next character, the position moving 2 bytes.
  virtual bool ReadChar(char16_t& ch);
  virtual void CharUnread(char16_t) {}
  // One character back (not before the start), then CharUnread with it.
  virtual void UnreadChar();

 private:
  void ReadQuoted(char16_t quote, String& result);

  char16_t FSepChar = u' ';
  TPARSERCHARSET FTextSeps;
  bool FEatTextSeps = false;
  std::unique_ptr<TMemoryStream> FStream;
  int64_t FPos = 0;
  char16_t FEndChar = 0;
  bool FHasEndChar = false;
  bool FUseChar = true;
  bool FCrLfBreakTestSep = false;
};
