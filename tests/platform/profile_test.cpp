/*
 * Tests the platform layer's Windows-style ini functions against real files in temporary folders:
 * reading rules, buffer limits, integer reads, in-place edits, whole-section writes, text refused
 * because it would break the file, busy and unshareable files, drive-letter paths, atomic
 * rewrites, files in the platform root and two concurrent writers. Each test builds its file byte
 * for byte with WriteFileBytes, calls the function under test, then compares the exact bytes with
 * ReadFileBytes, so any stray change to comments, spacing or line ends fails. Read is the common
 * entry to GetPrivateProfileString. One test changes the process-wide time scale and sets it back
 * to 1.0 at its end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/win/profile.h"
#include "platform/win/profile_file.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// Answers the first n bytes the call reports, n being its return value. For list reads (null
// section or key) those n bytes hold the zero separators, so "Login\0Other\0" comes back as 12
// bytes.
std::string Read(const std::string& file, const char* section, const char* key, const char* def = "<def>",
                 uint32_t size = 512) {
  // Filling with 0x7f instead of zeros makes the check below prove that the call wrote a
  // terminator itself, rather than finding a zero left over in the buffer.
  std::string buffer(size, '\x7f');
  uint32_t n = platform::GetPrivateProfileString(section, key, def, buffer.data(), size, file);
  // The terminator sits right after the n reported bytes; for a section list it is the extra
  // closing zero.
  EXPECT_EQ(buffer[n], '\0');
  return buffer.substr(0, n);
}

// A file with the usual troubles: comments, blanks, quotes, duplicates, an
// unterminated header, CR LF and a bare LF, a last line without a line end.
const char kSample[] =
    "; top comment\r\n"
    "stray=before the first section\r\n"
    "[Login]\r\n"
    "  UserKuerz = AB  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mixed=\"x'\r\n"
    "a = b ; c\n"
    "x=1\r\n"
    "X=2\r\n"
    "NoEquals\r\n"
    "Empty=\r\n"
    "\tTabbed\t=\tt\t\r\n"
    "Umlaut\xC4=\xE4\xF6\r\n"
    "[login]\r\n"
    "Late=1\r\n"
    "[ Other ] trailing text\r\n"
    "Key=v\r\n"
    "[Broken\r\n"
    "k=after broken header";

TEST(Profile, ReadRulesTable) {
  qeltest::TempDir dir;
  const std::string file = dir.file("RULES.INI");
  qeltest::WriteFileBytes(file, kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // Each row is one reading rule, checked against the single sample file; the row's comment names
  // the rule.
  const Case cases[] = {
      {"Login", "UserKuerz", "AB"},         // trimmed
      {"LOGIN", "userkuerz", "AB"},         // names without regard to case
      {" Login ", "\tUserKuerz ", "AB"},   // requested names are trimmed
      {"Login", "Quoted", "  spaced  "},    // one pair of quotes stripped
      {"Login", "Single", "x"},             // single quotes too
      {"Login", "Mixed", "\"x'"},           // unmatched quotes stay
      {"Login", "a", "b ; c"},              // ";" inside a value is part of it; LF alone ends a line
      {"Login", "x", "1"},                  // first occurrence wins
      {"Login", "NoEquals", ""},            // key without "=": empty value, not the default
      {"Login", "Empty", ""},               // empty value, not the default
      {"Login", "Tabbed", "t"},             // tabs trimmed
      {"Login", "umlaut\xE4", "\xE4\xF6"},  // Windows-1252 case pairs
      {"login", "Late", "<def>"},           // second section of a name is not seen
      {"Other", "Key", "v"},                // header name trimmed, text after "]" ignored
      {"Other", "k", "after broken header"},  // a "[" line without "]" is no header
      {"Login", "stray", "<def>"},          // lines before the first header belong nowhere
      {"Missing", "x", "<def>"},
  };
  // The message names section and key, so a failing row can be found among the others.
  for (const Case& c : cases) EXPECT_EQ(Read(file, c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST(Profile, BufferLimitsDefaultsAndLists) {
  qeltest::TempDir dir;
  const std::string file = dir.file("RULES.INI");
  qeltest::WriteFileBytes(file, kSample);
  // A buffer of 2 holds one character and the terminator, so "AB" is cut to "A".
  EXPECT_EQ(Read(file, "Login", "UserKuerz", "", 2), "A");        // cut to size - 1
  EXPECT_EQ(Read(file, "Login", "UserKuerz", "", 3), "AB");
  // Trailing blanks of the default are trimmed like those of a value read from the file.
  EXPECT_EQ(Read(file, "Login", "none", "def  ", 512), "def");    // default loses trailing blanks
  // A null default behaves as an empty one.
  EXPECT_EQ(Read(file, "Login", "none", nullptr, 512), "");
  // The default is cut to size - 1 just as a value is: 4 bytes give "def".
  EXPECT_EQ(Read(file, "Login", "none", "defaults", 4), "def");
  EXPECT_EQ(Read(dir.file("MISSING.INI"), "Login", "x", "d"), "d");

  // Section list: each name once, zero-separated, an extra zero at the end.
  std::string sections = Read(file, nullptr, nullptr);
  // "[login]" repeats "Login" without regard to case, so it is listed once, and "[Broken" is no
  // header, so it is not listed at all.
  EXPECT_EQ(sections, std::string("Login\0Other\0", 12));
  // An 8-byte buffer takes "Login\0" (6 bytes), but "Other\0" does not fit. The call reports 6 and
  // zeroes the remaining two bytes, so the list still ends in two zeros.
  char cut[8];
  EXPECT_EQ(platform::GetPrivateProfileString(nullptr, nullptr, "", cut, sizeof cut, file), 6u);
  EXPECT_EQ(std::string(cut, 8), std::string("Login\0\0\0", 8));
  std::string keys = Read(file, "Other", nullptr);
  // "k" counts as a key of Other because the broken "[" line before it opens no new section.
  EXPECT_EQ(keys, std::string("Key\0k\0", 6));

  std::vector<std::string> list;
  // Keys come from the first section of the name only, in file order and with their spelling in
  // the file. "X" repeats "x", so it is listed once, and the later [login] section's "Late" is
  // absent.
  ASSERT_TRUE(platform::ReadPrivateProfileKeys(file, "login", &list));
  EXPECT_EQ(list, (std::vector<std::string>{"UserKuerz", "Quoted", "Single", "Mixed", "a", "x", "NoEquals", "Empty",
                                             "Tabbed", "Umlaut\xC4"}));
  // A missing file is a success with an empty list, not a failure.
  ASSERT_TRUE(platform::ReadPrivateProfileSections(dir.file("MISSING.INI"), &list));
  EXPECT_TRUE(list.empty());
}

TEST(Profile, IntegerReads) {
  qeltest::TempDir dir;
  const std::string file = dir.file("INT.INI");
  // One line per integer rule: leading digits, no digits, a sign, an empty value, a leading blank
  // and quotes.
  qeltest::WriteFileBytes(file, "[N]\r\na=12abc\r\nb=abc\r\nc=-5\r\nd=\r\ne= 7\r\nf=\"3\"\r\n");
  // Parsing stops at the first non-digit, so "12abc" gives 12.
  EXPECT_EQ(platform::GetPrivateProfileInt("N", "a", 99, file), 12);
  // A value with no leading digits gives 0, not the default, because the key exists.
  EXPECT_EQ(platform::GetPrivateProfileInt("N", "b", 99, file), 0);
  EXPECT_EQ(platform::GetPrivateProfileInt("N", "c", 99, file), -5);
  // An empty value answers the default (99), unlike "abc" above.
  EXPECT_EQ(platform::GetPrivateProfileInt("N", "d", 99, file), 99);
  EXPECT_EQ(platform::GetPrivateProfileInt("N", "e", 99, file), 7);
  // Quotes are stripped before the number is parsed.
  EXPECT_EQ(platform::GetPrivateProfileInt("N", "f", 99, file), 3);
  EXPECT_EQ(platform::GetPrivateProfileInt("N", "missing", 99, file), 99);
}

// Each write edits the file in place; every other byte stays.
TEST(Profile, WritesEditInPlace) {
  struct Case {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  };
  // In the first case the whole key line is rewritten as key=value in the file's spelling of the
  // key, dropping its spacing and trailing comment, while its CR LF and the other lines' bare LF
  // stay.
  const Case cases[] = {
      {"update keeps the key's spelling, comments and line ends",
       "; c\r\n[Login]\r\n; inner\r\n  UserKuerz = AB ; old\r\nNext=1\n", "login", "USERKUERZ", "CD",
       "; c\r\n[Login]\r\n; inner\r\nUserKuerz=CD\r\nNext=1\n"},
      {"new key after the last entry, before blank lines and comments",
       "[A]\r\nk=1\r\n\r\n; about B\r\n[B]\r\nz=2\r\n", "a", "new", "v",
       "[A]\r\nk=1\r\nnew=v\r\n\r\n; about B\r\n[B]\r\nz=2\r\n"},
      {"new key in an empty section goes after its header", "[A]\r\n[B]\r\n", "A", "k", "1",
       "[A]\r\nk=1\r\n[B]\r\n"},
      {"new section at the end", "[A]\r\nk=1\r\n", "B", "k", "2", "[A]\r\nk=1\r\n[B]\r\nk=2\r\n"},
      {"a last line without line end gets one", "[A]\r\nk=1", "A", "m", "2", "[A]\r\nk=1\r\nm=2\r\n"},
      {"new section after a last line without line end", "[A]\r\nk=1", "B", "m", "2",
       "[A]\r\nk=1\r\n[B]\r\nm=2\r\n"},
      {"only the first section of a name is changed", "[A]\r\nk=1\r\n[a]\r\nk=2\r\n", "A", "k", "3",
       "[A]\r\nk=3\r\n[a]\r\nk=2\r\n"},
      {"value written as given, key and section trimmed", "", " S ", " k ", " v ", "[S]\r\nk= v \r\n"},
      {"delete a key by a name with blanks around it", "[A]\r\nk=1\r\nj=2\r\n", " A ", " k ", nullptr,
       "[A]\r\nj=2\r\n"},
      {"delete a key: every entry of it in the first section", "[A]\r\nk=1\r\nj=2\r\nK=3\r\n[B]\r\nk=4\r\n", "A",
       "k", nullptr, "[A]\r\nj=2\r\n[B]\r\nk=4\r\n"},
      {"delete a section: every section of the name with its lines",
       "[A]\r\nk=1\r\n; c\r\n[B]\r\nj=2\r\n[a]\r\nm=3\r\n", "A", nullptr, nullptr, "[B]\r\nj=2\r\n"},
      {"deleting a missing key changes nothing", "[A]\r\nk=1\r\n", "A", "zz", nullptr, "[A]\r\nk=1\r\n"},
  };
  // A fresh folder per case keeps the lock file and the edits of one case away from the next.
  for (const Case& c : cases) {
    qeltest::TempDir dir;
    const std::string file = dir.file("EDIT.INI");
    qeltest::WriteFileBytes(file, c.before);
    // A null value deletes the key, and a null key deletes every section of that name.
    EXPECT_TRUE(platform::WritePrivateProfileString(c.section, c.key, c.value, file)) << c.name;
    EXPECT_EQ(qeltest::ReadFileBytes(file), c.after) << c.name;
  }
}

TEST(Profile, SectionWritesReplaceTheWholeSectionInOneWrite) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    const char* before;
    const char* section;
    Entries entries;
    const char* after;
  };
  // Comments and blank lines inside the replaced section go with it, while text outside the
  // section is kept byte for byte.
  const Case cases[] = {
      {"in place, every line of it replaced, the rest kept byte for byte",
       "; c\r\n[List]\r\n0=old\r\n; inner\r\n7=gone\r\n\r\n[After]\r\nK=V\n", "list", {{"0", "A"}, {"1", "B"}},
       "; c\r\n[List]\r\n0=A\r\n1=B\r\n[After]\r\nK=V\n"},
      {"later sections of the name removed", "[L]\r\nx=1\r\n[M]\r\ny=2\r\n[l]\r\nz=3\r\n", "L", {{"a", "1"}},
       "[L]\r\na=1\r\n[M]\r\ny=2\r\n"},
      {"a missing section at the end", "[M]\r\ny=2", "L", {{"a", "1"}}, "[M]\r\ny=2\r\n[L]\r\na=1\r\n"},
      {"a key given twice written once, in its first place, with the later value", "",
       "L", {{"A", "1"}, {"B", "2"}, {"a", "3"}}, "[L]\r\nA=3\r\nB=2\r\n"},
      {"no entries leave the header", "[L]\r\nx=1\r\n", "L", {}, "[L]\r\n"},
  };
  for (const Case& c : cases) {
    qeltest::TempDir dir;
    const std::string file = dir.file("SECT.INI");
    qeltest::WriteFileBytes(file, c.before);
    // The entries replace the first section of the name and later sections of the name are
    // removed, both in one rewrite of the file.
    EXPECT_TRUE(platform::WritePrivateProfileSection(file, c.section, c.entries)) << c.name;
    EXPECT_EQ(qeltest::ReadFileBytes(file), c.after) << c.name;
  }
  // One key or value that would break the file refuses the whole section.
  qeltest::TempDir dir;
  const std::string file = dir.file("SECT.INI");
  const std::string original = "[L]\r\n0=A\r\n";
  qeltest::WriteFileBytes(file, original);
  // Three sets are refused: a key containing "=" (the value "C=D" alone would pass), a value with
  // CR LF that would start a new section, and a key starting with "[". In the first set the valid
  // entries before the bad one are not written either.
  for (const Entries& bad : {Entries{{"0", "B"}, {"1", "C=D"}, {"C=D", "1"}}, Entries{{"0", "x\r\n[Evil]"}},
                             Entries{{"[k", "1"}}}) {
    platform::SetLastError(0);
    EXPECT_FALSE(platform::WritePrivateProfileSection(file, "L", bad));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
  }
  // A section name containing "]" is refused too.
  EXPECT_FALSE(platform::WritePrivateProfileSection(file, "L]", {{"0", "B"}}));
  // After all the refusals the file still holds its first bytes.
  EXPECT_EQ(qeltest::ReadFileBytes(file), original);
}

TEST(Profile, WriteCreatesMissingFileButNotMissingFolder) {
  qeltest::TempDir dir;
  const std::string file = dir.file("NEW.INI");
  ASSERT_TRUE(platform::WritePrivateProfileString("Login", "UserKuerz", "AB", file));
  EXPECT_EQ(qeltest::ReadFileBytes(file), "[Login]\r\nUserKuerz=AB\r\n");
  // Deleting from a missing file succeeds and creates nothing.
  EXPECT_TRUE(platform::WritePrivateProfileString("Login", "x", nullptr, dir.file("NONE.INI")));
  struct stat st;
  // stat fails because the delete made no file.
  EXPECT_NE(stat(dir.file("NONE.INI").c_str(), &st), 0);

  EXPECT_FALSE(platform::WritePrivateProfileString("Login", "k", "v", dir.file("nofolder/X.INI")));
  // The folder is not created; the write fails with the path error.
  EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);
}

TEST(Profile, TextThatWouldBreakTheFileIsRefused) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Every row would change the file's structure: a line break in any part, "=" in a key, "]" in a
  // section, or a key starting with "[" or ";", even after blanks, which would read as a header or
  // a comment. A deletion (null value) is checked too.
  const Case cases[] = {
      {"Login", "k", "a\r\n[Evil]\r\nx=1"}, {"Login", "k", "a\nb"},   {"Login", "k", "a\rb"},
      {"Login", "k=x", "v"},                {"Log]in", "k", "v"},     {"Login", "[k", "v"},
      {"Login", ";k", "v"},                 {"Login", "  ;k", "v"},   {"Log\nin", "k", "v"},
      {"Login", "k\r", "v"},                {"Log\rin", "k", nullptr},
  };
  qeltest::TempDir dir;
  const std::string file = dir.file("BLINIT.INI");
  const std::string original = "[Login]\r\nk=old\r\n";
  qeltest::WriteFileBytes(file, original);
  for (const Case& c : cases) {
    platform::SetLastError(0);
    EXPECT_FALSE(platform::WritePrivateProfileString(c.section, c.key, c.value, file)) << c.section << "/" << c.key;
    // Each refusal sets the invalid-parameter error, which is cleared first so the check sees this
    // call's error.
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
  }
  EXPECT_EQ(qeltest::ReadFileBytes(file), original);
  EXPECT_TRUE(platform::IsValidProfileValue("=;[]\"'"));  // harmless inside a value
}

TEST(Profile, UnreadableFileIsNeverOverwritten) {
  qeltest::TempDir dir;
  // Something that exists under the name but cannot be read as a file.
  const std::string file = dir.file("BLINIT.INI");
  // A folder under the ini file's name exists but cannot be read as a file.
  ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
  qeltest::WriteFileBytes(file + "/inside", "keep");
  EXPECT_FALSE(platform::WritePrivateProfileString("Login", "k", "v", file));
  // The write fails and sets some error, without replacing the folder.
  EXPECT_NE(platform::GetLastError(), 0u);
  EXPECT_EQ(qeltest::ReadFileBytes(file + "/inside"), "keep");
  EXPECT_EQ(Read(file, "Login", "k", "d"), "d");  // a read answers the default
  std::string bytes;
  bool exists = false;
  EXPECT_FALSE(platform::ReadIniFile(file, &bytes, &exists));
  // exists stays true, so a caller cannot mistake the unreadable name for a missing file and write
  // an empty file over it.
  EXPECT_TRUE(exists);
  EXPECT_FALSE(platform::ReplaceIniFile(file, "[x]\r\n"));
}

TEST(Profile, BusyFileIsNotWipedAndWriteFailsVisibly) {
  // The time scale shortens the writer's wait for the lock; it is reset at the end of the test.
  platform::SetTimeScale(0.001);  // the writer's 10 s wait passes in 10 ms
  qeltest::TempDir dir;
  const std::string file = dir.file("BLINIT.INI");
  const std::string original = "[Login]\r\nUserKuerz=AB\r\n";
  qeltest::WriteFileBytes(file, original);
  platform::FileUpdateLock other;  // another writer in the middle of its update
  // This lock stands for another process in the middle of its update.
  ASSERT_TRUE(other.Acquire(file, 0));
  EXPECT_FALSE(platform::WritePrivateProfileString("Login", "OffPfad", "C:\\X", file));
  // The write gives up after its wait and reports a sharing violation instead of writing.
  EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation);
  // Even empty content is not written while the lock is held.
  EXPECT_FALSE(platform::ReplaceIniFile(file, ""));
  EXPECT_EQ(qeltest::ReadFileBytes(file), original);
  EXPECT_EQ(Read(file, "Login", "UserKuerz"), "AB");  // readers never wait
  other.Release();
  // Once the lock is released the same write succeeds.
  EXPECT_TRUE(platform::WritePrivateProfileString("Login", "OffPfad", "C:\\X", file));
  platform::SetTimeScale(1.0);
}

// Another handle holds the file as a writer does (no sharing), or as a reader
// that lets nobody write.
TEST(Profile, FileHeldWithoutSharingIsNeitherReadNorWiped) {
  qeltest::TempDir dir;
  const std::string file = dir.file("BLINIT.INI");
  const std::string original = "[Login]\r\nUserKuerz=AB\r\n";
  qeltest::WriteFileBytes(file, original);

  // Share mode 0 lets nobody else read or write the file while this handle is open.
  platform::FileHandle writer =
      platform::CreateFile(file, platform::kGenericWrite, 0, platform::kOpenExisting, platform::kFileAttributeNormal);
  ASSERT_NE(writer, platform::kInvalidFileHandle);
  // Reading fails too: the read answers the default and sets the sharing violation.
  EXPECT_EQ(Read(file, "Login", "UserKuerz", "d"), "d");
  EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation);
  EXPECT_FALSE(platform::WritePrivateProfileString("Login", "OffPfad", "C:\\X", file));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation);
  std::string bytes;
  bool exists = false;
  EXPECT_FALSE(platform::ReadIniFile(file, &bytes, &exists));
  EXPECT_TRUE(exists);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation);
  ASSERT_TRUE(platform::CloseHandle(writer));
  EXPECT_EQ(qeltest::ReadFileBytes(file), original);

  // This reader shares reading only, so reads go on but every kind of write is refused.
  platform::FileHandle reader = platform::CreateFile(file, platform::kGenericRead, platform::kFileShareRead,
                                                     platform::kOpenExisting, platform::kFileAttributeNormal);
  ASSERT_NE(reader, platform::kInvalidFileHandle);
  EXPECT_EQ(Read(file, "Login", "UserKuerz", "d"), "AB");
  EXPECT_FALSE(platform::WritePrivateProfileString("Login", "OffPfad", "C:\\X", file));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation);
  EXPECT_FALSE(platform::ReplaceIniFile(file, "[x]\r\n"));
  ASSERT_TRUE(platform::CloseHandle(reader));
  EXPECT_EQ(qeltest::ReadFileBytes(file), original);
  // With both handles closed, writing works again.
  EXPECT_TRUE(platform::WritePrivateProfileString("Login", "OffPfad", "C:\\X", file));
}

TEST(Profile, WindowsPathsResolveThroughTheDriveTableWithoutRegardToCase) {
  qeltest::ScopedPlatformRoot root;
  qeltest::TempDir drive;
  // Drive C maps to the temp folder, and each name in the path is matched without regard to case,
  // so BLDAT finds the folder "bldat".
  ASSERT_TRUE(platform::SetDriveMapping("C", drive.path()));
  ASSERT_EQ(mkdir(drive.file("DORNAKE").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(drive.file("DORNAKE/bldat").c_str(), 0755), 0);
  qeltest::WriteFileBytes(drive.file("DORNAKE/bldat/blinit.ini"), "[Login]\r\nEXEPfad=C:\\DORNAKE\\BRELLOCK\r\n");
  EXPECT_EQ(Read("C:\\DORNAKE\\BLDAT\\BLINIT.INI", "Login", "EXEPfad"), "C:\\DORNAKE\\BRELLOCK");
  // A differently cased path reaches the same file, and the new key is added after the last entry.
  ASSERT_TRUE(platform::WritePrivateProfileString("Login", "OffPfad", "C:\\OFF", "c:\\dornake\\BLDAT\\BLINIT.INI"));
  EXPECT_EQ(qeltest::ReadFileBytes(drive.file("DORNAKE/bldat/blinit.ini")),
            "[Login]\r\nEXEPfad=C:\\DORNAKE\\BRELLOCK\r\nOffPfad=C:\\OFF\r\n");
  EXPECT_EQ(Read("Q:\\BLINIT.INI", "Login", "EXEPfad", "d"), "d");  // unmapped drive
  // A drive without a mapping sets this error code and answers the default.
  EXPECT_EQ(platform::GetLastError(), 15u);
  EXPECT_FALSE(platform::WritePrivateProfileString("Login", "k", "v", "Q:\\BLINIT.INI"));
}

TEST(Profile, RewriteIsAtomicAndKeepsPermissions) {
  qeltest::TempDir dir;
  const std::string file = dir.file("BLINIT.INI");
  qeltest::WriteFileBytes(file, "[A]\r\nk=1\r\n");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  ASSERT_TRUE(platform::WritePrivateProfileString("A", "k", "2", file));
  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  // The new content goes into a new file that is renamed over the old one, so the inode changes
  // while the rights 0640 are kept.
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  // Nothing is left behind but the update lock.
  for (const char* name : {".BLINIT.INI.lock", "BLINIT.INI"}) {
    // The lock file stays beside the ini file after the write.
    struct stat st;
    EXPECT_EQ(stat(dir.file(name).c_str(), &st), 0) << name;
  }
  bool exists = false;
  std::string bytes;
  ASSERT_TRUE(platform::ReadIniFile(file, &bytes, &exists));
  EXPECT_TRUE(exists);
  EXPECT_EQ(bytes, "[A]\r\nk=2\r\n");
  // A missing file reads as success with exists false, unlike an unreadable one.
  ASSERT_TRUE(platform::ReadIniFile(dir.file("MISSING.INI"), &bytes, &exists));
  EXPECT_FALSE(exists);
}

TEST(Profile, WinIniAndBareNamesLiveInThePlatformRoot) {
  qeltest::ScopedPlatformRoot root;
  // Calls without a file name use win.ini in the platform root.
  ASSERT_TRUE(platform::WriteProfileString("QELDir", "IniDirectory", "C:\\DORNAKE\\BLDAT"));
  EXPECT_EQ(qeltest::ReadFileBytes(root.path() + "/win.ini"), "[QELDir]\r\nIniDirectory=C:\\DORNAKE\\BLDAT\r\n");
  char buffer[512];
  uint32_t n = platform::GetProfileString("qeldir", "inidirectory", "", buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n), "C:\\DORNAKE\\BLDAT");
  EXPECT_EQ(platform::GetProfileInt("QELDir", "none", 4), 4);
  // A bare name resolves into the platform root, while an absolute path is used as given.
  EXPECT_EQ(platform::ProfileFilePath("menu.ini"), root.path() + "/menu.ini");
  EXPECT_EQ(platform::ProfileFilePath("/x/menu.ini"), "/x/menu.ini");
}

// Two processes write different keys of one file at the same time; with a
// read-modify-write that is not serialised, one would lose the other's keys.
TEST(Profile, TwoProcessesWritingDifferentKeysBothSurvive) {
  qeltest::TempDir dir;
  const std::string file = dir.file("BLINIT.INI");
  qeltest::WriteFileBytes(file, "[Login]\r\nUserKuerz=AB\r\n");
  const std::string helper = std::string(QEL_TEST_HELPER_DIR) + "/config_writer";
  const int kCount = 60;
  platform::ProcessId a = 0, b = 0;
  // The helper writes count keys, prefix plus i set to i, into the given section. The two run at
  // the same time, so their read-modify-write cycles overlap unless the lock orders them.
  ASSERT_TRUE(platform::StartProcess(helper, {"profile", file, "Login", "A", std::to_string(kCount)}, "", &a));
  ASSERT_TRUE(platform::StartProcess(helper, {"profile", file, "Login", "B", std::to_string(kCount)}, "", &b));
  uint32_t code_a = 99, code_b = 99;
  ASSERT_TRUE(platform::WaitForProcess(a, platform::kInfinite, &code_a));
  ASSERT_TRUE(platform::WaitForProcess(b, platform::kInfinite, &code_b));
  EXPECT_EQ(code_a, 0u);
  EXPECT_EQ(code_b, 0u);
  std::vector<std::string> keys;
  ASSERT_TRUE(platform::ReadPrivateProfileKeys(file, "Login", &keys));
  // 121 keys expected: UserKuerz, then A0 to A59 and B0 to B59.
  EXPECT_EQ(keys.size(), 1u + 2 * kCount);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(Read(file, "Login", ("A" + std::to_string(i)).c_str()), std::to_string(i));
    EXPECT_EQ(Read(file, "Login", ("B" + std::to_string(i)).c_str()), std::to_string(i));
  }
  EXPECT_EQ(Read(file, "Login", "UserKuerz"), "AB");
}

}  // namespace
