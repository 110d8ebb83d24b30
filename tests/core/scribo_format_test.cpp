// The line format language and the line-break modes of the writers.
#include <gtest/gtest.h>

#include "core/base/DateUtils.h"
#include "core/logging/cScriboFileWriter.h"
#include "core/logging/cScriboFormat.h"
#include "support/scribo_probe.h"

using qeltest::RecordingWriter;
using qeltest::U16;
using qeltest::U8;

namespace {

// One fixed moment, used as the time of every event, so each expected line can spell its date out
// in full.
TDateTime Morning() {
  TDateTimeParts p;
  p.year = 2024;
  p.month = 3;
  p.day = 1;
  p.hour = 8;
  p.minute = 15;
  p.second = 2;
  p.millisecond = 120;
  return EncodeDateTime(p);
}

// Parses the format once and formats a single event at the fixed time, converting the UTF-8
// arguments and result.
std::string Line(const std::string& format, const std::string& msg = "Start", TScriboLevel level = ScxLInfo,
                 const std::string& category = "qel.install.menu") {
  cScriboFormatList list(U16(format));
  return U8(list.FormatLine(Morning(), level, U16(msg), U16(category)));
}

}  // namespace

// %c{n} keeps the first n dot-separated parts of the category; 0, a non-number or more parts than
// exist give the whole category. After a field, {,n} pads with spaces or cuts to n UTF-16 units.
// In the surrogate row the last character takes two units, so a cut at three stops before it and a
// space pads the width.
TEST(ScriboFormat, Table) {
  struct Row {
    const char* format;
    const char* msg;
    const char* expected;
  };
  const Row rows[] = {
      {"%d{hh:nn} %l: %m", "Start", "08:15 info: Start"},
      {"%d", "Start", "2024.03.01 08:15:02:120"},             // default pattern
      {"%d{}", "Start", "2024.03.01 08:15:02:120"},           // empty pattern: the default
      {"%d{dd.mm.yyyy}|%d{hh:mm:ss}", "Start", "01.03.2024|08:15:02"},
      {"%d{,25}|", "Start", "2024.03.01 08:15:02:120  |"},
      {"%c{2}", "Start", "qel.install"},
      {"%c{1}", "Start", "qel"},
      {"%c{0}", "Start", "qel.install.menu"},
      {"%c{x}", "Start", "qel.install.menu"},
      {"%c{9}", "Start", "qel.install.menu"},
      {"%c", "Start", "qel.install.menu"},
      {"%m{,10}|", "Start", "Start     |"},
      {"%m{,10}|", "A long message", "A long mes|"},
      {"%m{,x}|", "Start", "Start|"},                          // not a number: no maximum
      {"%m{a,,5}|", "Start", "Start|"},                        // an empty first maximum is none ...
      {"%m{a,8,}|", "Start", "Start   |"},                     // ... a later empty one is ignored
      {"%m{,4,2}|", "Start", "St|"},                           // a later one replaces it
      {"%l{,3}", "Start", "inf"},
      {"100%%", "Start", "100%"},
      {"%x%", "Start", "x"},                                   // unknown letter stays, last "%" dropped
      {"'%l: %m'", "Start", "info: Start"},                    // enclosing apostrophes removed
      {"%c'#9'%m", "Start", "qel.install.menu\tStart"},        // quoted literal decoded
      {"%c' - '%m", "Start", "qel.install.menu - Start"},
      {"%c'#'%m", "Start", "qel.install.menu'#'Start"},        // undecodable literal stays
      {"[%m{,3}]", "ab\xF0\x9F\x98\x80", "[ab ]"},             // no half surrogate pair
      {"%m{,3", "Start", "Sta"},                               // an unclosed block ends with the text
      {"", "Start", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(Line(r.format, r.msg), r.expected) << "format " << r.format;
}

// Without a format a file writer writes the date, the bracketed category, then level and message
// joined by the " - " separator.
TEST(ScriboFormat, DefaultFileLine) {
  cScriboFileWriter writer(u"F1");
  EXPECT_EQ(U8(writer.FormatLine(Morning(), ScxLInfo, u"Start", u"qel.install.menu")),
            "2024.03.01 08:15:02:120 [qel.install.menu] - info - Start");
  EXPECT_EQ(U8(writer.FormatLine(Morning(), ScxLWarn, u"Vorsicht", u"qel")),
            "2024.03.01 08:15:02:120 [qel] - warn - Vorsicht");
  // With a format the separator is not used.
  writer.SetFormatString(u"%l|%m");
  EXPECT_EQ(U8(writer.FormatLine(Morning(), ScxLWarn, u"x", u"qel")), "warn|x");
  // An empty format string brings back the default layout, and tusFormatString reports it as
  // empty.
  writer.SetFormatString(u"");
  EXPECT_EQ(writer.tusFormatString(), u"");
  EXPECT_EQ(U8(writer.FormatLine(Morning(), ScxLError, u"x", u"qel")), "2024.03.01 08:15:02:120 [qel] - error - x");
}

// Break splits on CR LF, LF and a lone CR, giving each piece its own head, and writes nothing for
// an empty message. Replace encodes only CR LF as "#$0D#$0A" and leaves a lone LF. None writes the
// text unchanged.
TEST(ScriboFormat, LineBreakModes) {
  struct Row {
    TScriboLnBreak mode;
    const char16_t* msg;
    std::vector<String> lines;
  };
  const String head = u"2024.03.01 08:15:02:120 [qel] - info - ";
  const Row rows[] = {
      {ScxLBNone, u"a\r\nb\nc", {head + u"a\r\nb\nc"}},
      {ScxLBBreak, u"a\r\nb\nc\rd", {head + u"a", head + u"b", head + u"c", head + u"d"}},
      {ScxLBReplace, u"a\r\nb\nc", {head + u"a#$0D#$0Ab\nc"}},
      {ScxLBNone, u"", {head}},
      {ScxLBBreak, u"", {}},  // an empty message gives no line at all
      {ScxLBReplace, u"", {head}},
  };
  for (const Row& r : rows) {
    // A fresh writer for each row, so its sink holds only that row's lines.
    RecordingWriter writer(u"REC");
    writer.SetLineBreak(r.mode);
    cScriboParameter event(ScxLInfo, u"qel", r.msg);
    writer.doWrite(u"qel", event, Morning());
    std::vector<String> got;
    for (const auto& l : *writer.sink) got.push_back(l.text);
    EXPECT_EQ(got, r.lines) << "mode " << r.mode << " message " << U8(r.msg);
  }
}

TEST(ScriboFormat, EventParametersReachTheLine) {
  RecordingWriter writer(u"REC");
  writer.SetFormatString(u"%m");
  // %m carries the event's parameter suffix as well as the message.
  cScriboParameter event(ScxLInfo, u"qel", u"msg", {u"key=", 5});
  writer.doWrite(u"qel", event, Morning());
  ASSERT_EQ(writer.sink->size(), 1u);
  EXPECT_EQ((*writer.sink)[0].text, u"msg (key=5)");
}

TEST(ScriboFormat, WriterKeys) {
  RecordingWriter writer(u"REC");
  cScriboSubProperties keys;
  // The separator value is parsed like a format literal: the quoted part stays as it is and #9
  // becomes a tab. tusSeparator keeps the raw text.
  keys.Add(u"separator", u"' | '#9");
  // The linebreak value matches in any case once trailing spaces are trimmed.
  keys.Add(u"linebreak", u"Replace  ");
  writer.tusDoConfig(keys);
  EXPECT_EQ(writer.Separator(), u" | \t");
  EXPECT_EQ(writer.tusLineBreak(), ScxLBReplace);
  EXPECT_EQ(writer.tusSeparator(), u"' | '#9");

  // A second configuration changes only the keys it names.
  cScriboSubProperties other;
  other.Add(u"linebreak", u" none");  // trimmed only at the right: unchanged
  other.Add(u"FORMAT", u"%m");        // key names in any case
  writer.tusDoConfig(other);
  EXPECT_EQ(writer.tusLineBreak(), ScxLBReplace);
  EXPECT_EQ(writer.Separator(), u" | \t");  // missing separator: unchanged
  EXPECT_EQ(writer.tusFormatString(), u"%m");
}
