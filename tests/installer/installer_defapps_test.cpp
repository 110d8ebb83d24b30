// Default-program registration of the address program: the registry it
// writes (compared as a dump), the test, removal with the maker's key kept
// for others, the paths it registers, and failures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "include/tarnwick.h"
#include "platform/win/registry.h"
#include "tests/installer/support/installer_installation.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using platform::RegHive;
using qeltest::InstallerInstallation;

// The key with its values and every key below it, a line each:
// "[key]" then "name=value" ("@" the default value).
void DumpKey(RegHive hive, const std::string& key, std::string* out) {
  // A missing key adds nothing to the dump, so a fully removed tree dumps as "".
  if (!platform::RegKeyExists(hive, key)) return;
  *out += "[" + key + "]\n";
  std::vector<std::string> names;
  // Values are listed in the order the enumeration gives them, and the dumps are compared exactly,
  // so that order is part of what is checked.
  platform::RegEnumValues(hive, key, &names);
  for (const std::string& name : names) {
    std::string text;
    platform::RegQueryString(hive, key, name, &text);
    *out += (name.empty() ? "@" : name) + "=" + text + "\n";
  }
  std::vector<std::string> keys;
  platform::RegEnumKeys(hive, key, &keys);
  // The dump recurses depth first, so each subkey's whole tree follows its parent before the next
  // sibling.
  for (const std::string& sub : keys) DumpKey(hive, key + "\\" + sub, out);
}

std::string Dump(RegHive hive, const std::string& key) {
  std::string out;
  DumpKey(hive, key, &out);
  return out;
}

// An absent value reads as "(none)", so it cannot be mistaken for a value that is present but
// empty.
std::string RegisteredApplication(const std::string& name) {
  std::string text;
  return platform::RegQueryString(RegHive::kLocalMachine, "SOFTWARE\\RegisteredApplications", name, &text)
             ? text
             : "(none)";
}

class DefaultProgram : public ::testing::Test {
 protected:
  InstallerInstallation inst_;
};

TEST_F(DefaultProgram, RegistersTheTableAndTestsIt) {
  // Before any registration the test answers 0.
  EXPECT_EQ(QELSetupIsRegisteredAsDefApp(0), 0);
  ASSERT_EQ(QELSetupRegisterAsDefApp(0), 1);
  EXPECT_EQ(Dump(RegHive::kClassesRoot, "qelmont.rosta32"),
            "[qelmont.rosta32]\n"
            "@=QEL-Adressverwaltung\n"
            "FriendlyTypeName=QEL-Adressverwaltung\n"
            "[qelmont.rosta32\\DefaultIcon]\n"
            "@=C:\\DORNAKE\\BRELLOCK\\ROSTA32.EXE,0\n"
            "[qelmont.rosta32\\shell]\n"
            "[qelmont.rosta32\\shell\\open]\n"
            "[qelmont.rosta32\\shell\\open\\command]\n"
            "@=\"C:\\DORNAKE\\BRELLOCK\\ROSTA32.EXE\" \"%1\"\n");
  EXPECT_EQ(Dump(RegHive::kLocalMachine, "SOFTWARE\\Qelmont"),
            "[SOFTWARE\\Qelmont]\n"
            "[SOFTWARE\\Qelmont\\rosta32]\n"
            "[SOFTWARE\\Qelmont\\rosta32\\Capabilities]\n"
            "ApplicationName=QEL-Adressverwaltung\n"
            "ApplicationDescription=Die Adressverwaltung der Qelmont Systems\n"
            "[SOFTWARE\\Qelmont\\rosta32\\Capabilities\\FileAssociations]\n"
            ".vcf=qelmont.rosta32\n");
  // The RegisteredApplications entry points at the Capabilities key written above.
  EXPECT_EQ(RegisteredApplication("Qelmont.rosta32"), "SOFTWARE\\Qelmont\\rosta32\\Capabilities");
  EXPECT_EQ(QELSetupIsRegisteredAsDefApp(0), 1);
  // Registering over an existing registration succeeds and leaves it valid.
  EXPECT_EQ(QELSetupRegisterAsDefApp(0), 1) << "again over itself";
  EXPECT_EQ(QELSetupIsRegisteredAsDefApp(0), 1);

  // Any value edited by hand, or the older unquoted command, reads as not registered.
  struct Edit {
    RegHive hive;
    const char* key;
    const char* name;
    const char* value;
  } edits[] = {
      {RegHive::kLocalMachine, "SOFTWARE\\Qelmont\\rosta32\\Capabilities", "ApplicationDescription", "Andere"},
      {RegHive::kClassesRoot, "qelmont.rosta32\\shell\\open\\command", "", "C:\\DORNAKE\\BRELLOCK\\ROSTA32.EXE %1"},
      {RegHive::kLocalMachine, "SOFTWARE\\Qelmont\\rosta32\\Capabilities\\FileAssociations", ".vcf", ""},
      {RegHive::kLocalMachine, "SOFTWARE\\RegisteredApplications", "Qelmont.rosta32", "x"},
      {RegHive::kClassesRoot, "qelmont.rosta32\\DefaultIcon", "", "C:\\DORNAKE\\BRELLOCK\\ROSTA32.EXE,1"},
  };
  // Each edit is made to a fresh registration, so exactly one value differs from what was written;
  // the test answering 0 each time shows it compares every one of these values, including the
  // quoting of the command and the icon index.
  for (const Edit& e : edits) {
    ASSERT_EQ(QELSetupRegisterAsDefApp(0), 1);
    ASSERT_TRUE(platform::RegSetString(e.hive, e.key, e.name, e.value));
    EXPECT_EQ(QELSetupIsRegisteredAsDefApp(0), 0) << e.key << " " << e.name;
  }
  ASSERT_EQ(QELSetupRegisterAsDefApp(0), 1);
  // Deleting a value, rather than changing it, must also make the test fail.
  ASSERT_TRUE(platform::RegDeleteValue(RegHive::kClassesRoot, "qelmont.rosta32", "FriendlyTypeName"));
  EXPECT_EQ(QELSetupIsRegisteredAsDefApp(0), 0) << "a missing value";
}

