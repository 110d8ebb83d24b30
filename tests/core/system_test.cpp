// The small system helpers: dates, renames with a retry period, file dates
// and existence, known folders, the user and computer names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/base/FormatDateTime.h"
#include "core/files/cWin32File.h"
#include "core/strings/Conversions.h"
#include "core/system/DateHelpers.h"
#include "core/system/FileHelpers.h"
#include "core/system/cWin32UserInfo.h"
#include "core/text/codec.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/win/user_info.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/time_scale.h"

namespace {

// Time of day defaults to midnight, so results can be compared with exact TDateTime values.
TDateTime Date(int32_t y, int32_t m, int32_t d, int32_t h = 0, int32_t n = 0, int32_t s = 0) {
  TDateTimeParts parts;
  parts.year = y, parts.month = m, parts.day = d, parts.hour = h, parts.minute = n, parts.second = s;
  return EncodeDateTime(parts);
}

TEST(SystemDates, NormalizeDateText) {
  struct Case {
    const char16_t* in;
    bool ok;
    const char16_t* out;
  };
  // Day and month are padded to two digits. A two-digit year from 0 to 29 goes to the 2000s and
  // one from 30 to 99 to the 1900s, while a three-digit year is kept. Day and month are not range
  // checked, and on failure the text is left as it was.
  const Case cases[] = {
      {u"1.2.29", true, u"01.02.2029"},   {u"1.2.30", true, u"01.02.1930"},  {u"1.2.99", true, u"01.02.1999"},
      {u"1.2.0", true, u"01.02.2000"},    {u"31.12.1999", true, u"31.12.1999"}, {u"1.2.123", true, u"01.02.123"},
      {u"40.13.5", true, u"40.13.2005"},  // no calendar check
      {u"1.2.x", false, u"1.2.x"},        {u"1.2", false, u"1.2"},           {u"", false, u""},
      {u"a.2.2020", false, u"a.2.2020"},
  };
  for (const Case& c : cases) {
    String s = c.in;
    EXPECT_EQ(NormalizeDateText(s), c.ok) << UnicodeToUtf8(c.in);
    EXPECT_EQ(s, c.out) << UnicodeToUtf8(c.in);
  }
}

TEST(SystemDates, TheCenturyWindowOfTwoDigitYears) {
  struct Case {
    int32_t year, digits, window, current, expected;
  };
  // The result lies from current minus window to current plus window minus one. In 2025 with
  // window 50, 74 gives 2074 but 75 gives 1975. In 2099, 49 gives 2049 and 48 gives 2148. Window 0
  // keeps the current century, and years given with three or four digits pass through.
  const Case cases[] = {
      {29, 2, 50, 2025, 2029}, {74, 2, 50, 2025, 2074}, {75, 2, 50, 2025, 1975}, {99, 2, 50, 2025, 1999},
      {0, 2, 50, 2025, 2000},  {5, 1, 50, 2025, 2005},  {99, 2, 50, 2050, 2099}, {0, 2, 50, 2050, 2000},
      {49, 2, 50, 2099, 2049}, {48, 2, 50, 2099, 2148}, {29, 2, 0, 2025, 2029},  {80, 2, 0, 2025, 2080},
      {123, 3, 50, 2025, 123}, {1999, 4, 50, 2025, 1999},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandTwoDigitYear(c.year, c.digits, c.window, c.current), c.expected)
        << c.year << " in " << c.current << " window " << c.window;

  // The expected values are derived from the current year, so the checks do not depend on when the
  // test runs.
  int32_t now = DecodeDateTime(Now()).year;
  EXPECT_EQ(YearWithCentury(u"2024"), u"2024");
  EXPECT_EQ(YearWithCentury(u"123"), u"0123");
  EXPECT_EQ(YearWithCentury(u"29"), IntToString(ExpandTwoDigitYear(29, 2, 50, now)));
  EXPECT_EQ(YearWithCentury(u"7"), IntToString(ExpandTwoDigitYear(7, 1, 50, now)));
  EXPECT_THROW(YearWithCentury(u"ab"), EConvertError);
  EXPECT_THROW(YearWithCentury(u""), EConvertError);
  try {
    YearWithCentury(u"2x");
  } catch (const EConvertError& e) {
    // The message shows the text that was parsed as a date, with 1.1. put before the year.
    EXPECT_STREQ(e.what(), "'1.1.2x' is not a valid date");
  }
}

TEST(SystemDates, StrToDateFollowsTheShortDateFormat) {
  TDateTime value = 0;
  // The default settings read day.month.year and allow blanks around the parts. A missing year
  // means the current one, and impossible dates such as 29.2.2023 fail rather than roll over.
  EXPECT_TRUE(TryStrToDate(u"15.01.2023", value));
  EXPECT_EQ(value, Date(2023, 1, 15));
  EXPECT_TRUE(TryStrToDate(u" 1 . 2 . 2023 ", value));
  EXPECT_EQ(value, Date(2023, 2, 1));
  EXPECT_TRUE(TryStrToDate(u"1.2", value));
  EXPECT_EQ(value, Date(DecodeDateTime(Now()).year, 2, 1));
  for (const char16_t* bad : {u"32.1.2023", u"29.2.2023", u"1.2.2023x", u"1/2/2023", u"1.", u"", u"1.2.3.4"})
    EXPECT_FALSE(TryStrToDate(bad, value)) << UnicodeToUtf8(bad);
  EXPECT_THROW(StrToDate(u"29.2.2023"), EConvertError);

  TDateTimeFormatSettings us = GermanDateTimeFormatSettings();
  // The format order and the separator are both changed, and the parts are then read in m/d/yyyy
  // or yyyy-mm-dd order.
  us.ShortDateFormat = u"m/d/yyyy";
  us.DateSeparator = u'/';
  EXPECT_TRUE(TryStrToDate(u"1/15/2023", value, us));
  EXPECT_EQ(value, Date(2023, 1, 15));
  us.ShortDateFormat = u"yyyy-mm-dd";
  us.DateSeparator = u'-';
  EXPECT_TRUE(TryStrToDate(u"2023-01-15", value, us));
  EXPECT_EQ(value, Date(2023, 1, 15));
}

TEST(SystemDates, StampsAndYmd) {
  // Stamps are yyyymmddhhnnss or the date alone; a month of 13 or an hour of 25 throws.
  EXPECT_EQ(StampToDateTime(u"20230115083000"), Date(2023, 1, 15, 8, 30, 0));
  EXPECT_EQ(StampToDateTime(u"20230115"), Date(2023, 1, 15)) << "an 8-character date is midnight";
  EXPECT_THROW(StampToDateTime(u"20231315000000"), EConvertError);
  EXPECT_THROW(StampToDateTime(u"20230115250000"), EConvertError);
  EXPECT_THROW(StampToDateTime(u""), EConvertError) << "year 0 does not exist";
  EXPECT_EQ(DateToYmd(Date(2023, 1, 15, 23, 59, 59)), u"20230115");
  EXPECT_EQ(DateToYmd(StampToDateTime(u"19991231")), u"19991231");
  // Bits of the second value are cleared from the first: 0xFF and not 0x0F is 0xF0.
  EXPECT_EQ(AndNot(0xFF, 0x0F), 0xF0);
  EXPECT_EQ(MinInt(-3, 2), -3);
}

// Each test gets its own temporary folder, and Name gives the UTF-16 path of a file in it.
class SystemFilesTest : public ::testing::Test {
 protected:
  String Name(const std::string& name) const { return Utf8ToUnicode(dir_.file(name)); }
  qeltest::TempDir dir_;
};

TEST_F(SystemFilesTest, RenameFileRetry) {
  qeltest::WriteFileBytes(dir_.file("a.txt"), "a");
  qeltest::WriteFileBytes(dir_.file("b.txt"), "b");
  // An existing target fails at once with its error number in the message.
  auto start = std::chrono::steady_clock::now();
  try {
    RenameFileRetry(Name("a.txt"), Name("b.txt"));
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.ClassName(), "Exception");
    EXPECT_EQ(e.Message(), u"Error on rename " + Name("a.txt") + u"=>" + Name("b.txt") + u" Err=183");
  }
  // The short bound shows that an existing target is not retried.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(qeltest::ReadFileBytes(dir_.file("b.txt")), "b");

