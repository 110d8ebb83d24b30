// ForceDirectories: a folder with every missing parent.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/temp_dir.h"

namespace {

TEST(ForceDirectories, CreatesMissingParentsAndAcceptsAnExistingFolder) {
  qeltest::ScopedPlatformRoot root;
  qeltest::TempDir dir;
  EXPECT_TRUE(platform::ForceDirectories(dir.file("a/b/c")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b/c")));
  // A trailing separator on a folder that already exists still succeeds.
  EXPECT_TRUE(platform::ForceDirectories(dir.file("a/b/c/")));
  // Windows form through the drive table, an existing part in another case.
  ASSERT_TRUE(platform::SetDriveMapping("C", dir.path()));
  // With C mapped to dir, "A\B" matches the existing "a/b" regardless of case, so only SETUPCACHE
  // is created, under a/b.
  EXPECT_TRUE(platform::ForceDirectories("C:\\A\\B\\SETUPCACHE"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b/SETUPCACHE")));
}

TEST(ForceDirectories, AFileInThePathFails) {
  qeltest::TempDir dir;
  qeltest::WriteFileBytes(dir.file("file"), "x");
  // An existing file at the path is reported as kErrorDirectory.
  EXPECT_FALSE(platform::ForceDirectories(dir.file("file")));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorDirectory);
  EXPECT_FALSE(platform::ForceDirectories(dir.file("file/sub")));
  // Only a nonzero error is required for a path running through a file.
  EXPECT_NE(platform::GetLastError(), 0u);
}

}  // namespace