TEST_F(DefaultProgram, TheProgramFolderFollowsTheInstallDirectory) {
  // The program folder is BRELLOCK below the install directory, so the registered paths follow
  // this setting.
  QELSetupSetInstallDirectory("D:\\Mein Programm");
  ASSERT_EQ(QELSetupRegisterAsDefApp(0), 1);
  std::string command;
  ASSERT_TRUE(platform::RegQueryString(RegHive::kClassesRoot, "qelmont.rosta32\\shell\\open\\command", "", &command));
  EXPECT_EQ(command, "\"D:\\Mein Programm\\BRELLOCK\\ROSTA32.EXE\" \"%1\"") << "one word despite the blank";
}

TEST_F(DefaultProgram, AProgramInTheCurrentFolderIsRegisteredByItsAbsolutePath) {
  qeltest::TempDir here;
  qeltest::WriteFileBytes(here.file("ROSTA32.EXE"), "MZ");
  const std::string before = std::filesystem::current_path().string();
  // The current folder is restored before any ASSERT, because a failing ASSERT returns early and
  // would otherwise leave the process in the temporary folder.
  ASSERT_EQ(chdir(here.path().c_str()), 0);
  const int32_t registered = QELSetupRegisterAsDefApp(0);
  const int32_t tested = QELSetupIsRegisteredAsDefApp(0);
  ASSERT_EQ(chdir(before.c_str()), 0);
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(tested, 1);
  std::string command, icon;
  platform::RegQueryString(RegHive::kClassesRoot, "qelmont.rosta32\\shell\\open\\command", "", &command);
  platform::RegQueryString(RegHive::kClassesRoot, "qelmont.rosta32\\DefaultIcon", "", &icon);
  // The program was found in the current folder, but the command and the icon carry its absolute
  // path.
  EXPECT_EQ(command, "\"" + here.file("ROSTA32.EXE") + "\" \"%1\"");
  EXPECT_EQ(icon, here.file("ROSTA32.EXE") + ",0");
}

