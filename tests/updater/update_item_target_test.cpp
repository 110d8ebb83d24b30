/*
 * Tests the two helpers applied to each zip entry of an update. updateItemTarget turns a stored
 * entry name into a path inside the given folder, or returns false. updateItemMode picks the
 * permission bits of the written file. Each test runs a table of inputs against expected results,
 * with the stored name in each failure message.
 */
#include "updater/UpdateItemTarget.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/file.h"
#include "tests/testsupport/temp_dir.h"

namespace {

TEST(UpdateItemTarget, NamesInsideTheFolderAreJoinedAndOthersRefused) {
  qeltest::TempDir dir;
  struct Case {
    const char* stored;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"menu", "/menu"},
      {"Bin\\tolvane.EXE", "/Bin/tolvane.EXE"},
      {"a/./b//c.txt", "/a/b/c.txt"},
      {"..\\x.exe", nullptr},
      {"a/../../x", nullptr},
      {"a/..", nullptr},
      {"/etc/passwd", nullptr},
      {"\\x.exe", nullptr},
      {"C:x.exe", nullptr},
      {"C:\\x.exe", nullptr},
      {"./", nullptr},
      {"", nullptr},
  };
  // In the joined cases, backslashes act as separators and "." and empty parts drop out. The
  // refused ones climb out through "..", start at a root, backslash or drive letter, or name
  // nothing at all ("a/..", "./", "").
  for (const Case& c : cases) {
    std::string target;
    const bool ok = updateItemTarget(dir.path(), c.stored, &target);
    if (c.expected == nullptr) {
      // The target is printed too, so a wrongly accepted name shows where it would have gone.
      EXPECT_FALSE(ok) << c.stored << " -> " << target;
    } else {
      ASSERT_TRUE(ok) << c.stored;
      EXPECT_EQ(target, dir.path() + c.expected) << c.stored;
    }
  }
}

TEST(UpdateItemTarget, ExistingPartsMatchWithoutCaseAndLinksAreRefused) {
  qeltest::TempDir dir;
  ASSERT_TRUE(platform::CreateDirectory(dir.file("Bin")));
  std::string target;
  // "BIN" meets the existing "Bin": the target takes the spelling already on disk.
  ASSERT_TRUE(updateItemTarget(dir.path(), "BIN/new.dll", &target));
  EXPECT_EQ(target, dir.file("Bin/new.dll"));

  qeltest::TempDir outside;
  // A link to a folder outside the installation refuses every name that passes through it.
  ASSERT_EQ(symlink(outside.path().c_str(), dir.file("out").c_str()), 0);
  EXPECT_FALSE(updateItemTarget(dir.path(), "out/x.exe", &target));
  // The link's target "f" is never created, so a dangling link to a file is refused as well.
  ASSERT_EQ(symlink(outside.file("f").c_str(), dir.file("linkfile").c_str()), 0);
  EXPECT_FALSE(updateItemTarget(dir.path(), "linkfile", &target));
}

// "menu" and "tolvane" in any case, with or without ".exe" and in a subfolder, come out 0755 even
// when stored as 0600. Other names keep a stored 0640, turn a stored 06777 into 0755, and get 0644
// without a stored mode.
TEST(UpdateItemTarget, ModesOfTheTwoProgramsOfUnixItemsAndOthers) {
  struct Case {
    const char* name;
    bool has_mode;
    uint32_t mode;
    uint32_t expected;
  } cases[] = {
      {"menu", false, 0, 0755},        {"Bin/MENU.EXE", false, 0, 0755}, {"tolvane.exe", true, 0600, 0755},
      {"Tolvane", false, 0, 0755},     {"a.txt", true, 06777, 0755},    {"b.txt", true, 0640, 0640},
      {"c.dll", false, 0, 0644},       {"menu.ini", false, 0, 0644},
  };
  for (const Case& c : cases) {
    platform::ZipItem item;
    item.name = c.name;
    item.has_unix_mode = c.has_mode;
    item.unix_mode = c.mode;
    EXPECT_EQ(updateItemMode(item), c.expected) << c.name;
  }
}

}  // namespace
