// The data-folder search, run in a helper program placed in a temporary
// program folder ("<tmp>/DORNAKE/BRELLOCK"), against a temporary platform
// root (registry hives and win.ini).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/win/registry.h"
#include "platform/root.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/temp_dir.h"

namespace {

const char kConfig[] = "Software\\Qelmont Systems\\Config";

class DataFolderSearch : public ::testing::Test {
 public:
  void SetUp() override {
    // DORNAKE must be made before BRELLOCK, since mkdir makes one level at a time; the BLDAT
    // folder is looked for beside BRELLOCK, inside DORNAKE.
    ASSERT_EQ(mkdir(dir_.file("DORNAKE").c_str(), 0755), 0);
    program_folder_ = dir_.file("DORNAKE/BRELLOCK");
    ASSERT_EQ(mkdir(program_folder_.c_str(), 0755), 0);
    const std::string helper = std::string(QEL_TEST_HELPER_DIR) + "/config_probe";
    program_ = program_folder_ + "/config_probe";
    // A hard link keeps the helper's mode bits; a copy needs the executable mode set again with
    // chmod.
    if (link(helper.c_str(), program_.c_str()) != 0) {  // another file system: copy
      qeltest::WriteFileBytes(program_, qeltest::ReadFileBytes(helper));
      ASSERT_EQ(chmod(program_.c_str(), 0755), 0);
    }
  }

  // The helper's answer to one command, started afresh (a new process has a
  // fresh registry instance and cache).
  std::string Ask(const std::string& command) {
    qeltest::PeerProcess peer(program_);
    std::string answer = peer.Ask(command);
    // Each answer starts with '='; the marker is checked and cut off, so "no folder" comes back as
    // an empty string.
    EXPECT_EQ(answer.substr(0, 1), "=");
    return answer.substr(1);
  }

  // The INI is written beside the program, the first source the search reads.
  void LocalIni(const std::string& text) { qeltest::WriteFileBytes(program_folder_ + "/QELLOCAL.INI", text); }
  void Registry(platform::RegHive hive, const char* name, const char* value) {
    ASSERT_TRUE(platform::RegSetString(hive, kConfig, name, value));
  }
  void WinIni(const std::string& text) { qeltest::WriteFileBytes(platform::PlatformRoot() + "/win.ini", text); }

