/*
 * Checks the registry calls against file-backed hives kept under the ScopedPlatformRoot each test
 * opens, where the registry folder holds one .reg file per hive. Key and value names match without
 * regard to case, while enumeration and the file keep the spelling first written. Failures report
 * through GetLastError, so each failing call is followed by a check of that code. Other tests
 * cover fresh hives with standard keys, the exact file text with its percent escapes, and a
 * damaged or unwritable hive. The last test runs two helper processes that write to one hive at
 * the same time.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/win/registry.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using platform::RegHive;

// Shared key path in mixed case, so that lookups with other spellings below test case-insensitive
// matching.
const char kConfig[] = "Software\\Qelmont Systems\\Config";

TEST(Registry, ValuesKeysAndCaseInsensitiveNames) {
  qeltest::ScopedPlatformRoot root;
  std::string text;
  // Before any write the key is absent, and both the key check and the value query fail with
  // kErrorFileNotFound.
  EXPECT_FALSE(platform::RegKeyExists(RegHive::kCurrentUser, kConfig));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
  EXPECT_FALSE(platform::RegQueryString(RegHive::kCurrentUser, kConfig, "Dir", &text));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);

  // Writing a value creates every missing key on the way, which is why the parent key checked
  // three lines below exists.
  ASSERT_TRUE(platform::RegSetString(RegHive::kCurrentUser, kConfig, "Dir", "C:\\DORNAKE\\BLDAT"));
  ASSERT_TRUE(platform::RegSetDword(RegHive::kCurrentUser, kConfig, "Retries", 12));
  // Leading and trailing backslashes and a different case still reach the same key; the empty
  // value name is the key's default value.
  ASSERT_TRUE(platform::RegSetString(RegHive::kCurrentUser, "\\software\\QELMONT SYSTEMS\\config\\", "", "default"));
  // A doubled backslash counts as one separator here.
  EXPECT_TRUE(platform::RegKeyExists(RegHive::kCurrentUser, "SOFTWARE\\\\Qelmont Systems"));

  ASSERT_TRUE(platform::RegQueryString(RegHive::kCurrentUser, "software\\qelmont systems\\CONFIG", "dir", &text));
  EXPECT_EQ(text, "C:\\DORNAKE\\BLDAT");
  ASSERT_TRUE(platform::RegQueryString(RegHive::kCurrentUser, kConfig, "", &text));
  EXPECT_EQ(text, "default");
  uint32_t number = 0;
  ASSERT_TRUE(platform::RegQueryDword(RegHive::kCurrentUser, kConfig, "RETRIES", &number));
  EXPECT_EQ(number, 12u);
  // A DWORD value is not turned into text: a string query on it fails with kErrorInvalidData.
  EXPECT_FALSE(platform::RegQueryString(RegHive::kCurrentUser, kConfig, "Retries", &text));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidData);
  EXPECT_FALSE(platform::RegQueryString(RegHive::kCurrentUser, kConfig, "WorkStation", &text));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);

  // Overwrite keeps the name as first written; the hives are separate.
  ASSERT_TRUE(platform::RegSetString(RegHive::kCurrentUser, kConfig, "DIR", "D:\\DATA"));
  std::vector<std::string> names;
  ASSERT_TRUE(platform::RegEnumValues(RegHive::kCurrentUser, kConfig, &names));
  // Names come back in the order first written and in their first spelling ("Dir", not the later
  // "DIR"); the default value is an entry with an empty name.
  EXPECT_EQ(names, (std::vector<std::string>{"Dir", "Retries", ""}));
  // The local-machine hive is a separate file, so it does not see the current-user value.
  EXPECT_FALSE(platform::RegQueryString(RegHive::kLocalMachine, kConfig, "Dir", &text));

  ASSERT_TRUE(platform::RegDeleteValue(RegHive::kCurrentUser, kConfig, "dir"));
  // Deleting the same value again fails with kErrorFileNotFound.
  EXPECT_FALSE(platform::RegDeleteValue(RegHive::kCurrentUser, kConfig, "dir"));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
  ASSERT_TRUE(platform::RegEnumValues(RegHive::kCurrentUser, kConfig, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"Retries", ""}));
}

TEST(Registry, KeyTreesEnumerateAndDeleteWithEverythingBelow) {
  qeltest::ScopedPlatformRoot root;
  const RegHive cr = RegHive::kClassesRoot;
  ASSERT_TRUE(platform::RegSetString(cr, "\\qelmont.rosta32\\shell\\open\\command", "", "/opt/rosta32 %1"));
  ASSERT_TRUE(platform::RegSetString(cr, "\\qelmont.rosta32\\DefaultIcon", "", "ROSTA32.EXE,0"));
  ASSERT_TRUE(platform::RegCreateKey(cr, "qelmont.other"));
  ASSERT_TRUE(platform::RegCreateKey(cr, "qelmont.rosta32x"));
  std::vector<std::string> names;
  // An empty path lists the hive root's direct subkeys in creation order. Only direct children
  // appear, so "shell" is listed but not "open".
  ASSERT_TRUE(platform::RegEnumKeys(cr, "", &names));
  EXPECT_EQ(names, (std::vector<std::string>{"qelmont.rosta32", "qelmont.other", "qelmont.rosta32x"}));
  ASSERT_TRUE(platform::RegEnumKeys(cr, "QELMONT.ROSTA32", &names));
  EXPECT_EQ(names, (std::vector<std::string>{"shell", "DefaultIcon"}));
  // Listing a missing key fails instead of returning an empty list.
  EXPECT_FALSE(platform::RegEnumKeys(cr, "none", &names));

  // Deleting a key removes its whole subtree.
  ASSERT_TRUE(platform::RegDeleteKey(cr, "qelmont.rosta32"));
  EXPECT_FALSE(platform::RegKeyExists(cr, "qelmont.rosta32\\shell\\open\\command"));
  EXPECT_TRUE(platform::RegKeyExists(cr, "qelmont.rosta32x"));  // a name that only starts alike stays
  EXPECT_FALSE(platform::RegDeleteKey(cr, "qelmont.rosta32"));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
  // The hive root itself cannot be deleted and reports kErrorAccessDenied.
  EXPECT_FALSE(platform::RegDeleteKey(cr, "\\"));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
}

TEST(Registry, FreshHivesHoldTheStandardKeysAndWritesCanRefuseToCreate) {
  qeltest::ScopedPlatformRoot root;
  const char kEnv[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  EXPECT_TRUE(platform::RegKeyExists(RegHive::kLocalMachine, kEnv));
  EXPECT_TRUE(platform::RegKeyExists(RegHive::kCurrentUser, "Software"));
  // The final false means no missing key may be created; this write succeeds only because the
  // Environment key already exists in a fresh hive.
  ASSERT_TRUE(platform::RegSetString(RegHive::kLocalMachine, kEnv, "WORK_STATION_1", "7", false));
  // With a missing parent the write fails with kErrorFileNotFound and, as checked next, leaves no
  // key behind.
  EXPECT_FALSE(platform::RegSetString(RegHive::kLocalMachine, "SYSTEM\\Nowhere", "x", "1", false));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
  EXPECT_FALSE(platform::RegKeyExists(RegHive::kLocalMachine, "SYSTEM\\Nowhere"));
  std::string text;
  ASSERT_TRUE(platform::RegQueryString(RegHive::kLocalMachine, kEnv, "work_station_1", &text));
  EXPECT_EQ(text, "7");
}

TEST(Registry, FileFormatAndEscapes) {
  qeltest::ScopedPlatformRoot root;
  ASSERT_TRUE(platform::RegSetString(RegHive::kCurrentUser, kConfig, "Dir", "C:\\DORNAKE\\BLDAT"));
  ASSERT_TRUE(platform::RegSetDword(RegHive::kCurrentUser, kConfig, "N", 0xC));
  // Holds CR LF, a percent sign, quotes, brackets, an equals sign and a control byte, to show
  // which characters are escaped and where.
  const std::string odd = "line1\r\nline2 100% \"q\" [x] =\x01";
  ASSERT_TRUE(platform::RegSetString(RegHive::kCurrentUser, "Software\\odd]key%", "na\"me", odd));
  // Expected layout: a header comment, "[]" for the root, then one section per key in creation
  // order, including each intermediate key. In key names ']' becomes %5D and '%' becomes %25; in
  // value names '"' becomes %22. In data CR, LF and 0x01 become %0D%0A%01 and '%' becomes %25,
  // while '"', '[', ']' and '=' stay. A DWORD is written as eight lowercase hex digits, so 0xC
  // becomes 0000000c.
  EXPECT_EQ(qeltest::ReadFileBytes(root.path() + "/registry/HKEY_CURRENT_USER.reg"),
            "; Qelmont registry hive HKEY_CURRENT_USER (format 1, UTF-8, LF or CR LF)\n"
            "[]\n"
            "[Software]\n"
            "[Environment]\n"
            "[Software\\Qelmont Systems]\n"
            "[Software\\Qelmont Systems\\Config]\n"
            "\"Dir\"=sz:C:\\DORNAKE\\BLDAT\n"
            "\"N\"=dword:0000000c\n"
            "[Software\\odd%5Dkey%25]\n"
            "\"na%22me\"=sz:line1%0D%0Aline2 100%25 \"q\" [x] =%01\n");
  std::string text;
  // Lookups take the unescaped names, in any case.
  ASSERT_TRUE(platform::RegQueryString(RegHive::kCurrentUser, "software\\ODD]KEY%", "NA\"ME", &text));
  EXPECT_EQ(text, odd);

  // A hand-written hive with CR LF, comments and UTF-8 names reads too.
  qeltest::WriteFileBytes(root.path() + "/registry/HKEY_LOCAL_MACHINE.reg",
                          "; written by hand\r\n\r\n[Software\\Qelmont Systems\\Config]\r\n"
                          "\"Dir\"=sz:/srv/daten/Büro\r\n\"WorkStation\"=sz:3\r\n[SOFTWARE\\Äpfel]\r\n");
  // The reader accepts CR LF line ends, comment lines and blank lines.
  ASSERT_TRUE(platform::RegQueryString(RegHive::kLocalMachine, kConfig, "Dir", &text));
  EXPECT_EQ(text, "/srv/daten/Büro");
  // Case-insensitive matching also covers non-ASCII UTF-8 letters (ä against Ä).
  EXPECT_TRUE(platform::RegKeyExists(RegHive::kLocalMachine, "software\\äPFEL"));
}

TEST(Registry, DamagedHiveFailsReadsAndIsNeverOverwritten) {
  qeltest::ScopedPlatformRoot root;
  const std::string hive = root.path() + "/registry/HKEY_CURRENT_USER.reg";
  ASSERT_TRUE(platform::RegSetString(RegHive::kCurrentUser, kConfig, "Dir", "X"));
  // An appended line that is neither a section, a value nor a comment makes the whole hive
  // unreadable.
  const std::string damaged = qeltest::ReadFileBytes(hive) + "garbage line\n";
  qeltest::WriteFileBytes(hive, damaged);
  std::string text;
  EXPECT_FALSE(platform::RegQueryString(RegHive::kCurrentUser, kConfig, "Dir", &text));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorRegistryCorrupt);
  // Writes fail on a damaged hive too, and the file keeps its bytes exactly.
  EXPECT_FALSE(platform::RegSetString(RegHive::kCurrentUser, kConfig, "WorkStation", "7"));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorRegistryCorrupt);
  EXPECT_EQ(qeltest::ReadFileBytes(hive), damaged);
}

TEST(Registry, HiveThatCannotBeWrittenFailsVisibly) {
  qeltest::ScopedPlatformRoot root;
  // The hive's folder cannot be made: a file stands where it should be.
  qeltest::WriteFileBytes(root.path() + "/registry", "not a folder");
  // The code is cleared first so that the nonzero check below shows the failed write set it.
  platform::SetLastError(0);
  EXPECT_FALSE(platform::RegSetString(RegHive::kLocalMachine, kConfig, "Dir", "X"));
  EXPECT_NE(platform::GetLastError(), 0u);
  EXPECT_FALSE(platform::RegCreateKey(RegHive::kLocalMachine, kConfig));
  // The file in the folder's place is not replaced or removed.
  EXPECT_EQ(qeltest::ReadFileBytes(root.path() + "/registry"), "not a folder");
}

TEST(Registry, TwoProcessesWritingDifferentValuesBothSurvive) {
  qeltest::ScopedPlatformRoot root;
  const std::string helper = std::string(QEL_TEST_HELPER_DIR) + "/config_writer";
  const int kCount = 40;
  platform::ProcessId a = 0, b = 0;
  ASSERT_TRUE(platform::StartProcess(helper, {"registry", kConfig, "A", std::to_string(kCount)}, "", &a));
  ASSERT_TRUE(platform::StartProcess(helper, {"registry", kConfig, "B", std::to_string(kCount)}, "", &b));
  // Preset to 99 so that a wait which never fills in the code cannot pass as exit 0.
  uint32_t code_a = 99, code_b = 99;
  ASSERT_TRUE(platform::WaitForProcess(a, platform::kInfinite, &code_a));
  ASSERT_TRUE(platform::WaitForProcess(b, platform::kInfinite, &code_b));
  EXPECT_EQ(code_a, 0u);
  EXPECT_EQ(code_b, 0u);
  std::vector<std::string> names;
  ASSERT_TRUE(platform::RegEnumValues(RegHive::kCurrentUser, kConfig, &names));
  // Expects 2 × 40 = 80 names in the hive, so neither process's concurrent writes may lose the
  // other's values.
  EXPECT_EQ(names.size(), 2u * kCount);
}

}  // namespace