  // A source held without delete sharing: retried for 2500 ms, then 32.
  {
    // The clock the retry waits on runs scaled, so the 2500 ms retry period takes about 2.5 ms of
    // real time.
    qeltest::ScopedTimeScale fast(0.001);
    cWin32File holder;
    holder.OpenReadWrite(Name("a.txt"), 0);
    try {
      RenameFileRetry(Name("a.txt"), Name("c.txt"));
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_NE(UnicodeToUtf8(e.Message()).find(" Err=32"), std::string::npos) << e.what();
    }
  }
  // Released during the retry period: the rename goes through.
  {
    qeltest::ScopedTimeScale slow(0.1);  // 2500 ms of the clock: 250 ms real
    auto holder = std::make_unique<cWin32File>();
    holder->OpenReadWrite(Name("a.txt"), 0);
    // The file is released after 30 ms of real time, well inside the 250 ms the retry period
    // lasts.
    std::thread release([&holder] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      holder->Close();
    });
    RenameFileRetry(Name("a.txt"), Name("c.txt"));
    // Joining after the rename makes sure the release happened while RenameFileRetry was still
    // retrying.
    release.join();
    EXPECT_EQ(qeltest::ReadFileBytes(dir_.file("c.txt")), "a");
  }
}

TEST_F(SystemFilesTest, FileDatesExistenceAndErasing) {
  qeltest::WriteFileBytes(dir_.file("Log1.txt"), "12345");
  ::mkdir(dir_.file("Sub").c_str(), 0777);
  ASSERT_TRUE(platform::SetFileLastWriteTime(dir_.file("Log1.txt"), Date(2023, 1, 15, 8, 30, 0)));
  // Lookup ignores letter case and accepts wildcards: LOG1.TXT and log*.txt both find Log1.txt.
  EXPECT_NEAR(GetFileDateTime(Name("LOG1.TXT")), Date(2023, 1, 15, 8, 30, 0), 1e-8);
  EXPECT_NEAR(GetFileDateTime(Name("log*.txt")), Date(2023, 1, 15, 8, 30, 0), 1e-8);
  try {
    GetFileDateTime(Name("none.txt"));
    ADD_FAILURE() << "no exception";
  } catch (const QEL_Exception& e) {
    EXPECT_EQ(e.Message(), u"File " + Name("none.txt") + u" not found");
  }
  EXPECT_EQ(GetFileSizeOf(Name("log1.txt")), 5u);

  EXPECT_TRUE(IsDirectory(Name("sub")));
  EXPECT_FALSE(IsDirectory(Name("log1.txt")));
  EXPECT_FALSE(IsDirectory(Name("none")));
  EXPECT_TRUE(FileOrDirExists(Name("sub")));
  // Everything from the embedded zero on is ignored, so the name still refers to log1.txt.
  EXPECT_TRUE(FileOrDirExists(Name("log1.txt") + String(1, u'\0') + u"garbage"));
  EXPECT_FALSE(FileOrDirExists(Name("none")));
  EXPECT_FALSE(FileOrDirExists(u""));
  EXPECT_TRUE(DirectoryExistsReconnect(Name("SUB")));
  EXPECT_FALSE(DirectoryExistsReconnect(Name("log1.txt")));
  EXPECT_TRUE(FileExistsReconnect(Name("log1.txt")));
  EXPECT_FALSE(FileExistsReconnect(Name("sub")));
  EXPECT_FALSE(ReconnectNetworkDrive(u"X:\\daten"));

  EraseFileChecked(Name("log1.txt"));
  try {
    // The second erase must fail with code 2 and its message, which also proves the first erase
    // removed the file.
    EraseFileChecked(Name("log1.txt"));
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), 2u);
    EXPECT_EQ(e.Message(), u"File not found");
  }

  cWin32File f;
  EXPECT_TRUE(TryRewriteTextFile(f, Name("out.txt")));
  f.WriteAnsi(u"x");
  // Called on an open file, TryRewriteTextFile closes it and opens it again empty, so the x
  // written before is gone.
  EXPECT_TRUE(TryRewriteTextFile(f, Name("out.txt"))) << "an open file is closed and emptied";
  f.Close();
  EXPECT_EQ(qeltest::ReadFileBytes(dir_.file("out.txt")), "");
  // A missing folder yields false instead of an exception.
  EXPECT_FALSE(TryRewriteTextFile(f, Name("nofolder/out.txt")));
  // The extension of the given name is replaced, so out.log with txt deletes out.txt.
  EXPECT_TRUE(DeleteFileWithExt(Name("out.log"), u"txt"));
  EXPECT_FALSE(FileOrDirExists(Name("out.txt")));
}

TEST(SystemUser, NamesAndKnownFolders) {
  std::string user, computer;
  ASSERT_TRUE(platform::GetUserName(&user));
  EXPECT_EQ(cWin32UserInfo::UserName(true), Utf8ToUnicode(user));
  // If the platform cannot give the computer name, the strict call throws and the lenient one
  // falls back to the text unknown computer.
  if (platform::GetComputerName(&computer)) {
    EXPECT_EQ(cWin32UserInfo::ComputerName(true), Utf8ToUnicode(computer));
  } else {
    EXPECT_THROW(cWin32UserInfo::ComputerName(true), EWin32UserInfo);
    EXPECT_EQ(cWin32UserInfo::ComputerName(false), u"unknown computer");
  }
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  // The profile folder is expected to be the HOME directory.
  EXPECT_EQ(GetKnownFolderPath(FOLDERID_Profile), Utf8ToUnicode(home));
  EXPECT_FALSE(GetKnownFolderPath(FOLDERID_LocalAppData).empty());
}

}  // namespace