  // root_ is declared before dir_, so it is made first and destroyed last.
  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
  std::string program_folder_;
  std::string program_;
};

TEST_F(DataFolderSearch, TheFirstSourceThatGivesAFolderWins) {
  using platform::RegHive;
  struct Case {
    const char* name;
    std::function<void(DataFolderSearch*)> setup;
    const char* command;
    std::string expected;  // "@" stands for the temporary folder
  };
  // In "find", the first number switches on the BLDAT fallback, as the first two rows show.
  const Case cases[] = {
      {"nothing anywhere, no fallback", [](DataFolderSearch*) {}, "find 0 0 0", ""},
      {"nothing anywhere, fallback: BLDAT beside the program folder even when missing",
       [](DataFolderSearch*) {}, "find 1 0 0", "@/DORNAKE/BLDAT"},
      {"QELLOCAL.INI wins over everything",
       [](DataFolderSearch* t) {
         t->LocalIni("[BLINIT]\r\nQELPath=C:\\LOCAL\r\n");
         t->Registry(RegHive::kCurrentUser, "Dir", "C:\\HKCU");
         t->WinIni("[QELDir]\r\nIniDirectory=C:\\WININI\r\n");
       },
       "find 1 0 0", "C:\\LOCAL"},
      {"QELLOCAL.INI with an empty QELPath goes on to the registry",
       [](DataFolderSearch* t) {
         // Section and key names match regardless of case, and an empty QELPath counts as no
         // answer, so the search goes on.
         t->LocalIni("[blinit]\r\nqelpath=\r\n");
         t->Registry(RegHive::kCurrentUser, "Dir", "C:\\HKCU");
       },
       "find 1 0 0", "C:\\HKCU"},
      {"current user before local machine",
       [](DataFolderSearch* t) {
         t->Registry(RegHive::kCurrentUser, "Dir", "C:\\HKCU");
         t->Registry(RegHive::kLocalMachine, "Dir", "C:\\HKLM");
       },
       "find 1 0 0", "C:\\HKCU"},
      {"local machine when the current user has neither value",
       [](DataFolderSearch* t) { t->Registry(RegHive::kLocalMachine, "Dir", "C:\\HKLM"); }, "find 0 0 0",
       "C:\\HKLM"},
      {"current user with only WorkStation: the local machine is not read, win.ini is",
       [](DataFolderSearch* t) {
         t->Registry(RegHive::kCurrentUser, "WorkStation", "7");
         t->Registry(RegHive::kLocalMachine, "Dir", "C:\\HKLM");
         // win.ini may hold comment lines and blanks around '='; the quotes and trailing blank
         // around the value are removed.
         t->WinIni("; x\r\n[QELDir]\r\nIniDirectory = \"C:\\WININI\" \r\n");
       },
       "find 0 0 0", "C:\\WININI"},
      {"an existing BLDAT beside the program folder",
       [](DataFolderSearch* t) { ASSERT_EQ(mkdir(t->dir_.file("DORNAKE/BLDAT").c_str(), 0755), 0); },
       "find 1 0 0", "@/DORNAKE/BLDAT"},
      {"main ini file name", [](DataFolderSearch* t) { t->Registry(RegHive::kCurrentUser, "Dir", "C:\\DORNAKE\\BLDAT\\"); },
       "blinit -", "C:\\DORNAKE\\BLDAT\\BLINIT.INI"},
      {"user ini file name", [](DataFolderSearch* t) { t->Registry(RegHive::kCurrentUser, "Dir", "C:\\DORNAKE\\BLDAT"); },
       "blinit AB", "C:\\DORNAKE\\BLDAT\\BLINITAB.INI"},
      {"user ini file name beside the program", [](DataFolderSearch*) {}, "blinit AB",
       "@/DORNAKE/BLDAT/BLINITAB.INI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qeltest::ScopedPlatformRoot fresh;  // fresh hives and win.ini for the case
    // Leftovers of the previous row are removed, since they live in dir_, which outlives the rows;
    // rmdir succeeds only on an empty folder, which BLDAT is here.
    std::remove((program_folder_ + "/QELLOCAL.INI").c_str());
    rmdir(dir_.file("DORNAKE/BLDAT").c_str());
    c.setup(this);
    std::string expected = c.expected;
    // For example "@/DORNAKE/BLDAT" becomes "<tmp>/DORNAKE/BLDAT".
    if (!expected.empty() && expected[0] == '@') expected = dir_.path() + expected.substr(1);
    EXPECT_EQ(Ask(c.command), expected);
  }
}

// One probe process serves every step here, so its registry instance and cache last between
// commands: "find 1 1 1" rereads the registry and stores the folder, and "find 1 0 1" answers from
// that cache until clearcache empties it.
TEST_F(DataFolderSearch, CacheAndRegistryReload) {
  platform::RegSetString(platform::RegHive::kCurrentUser, kConfig, "Dir", "C:\\FIRST");
  qeltest::PeerProcess peer(program_);
  EXPECT_EQ(peer.Ask("find 1 0 0"), "=C:\\FIRST");
  platform::RegSetString(platform::RegHive::kCurrentUser, kConfig, "Dir", "C:\\SECOND");
  EXPECT_EQ(peer.Ask("find 1 0 0"), "=C:\\FIRST");   // the registry is read once
  EXPECT_EQ(peer.Ask("find 1 1 1"), "=C:\\SECOND");  // reloaded, and now cached
  platform::RegSetString(platform::RegHive::kCurrentUser, kConfig, "Dir", "C:\\THIRD");
  EXPECT_EQ(peer.Ask("find 1 0 1"), "=C:\\SECOND");  // the cache comes first
  EXPECT_EQ(peer.Ask("clearcache"), "=");
  EXPECT_EQ(peer.Ask("find 1 0 1"), "=C:\\THIRD");
  // setcache stores a folder directly, and blinit then builds its file name from that folder.
  EXPECT_EQ(peer.Ask("setcache /srv/cached"), "=");
  EXPECT_EQ(peer.Ask("blinit ZZ"), "=/srv/cached/BLINITZZ.INI");
  // "program" answers the folder the helper runs from.
  EXPECT_EQ(peer.Ask("program"), "=" + program_folder_);
}

}  // namespace
