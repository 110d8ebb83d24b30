// The token rules of script values.
//
// A value that holds several parts ("7,5,3,32,95,") is read left to right
// from a position that starts at its first character:
//
// - A token is the text up to the next "," (or the end); the position then
//   moves behind that ",". Tokens are not trimmed.
// - A number token is converted by GetTokenInt: decimal or "$" hexadecimal,
//   optional sign, leading blanks allowed; empty or invalid text reads as 0,
//   so "1 ,2" reads 0 and 2.
// - A quotable token that begins with ";" runs to the closing ";" and may
//   hold ","; ";;" inside stands for one ";"; characters after the closing
//   ";" up to the next "," still belong to it (";a,b;" is "a,b", ";a;;b;" is
//   "a;b"). Elsewhere ";" is an ordinary character.
// - Tokens past the end read as empty text and 0.
//
// Positions count UTF-16 code units from 1.
#pragma once

#include <cstdint>

#include "core/text/text.h"

class cPatchTokenReader {
 public:
  explicit cPatchTokenReader(String value) : FValue(std::move(value)) {}

  String text();
  int32_t number();
  String quotable();

  // Whether text is left behind the last token read (something after the
  // last "," consumed).
  bool hasLeftover() const { return FPos <= static_cast<int64_t>(FValue.size()); }

  const String& value() const { return FValue; }
  int32_t position() const { return FPos; }

 private:
  String FValue;
  int32_t FPos = 1;
};
