// The line format language of the log writers.
//
// A format text is read from left to right (an apostrophe at both ends is
// removed first):
//   %d  date and time      %d{pattern}  with a date-time pattern
//                          (default "yyyy.mm.dd hh:mm:ss:zzz")
//   %c  category           %c{N}  its first N dotted parts when N > 0
//   %l  level name         %m  the message line
//   %%  one "%"            %x  (any other character) just "x"; a "%" at the end is dropped
// Directly after the letter an argument block may follow: "{", the first
// argument up to "," or "}", then (after a ",") a maximum length up to "," or
// "}"; further arguments each replace the maximum length (an empty one is
// ignored). A maximum length that is a number greater than 0 pads the piece
// with blanks at the right or cuts it to that length (never inside a
// surrogate pair: the cut piece is then padded by one blank).
// Everything else is literal text; a literal part enclosed in apostrophes is
// decoded from the literal text form ('Tab:'#9 gives "Tab:" and a tab).
//
//   %d{hh:nn} %l: %m   ->  08:15 info: Start
//   [%c{2}] %m{,10}|   ->  [qel.install] Start     |
#pragma once

#include "core/base/DateUtils.h"
#include "core/lists/cList.h"
#include "core/logging/TScriboLevel.h"
#include "core/text/text.h"

class cScriboFormatList;

// One piece of a format: a literal text or one of the "%" pieces.
class cScriboFormat : public cUrLstElement {
 public:
  explicit cScriboFormat(String Format) : FFormat(std::move(Format)) {}

  // The piece's text for the line being built, padded or cut to FMaxLen.
  String Text(const cScriboFormatList& Line) const;

  String FFormat;        // literal text, or the piece's first argument
  int32_t FIntValue = 0;  // the first argument as a number (0 when none)
  int32_t FMaxLen = -1;   // -1: no maximum

 protected:
  virtual String RawText(const cScriboFormatList& Line) const;
};

class cScriboDateFormat : public cScriboFormat {
 public:
  using cScriboFormat::cScriboFormat;

 protected:
  String RawText(const cScriboFormatList& Line) const override;
};

class cScriboCatFormat : public cScriboFormat {
 public:
  using cScriboFormat::cScriboFormat;

 protected:
  String RawText(const cScriboFormatList& Line) const override;
};

class cScriboLevelFormat : public cScriboFormat {
 public:
  using cScriboFormat::cScriboFormat;

 protected:
  String RawText(const cScriboFormatList& Line) const override;
};

class cScriboMsgFormat : public cScriboFormat {
 public:
  using cScriboFormat::cScriboFormat;

 protected:
  String RawText(const cScriboFormatList& Line) const override;
};

class cScriboFormatList : public cList {
 public:
  explicit cScriboFormatList(StringView FormatText);

  const String& FormatText() const { return FFormatText; }
  cScriboFormat* Piece(int32_t Idx) const { return ItemAs<cScriboFormat>(Idx); }

  // The line for one message line of an event.
  String FormatLine(TDateTime Time, TScriboLevel Level, const String& MsgLine, const String& Category);

  // The values of the line being built, read by the pieces.
  TDateTime FTime = 0;
  TScriboLevel FLevel = ScxLInfo;
  String FCategory;
  String FMsgLine;

 private:
  void Parse(StringView text);
  void AddLiteral(String& literal);

  String FFormatText;
};

// Pads at the right with blanks to len, or cuts to len (a cut never splits a
// surrogate pair; the line is then padded by one blank).
String ScriboFitToLength(const String& text, int32_t len);
