// Levels, their names, and the text of a logging event.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/files/Win32Exceptions.h"
#include "core/logging/cScribo.h"
#include "core/logging/cScriboParameter.h"
#include "platform/win/win_error.h"
#include "support/scribo_probe.h"
#include "tests/testsupport/temp_dir.h"

using qeltest::U8;

// Each row feeds the text to ScriboNameToLevel and then checks the name and description of the
// expected level. The match is exact in case and spacing, so "Debug", " info" and "" all give
// ScxLNone, whose name and description are both "none". Only warn has a description ("warning")
// that differs from its name.
TEST(ScriboLevel, NamesBothWays) {
  struct Row {
    const char16_t* text;
    TScriboLevel level;
    const char16_t* name;
    const char16_t* description;
  };
  const Row rows[] = {
      {u"debug", ScxLDebug, u"debug", u"debug"}, {u"info", ScxLInfo, u"info", u"info"},
      {u"warn", ScxLWarn, u"warn", u"warning"},  {u"error", ScxLError, u"error", u"error"},
      {u"fatal", ScxLFatal, u"fatal", u"fatal"}, {u"Debug", ScxLNone, u"none", u"none"},
      {u" info", ScxLNone, u"none", u"none"},    {u"", ScxLNone, u"none", u"none"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ScriboNameToLevel(r.text), r.level) << U8(r.text);
    EXPECT_EQ(ScriboLevelToName(r.level), r.name);
    EXPECT_EQ(cScribo::getLogLevelAsString(r.level), r.description);
  }
  // A number outside the defined levels, here 9, gives "unknown" rather than failing.
  EXPECT_EQ(cScribo::getLogLevelAsString(9), u"unknown");
  // A threshold of none lets only none events through.
  EXPECT_FALSE(ScriboLevelPasses(ScxLFatal, ScxLNone));
  EXPECT_TRUE(ScriboLevelPasses(ScxLNone, ScxLNone));
  // ScriboLevelPasses takes the event's level first and the threshold second; an event passes a
  // threshold of its own level.
  EXPECT_TRUE(ScriboLevelPasses(ScxLWarn, ScxLWarn));
  // An info event is below a warn threshold and is held back.
  EXPECT_FALSE(ScriboLevelPasses(ScxLInfo, ScxLWarn));
}

// Parameters follow the message in parentheses, separated by ", ". A text ending in "=" joins
// directly with the next value, so "key=" and 5 give "key=5". Booleans print as TRUE, and doubles
// get five decimals with the German comma. With no parameters the message stands alone.
TEST(ScriboEvent, ParameterTexts) {
  struct Row {
    std::vector<TVarRec> params;
    const char16_t* expected;
  };
  const Row rows[] = {
      {{}, u"msg"},
      {{u"key=", 5}, u"msg (key=5)"},
      {{u"a", u"b"}, u"msg (a, b)"},
      {{u"n=", 1, u"m=", true}, u"msg (n=1, m=TRUE)"},
      {{u"", u"x="}, u"msg (, x=)"},    // "=" after an empty parameter still separates
      {{u"x=", u"", 3}, u"msg (x=, 3)"},  // an empty value does not join the next
      {{2.5}, u"msg (2,50000)"},  // German decimal separator
  };
  for (const Row& r : rows) {
    cScriboParameter event(ScxLInfo, u"qel", u"msg", r.params);
    EXPECT_EQ(event.getLogMsg(), r.expected);
  }
}

TEST(ScriboEvent, TextIsBuiltOnceAndRebuiltAfterANewMessage) {
  cScriboParameter event(ScxLInfo, u"qel", u"first", {u"key=", 1});
  // The reference is taken before SetMsg; reading getLogMsg again afterwards shows the cached text
  // is rebuilt from the new message with the kept parameters.
  const String& text = event.getLogMsg();
  EXPECT_EQ(text, u"first (key=1)");
  event.SetMsg(u"second");
  EXPECT_EQ(event.getLogMsg(), u"second (key=1)");
}

// SetWin32Error puts "Win32Error: <code> " and the system text for that code in front of the
// message. A set exception goes in front of that, as its class name, " - " and its text. An
// EWin32FileIsLocked also adds its file and its last error.
TEST(ScriboEvent, Win32ErrorAndExceptionGoInFront) {
  cScriboParameter win32(ScxLError, u"qel", u"");
  win32.SetWin32Error(5);
  const String text = win32.getLogMsg();
  EXPECT_EQ(text.rfind(u"Win32Error: 5 ", 0), 0u) << U8(text);
  EXPECT_EQ(text, u"Win32Error: 5 " + EWin32::getWin32ErrMsg(5));

  EWin32FileIsLocked locked(u"Datei kann nicht geöffnet werden", u"C:\\x.dat", 32);
  cScriboParameter both(ScxLError, u"qel", u"beim Start");
  both.SetWin32Error(32);
  both.SetException(&locked);
  const String t = both.getLogMsg();
  EXPECT_EQ(t.rfind(u"EWin32FileIsLocked - Datei kann nicht geöffnet werden Datei: C:\\x.dat Lasterror 32 Win32Error: 32 ",
                    0),
            0u)
      << U8(t);
  EXPECT_NE(t.find(u" beim Start"), String::npos);

  // A what() text of 2000 characters from a standard exception is cut to 1024 characters after its
  // type name.
  std::runtime_error runtime(std::string(2000, 'x'));
  cScriboParameter foreign(ScxLError, u"qel", u"");
  foreign.SetException(&runtime);
  const String f = foreign.getLogMsg();
  EXPECT_EQ(f, u"std::runtime_error - " + String(1024, u'x'));
}

