/*
 * Tests cQELRegConfig, the single instance that reads the data folder (Dir) and the workstation
 * number (WorkStation) from the current-user hive, falling back to the local machine only when the
 * current user has neither value, and writes changes back with flush. Each test works in a fresh
 * ScopedPlatformRoot and calls releaseRegConfig first and last, so an instance read from another
 * root is never reused. The last test covers the last-user helpers, where the first recorded user
 * stays until it is set again or reset.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/config/QELLastUser.h"
#include "core/config/cQELRegConfig.h"
#include "platform/win/registry.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using platform::RegHive;
const char kConfig[] = "Software\\Qelmont Systems\\Config";

// The placeholder stays when the value cannot be read, which the flush test uses to see a deleted
// value.
std::string Query(RegHive hive, const char* key, const char* name) {
  std::string text = "<missing>";
  platform::RegQueryString(hive, key, name, &text);
  return text;
}

TEST(RegConfig, ReloadReadsCurrentUserThenLocalMachine) {
  qeltest::ScopedPlatformRoot root;
  cQELRegConfig::releaseRegConfig();
  ASSERT_TRUE(platform::RegSetString(RegHive::kLocalMachine, kConfig, "Dir", "C:\\HKLM"));
  ASSERT_TRUE(platform::RegSetString(RegHive::kLocalMachine, kConfig, "WorkStation", "9"));
  cQELRegConfig* config = cQELRegConfig::getInstance();
  EXPECT_EQ(config->QELDir(), u"C:\\HKLM");
  EXPECT_EQ(config->WorkVar(), u"9");
  EXPECT_TRUE(config->hasReadedFromLocMach());

  // The current user with only one value: the local machine is not read.
  ASSERT_TRUE(platform::RegSetString(RegHive::kCurrentUser, kConfig, "WorkStation", "7"));
  // reload(false) reads the current user first; it holds WorkStation, so Dir is not taken from the
  // local machine and comes back empty.
  config->reload(false);
  EXPECT_EQ(config->QELDir(), u"");
  EXPECT_EQ(config->WorkVar(), u"7");
  EXPECT_FALSE(config->hasReadedFromLocMach());

  ASSERT_TRUE(platform::RegDeleteValue(RegHive::kCurrentUser, kConfig, "WorkStation"));
  config->reload(true);  // only the current user: nothing
  EXPECT_EQ(config->QELDir(), u"");
  EXPECT_FALSE(config->hasReadedFromLocMach());
  // reload keeps the same instance; only releaseRegConfig drops it, so the next getInstance reads
  // afresh and finds the local machine's Dir again.
  EXPECT_EQ(cQELRegConfig::getInstance(), config);
  cQELRegConfig::releaseRegConfig();
  EXPECT_EQ(cQELRegConfig::getInstance()->QELDir(), u"C:\\HKLM");  // read again after release
  cQELRegConfig::releaseRegConfig();
}

TEST(RegConfig, WorkstationNumberFallsBackToTheEnvironment) {
  qeltest::ScopedPlatformRoot root;
  cQELRegConfig::releaseRegConfig();
  unsetenv("WORK_STATION_1");
  // With no workstation number set, getKartenNr returns the named environment variable, empty when
  // it is unset; once SetWorkVar gives a number, that number wins over the environment.
  EXPECT_EQ(cQELRegConfig::getInstance()->getKartenNr(u"WORK_STATION_1"), u"");
  setenv("WORK_STATION_1", "12", 1);
  EXPECT_EQ(cQELRegConfig::getInstance()->getKartenNr(u"WORK_STATION_1"), u"12");
  cQELRegConfig::getInstance()->SetWorkVar(u"3");
  EXPECT_EQ(cQELRegConfig::getInstance()->getKartenNr(u"WORK_STATION_1"), u"3");
  unsetenv("WORK_STATION_1");
  cQELRegConfig::releaseRegConfig();
}

TEST(RegConfig, FlushWritesOnlyChangesAndDeletesEmptyValues) {
  qeltest::ScopedPlatformRoot root;
  cQELRegConfig::releaseRegConfig();
  ASSERT_TRUE(platform::RegSetString(RegHive::kCurrentUser, kConfig, "Dir", "C:\\OLD"));
  ASSERT_TRUE(platform::RegSetString(RegHive::kCurrentUser, kConfig, "WorkStation", "4"));
  cQELRegConfig* config = cQELRegConfig::getInstance();

  // Setting the current value changes nothing, so flush writes nothing.
  config->SetQELDir(u"C:\\OLD");
  EXPECT_FALSE(config->Changed());
  // The value is changed behind the config's back, to show that flush wrote nothing while nothing
  // had changed.
  ASSERT_TRUE(platform::RegSetString(RegHive::kCurrentUser, kConfig, "Dir", "C:\\BY-SOMEONE-ELSE"));
  config->flush(false);
  EXPECT_EQ(Query(RegHive::kCurrentUser, kConfig, "Dir"), "C:\\BY-SOMEONE-ELSE");

  config->SetQELDir(u"C:\\old");  // compared case-sensitively
  EXPECT_TRUE(config->Changed());
  // An empty value makes flush delete WorkStation rather than write an empty string.
  config->SetWorkVar(u"");
  config->flush(true);  // current user: the machine environment is not touched
  EXPECT_FALSE(config->Changed());
  EXPECT_EQ(Query(RegHive::kCurrentUser, kConfig, "Dir"), "C:\\old");
  EXPECT_EQ(Query(RegHive::kCurrentUser, kConfig, "WorkStation"), "<missing>");
  const char kEnv[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  EXPECT_EQ(Query(RegHive::kLocalMachine, kEnv, "WORK_STATION_1"), "<missing>");

  // With the local machine chosen, flush writes both values there, and with true it also sets
  // WORK_STATION_1 in the machine environment key.
  config->SetUseLocalMachine(true);
  config->SetWorkVar(u"8");
  config->flush(true);
  EXPECT_EQ(Query(RegHive::kLocalMachine, kConfig, "Dir"), "C:\\old");
  EXPECT_EQ(Query(RegHive::kLocalMachine, kConfig, "WorkStation"), "8");
  EXPECT_EQ(Query(RegHive::kLocalMachine, kEnv, "WORK_STATION_1"), "8");
  cQELRegConfig::releaseRegConfig();
}

TEST(RegConfig, FlushLetsRegistryErrorsThrough) {
  qeltest::ScopedPlatformRoot root;
  cQELRegConfig::releaseRegConfig();
  cQELRegConfig* config = cQELRegConfig::getInstance();
  // A plain file where the hives' folder belongs makes the write fail; flush must raise
  // ERegistryException with a nonzero error code and " Lasterror " in its message.
  qeltest::WriteFileBytes(root.path() + "/registry", "a file where the hives' folder belongs");
  config->SetUseLocalMachine(true);
  config->SetQELDir(u"C:\\X");
  try {
    config->flush(false);
    FAIL() << "flush raised nothing";
  } catch (const ERegistryException& e) {
    EXPECT_NE(e.ErrorCode(), 0u);
    EXPECT_NE(std::u16string(e.Message()).find(u" Lasterror "), std::u16string::npos);
  }
  cQELRegConfig::releaseRegConfig();
}

// GetLastUser records its argument on the first call and returns the recorded user afterwards;
// SetLastUserIfNotSet changes nothing once a user is recorded, SetLastUser replaces it, and an
// empty first argument records ZZ.
TEST(LastUser, TheFirstCallerDecidesAndEmptyMeansZZ) {
  ResetLastUser();
  EXPECT_EQ(GetLastUser(u"AB"), u"AB");
  EXPECT_EQ(GetLastUser(u"CD"), u"AB");
  SetLastUserIfNotSet(u"EF");
  EXPECT_EQ(GetLastUser(u""), u"AB");
  SetLastUser(u"GH");
  EXPECT_EQ(GetLastUser(u"CD"), u"GH");
  ResetLastUser();
  EXPECT_EQ(GetLastUser(u"CD"), u"CD");
  ResetLastUser();
  EXPECT_EQ(GetLastUser(u""), u"ZZ");  // never the main ini's empty suffix
  EXPECT_EQ(GetLastUser(u"AB"), u"ZZ");
  ResetLastUser();
}

}  // namespace