TEST_F(DefaultProgram, UnregisteringKeepsTheMakersKeyForOtherPrograms) {
  // Another program's entry under RegisteredApplications must survive the removal.
  ASSERT_TRUE(platform::RegSetString(RegHive::kLocalMachine, "SOFTWARE\\RegisteredApplications", "Other", "x"));
  ASSERT_EQ(QELSetupRegisterAsDefApp(0), 1);
  // A sibling key under the maker's key stands for another program, so SOFTWARE\Qelmont must not
  // be deleted while it exists.
  ASSERT_TRUE(platform::RegCreateKey(RegHive::kLocalMachine, "SOFTWARE\\Qelmont\\kovra32\\Capabilities"));
  EXPECT_EQ(QELSetupUnRegisterAsDefApp(0), 1);
  EXPECT_EQ(Dump(RegHive::kClassesRoot, "qelmont.rosta32"), "");
  EXPECT_EQ(Dump(RegHive::kLocalMachine, "SOFTWARE\\Qelmont"),
            "[SOFTWARE\\Qelmont]\n[SOFTWARE\\Qelmont\\kovra32]\n[SOFTWARE\\Qelmont\\kovra32\\Capabilities]\n");
  EXPECT_EQ(RegisteredApplication("Qelmont.rosta32"), "(none)");
  EXPECT_EQ(RegisteredApplication("Other"), "x");
  EXPECT_EQ(QELSetupIsRegisteredAsDefApp(0), 0);

  ASSERT_TRUE(platform::RegDeleteKey(RegHive::kLocalMachine, "SOFTWARE\\Qelmont\\kovra32"));
  // Once the sibling is gone, unregistering again removes the now-empty maker's key and still
  // answers 1, as does a third call with nothing left.
  EXPECT_EQ(QELSetupUnRegisterAsDefApp(0), 1) << "twice";
  EXPECT_FALSE(platform::RegKeyExists(RegHive::kLocalMachine, "SOFTWARE\\Qelmont")) << "nothing left below it";
  EXPECT_EQ(QELSetupUnRegisterAsDefApp(0), 1) << "and a third time";
}

TEST_F(DefaultProgram, OtherIndexesAndADamagedHiveAnswerZero) {
  // Only index 0 is known; each other index answers 0 for all three calls.
  for (int32_t index : {1, -1, 1000}) {
    EXPECT_EQ(QELSetupRegisterAsDefApp(index), 0) << index;
    EXPECT_EQ(QELSetupUnRegisterAsDefApp(index), 0) << index;
    EXPECT_EQ(QELSetupIsRegisteredAsDefApp(index), 0) << index;
  }
  // The calls with unknown indexes wrote nothing.
  EXPECT_FALSE(platform::RegKeyExists(RegHive::kClassesRoot, "qelmont.rosta32"));

  ASSERT_EQ(QELSetupRegisterAsDefApp(0), 1);
  const std::string hive = platform::RegistryHivePath(RegHive::kLocalMachine);
  const std::string kept = qeltest::ReadFileBytes(hive);
  // The local-machine hive file is overwritten with unparseable text to simulate damage.
  qeltest::WriteFileBytes(hive, "[unclosed\n\"x\"=bogus\n");
  EXPECT_EQ(QELSetupIsRegisteredAsDefApp(0), 0);
  EXPECT_EQ(QELSetupRegisterAsDefApp(0), 0);
  // This answers 0, but its classes-root part still runs, as the check after the hive is restored
  // shows.
  EXPECT_EQ(QELSetupUnRegisterAsDefApp(0), 0);
  EXPECT_EQ(qeltest::ReadFileBytes(hive), "[unclosed\n\"x\"=bogus\n") << "a damaged hive is never overwritten";
  qeltest::WriteFileBytes(hive, kept);
  EXPECT_EQ(QELSetupIsRegisteredAsDefApp(0), 0) << "the unregistration removed the classes root's keys";
  EXPECT_EQ(QELSetupRegisterAsDefApp(0), 1);
  EXPECT_EQ(QELSetupIsRegisteredAsDefApp(0), 1);
}

}  // namespace