TEST(ScriboEvent, LoggerCallsGiveTheEventsOfTheirKind) {
  qeltest::TempDir dir;
  auto root = qeltest::MakeRoot(dir.path());
  auto sink = std::make_shared<std::vector<qeltest::RecordingWriter::Line>>();
  auto writer = std::make_unique<qeltest::RecordingWriter>(u"REC", sink);
  writer->SetLineBreak(ScxLBNone);
  root->AddWriter(std::move(writer));
  root->tusDefineCategory(u"root", u"REC", ScxLDebug, false);
  cScriboLogger* log = root->GetLogger(u"qel.test");
  // Asking again for the same category name returns the same logger object.
  EXPECT_EQ(root->GetLogger(u"qel.test"), log);

  log->debug(u"d");
  log->warn(u"w", {u"k=", 2});
  EWin32File failure(u"Fehler", u"x.dat", 2);
  // error with an exception gives four lines: the message, the exception's own line, and the two
  // lines of an empty Win32Error for its code.
  log->error(u"open", failure);
  log->Win32Error(u"CreateFile", 3);
  platform::SetLastError(5);
  // With false nothing is written, even though a last error of 5 is set; with true the message
  // line comes first, then a line for the last error.
  log->Win32Error(false, u"not logged");
  log->Win32Error(true, u"logged");

  std::vector<String> texts;
  std::vector<TScriboLevel> levels;
  for (const auto& line : *sink) {
    levels.push_back(line.level);
    // Each recorded line is cut after the "] - " that closes the category, leaving "level - text"
    // for the comparisons.
    size_t sep = line.text.find(u"] - ");
    texts.push_back(line.text.substr(sep + 4));
  }
  // Counted from the calls above: 1 + 1 + 4 + 2 + 0 + 2 = 10.
  ASSERT_EQ(texts.size(), 10u);
  EXPECT_EQ(texts[0], u"debug - d");
  EXPECT_EQ(texts[1], u"warn - w (k=2)");
  EXPECT_EQ(texts[2], u"error - open");
  EXPECT_EQ(texts[3], u"error - EWin32File - Fehler Datei: x.dat Lasterror 2");
  // An EWin32 is followed by Win32Error with an empty message: its two events.
  EXPECT_EQ(texts[4], u"error - Win32Error: ");
  EXPECT_EQ(texts[5].rfind(u"error - Win32Error: 2 ", 0), 0u);
  EXPECT_EQ(texts[6], u"error - Win32Error: CreateFile");
  EXPECT_EQ(texts[7].rfind(u"error - Win32Error: 3 ", 0), 0u);
  EXPECT_EQ(texts[8], u"error - Win32Error: logged");
  EXPECT_EQ(texts[9].rfind(u"error - Win32Error: 5 ", 0), 0u);
  EXPECT_EQ(levels[0], ScxLDebug);
  EXPECT_EQ(levels[1], ScxLWarn);
}

TEST(ScriboEvent, SystemInfoLines) {
  qeltest::TempDir dir;
  auto root = qeltest::MakeRoot(dir.path());
  TStringList lines;
  root->GetLogger(u"x")->fillSystemInfo(lines, u"Systemstatus");
  // The 37 expected lines are a start line, the memory heading and 7 lines, the settings heading
  // and 14 lines, 12 month lines, 7 further lines, 3 more and a closing line.
  ASSERT_EQ(lines.Count(), 1 + 1 + 7 + 1 + 14 + 12 + 7 + 3 + 1);
  EXPECT_EQ(lines.Strings(0), u"Systemstatus Systemstatus start");
  EXPECT_EQ(lines.Strings(1), u"Global Memory");
  EXPECT_EQ(lines.Strings(2).rfind(u"In use: ", 0), 0u);
  EXPECT_EQ(lines.Strings(9), u"Internationale Einstellungen");
  EXPECT_EQ(lines.Strings(14), u"DecimalSeparator: ,");
  EXPECT_EQ(lines.Strings(18), u"LongDateFormat: dddd, d. mmmm yyyy");
  // Index 26 is the third of the month lines, which start at 1 + 1 + 7 + 1 + 14 = 24; it pairs the
  // short and long names of March.
  EXPECT_EQ(lines.Strings(26), u"Monthnames: Mrz; M\u00E4rz");
  EXPECT_EQ(lines.Strings(lines.Count() - 1), u"Systemstatus Systemstatus done");
}
