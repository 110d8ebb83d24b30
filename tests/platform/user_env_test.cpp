/*
 * Checks the platform's environment and user-information calls against the real process: setting,
 * reading and removing variables with their error codes, the user name from the password entry of
 * the effective user, and the computer name derived from the host name with its 15-character
 * limit. It also checks known folders mapped to XDG folders and user-dirs.dirs, and the language
 * taken from the locale variables.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/env.h"
#include "platform/win/user_info.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/temp_dir.h"

namespace {

TEST(Environment, GetSetAndRemove) {
  std::string value;
  const std::string seven = "7";
  // SetEnvironmentVariable takes a pointer: a string sets the value and nullptr removes the
  // variable.
  ASSERT_TRUE(platform::SetEnvironmentVariable("WORK_STATION_1", &seven));
  ASSERT_TRUE(platform::GetEnvironmentVariable("WORK_STATION_1", &value));
  EXPECT_EQ(value, "7");
  EXPECT_EQ(platform::EnvironmentValue("WORK_STATION_1"), "7");
  ASSERT_TRUE(platform::SetEnvironmentVariable("WORK_STATION_1", nullptr));
  EXPECT_FALSE(platform::GetEnvironmentVariable("WORK_STATION_1", &value));
  // A removed variable fails the getter with kErrorEnvVarNotFound, while EnvironmentValue gives an
  // empty string for both a removed and an empty variable.
  EXPECT_EQ(platform::GetLastError(), platform::kErrorEnvVarNotFound);
  EXPECT_EQ(platform::EnvironmentValue("WORK_STATION_1"), "");
  const std::string empty;
  ASSERT_TRUE(platform::SetEnvironmentVariable("WORK_STATION_1", &empty));  // set, but empty
  EXPECT_TRUE(platform::GetEnvironmentVariable("WORK_STATION_1", &value));
  EXPECT_EQ(value, "");
  // A name holding '=' is refused with kErrorInvalidParameter, and an empty name is refused as
  // well.
  EXPECT_FALSE(platform::SetEnvironmentVariable("A=B", &seven));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
  EXPECT_FALSE(platform::SetEnvironmentVariable("", &seven));
}

TEST(UserInfo, UserNameIsTheLogonName) {
  std::string name;
  ASSERT_TRUE(platform::GetUserName(&name));
  struct passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(name, pw->pw_name);
  // Utf16Length counts UTF-16 units of UTF-8 text: a, ä and b take one unit each and the emoji a
  // surrogate pair, 5 in all.
  EXPECT_EQ(platform::Utf16Length("aäb😀"), 5u);  // the emoji takes two units
}

TEST(UserInfo, ComputerNameFollowsTheWindowsRules) {
  struct Case {
    const char* host;
    bool ok;
    const char* name;
  };
  // The computer name is the host name up to its first dot, in capitals; a name that does not fit
  // fails and leaves the output empty.
  const Case cases[] = {
      {"build-host", true, "BUILD-HOST"},
      {"ws07.firma.example", true, "WS07"},            // up to the first "."
      {"exactly15chars.", true, "EXACTLY15CHARS"},    // 14
      {"fifteen-chars-x", true, "FIFTEEN-CHARS-X"},   // 15 fits the buffer of 16
      {"sixteen-chars-xy", false, ""},                // 16 does not: error 111
      {"", false, ""},
  };
  for (const Case& c : cases) {
    std::string name = "junk";
    // The error is cleared first so a stale code cannot pass the overflow check; the empty host is
    // not held to any error code.
    platform::SetLastError(0);
    EXPECT_EQ(platform::ComputerNameFromHostName(c.host, &name), c.ok) << c.host;
    EXPECT_EQ(name, c.name) << c.host;
    if (!c.ok && c.host[0] != '\0') {
      EXPECT_EQ(platform::GetLastError(), platform::kErrorBufferOverflow);
    }
  }
  // The live host name must give GetComputerName the same result as the conversion, whether it
  // succeeds or fails.
  char host[256] = {0};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  std::string expected, actual;
  bool ok = platform::ComputerNameFromHostName(host, &expected);
  EXPECT_EQ(platform::GetComputerName(&actual), ok);
  EXPECT_EQ(actual, expected);
}

TEST(UserInfo, KnownFoldersMapToXdgFolders) {
  qeltest::TempDir home;
  // HOME points at a fresh folder and the XDG variables are cleared, so each known folder falls
  // back to its default under HOME.
  setenv("HOME", home.path().c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_STATE_HOME");
  unsetenv("XDG_CONFIG_HOME");
  using platform::KnownFolder;
  EXPECT_EQ(platform::GetKnownFolderPath(KnownFolder::kLocalAppData), home.path() + "/.local/share");
  EXPECT_EQ(platform::GetKnownFolderPath(KnownFolder::kLocalAppDataLow), home.path() + "/.local/state");
  EXPECT_EQ(platform::GetKnownFolderPath(KnownFolder::kRoamingAppData), home.path() + "/.config");
  EXPECT_EQ(platform::GetKnownFolderPath(KnownFolder::kDocuments), home.path() + "/Documents");
  EXPECT_EQ(platform::GetKnownFolderPath(KnownFolder::kProfile), home.path());

  // An absolute XDG value is used with its trailing slash dropped, and the relative XDG_STATE_HOME
  // is ignored in favour of the default.
  setenv("XDG_DATA_HOME", "/srv/data/", 1);
  setenv("XDG_CONFIG_HOME", (home.path() + "/cfg").c_str(), 1);
  setenv("XDG_STATE_HOME", "relative/ignored", 1);
  ASSERT_EQ(mkdir((home.path() + "/cfg").c_str(), 0755), 0);
  // user-dirs.dirs is read from the config folder: $HOME is expanded, an absolute path is taken as
  // it stands, and the comment line is skipped.
  qeltest::WriteFileBytes(home.path() + "/cfg/user-dirs.dirs",
                          "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DESKTOP_DIR=\"/srv/desk\"\n");
  EXPECT_EQ(platform::GetKnownFolderPath(KnownFolder::kLocalAppData), "/srv/data");
  EXPECT_EQ(platform::GetKnownFolderPath(KnownFolder::kLocalAppDataLow), home.path() + "/.local/state");
  EXPECT_EQ(platform::GetKnownFolderPath(KnownFolder::kRoamingAppData), home.path() + "/cfg");
  EXPECT_EQ(platform::GetKnownFolderPath(KnownFolder::kDocuments), home.path() + "/Dokumente");
  EXPECT_EQ(platform::GetKnownFolderPath(KnownFolder::kDesktop), "/srv/desk");
}

TEST(UserInfo, UserLanguageTakesTheFirstLocaleSettingThatIsSet) {
  struct Case {
    const char *lc_all, *lc_messages, *lang, *expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, "fr_CH.UTF-8", "fr_CH.UTF-8"},
      {"", "it_IT", "fr_CH.UTF-8", "it_IT"},
      {"de_DE", "it_IT", "fr_CH", "de_DE"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    auto set = [](const char* name, const char* value) {
      if (value != nullptr) setenv(name, value, 1);
      else unsetenv(name);
    };
    set("LC_ALL", c.lc_all);
    set("LC_MESSAGES", c.lc_messages);
    set("LANG", c.lang);
    EXPECT_EQ(platform::UserLanguage(), c.expected);
  }
}

}  // namespace
