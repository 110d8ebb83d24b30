// Copies into a folder that others may write: the target is replaced by a
// new file (a link there included, never followed), no link below the
// folder the copy was given is followed, and the refusals of CopyFile hold
// for the target as it is opened. ForceDirectoriesBelow makes folders the
// same way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qeltest::ReadFileBytes;
using qeltest::WriteFileBytes;

class CopyBelow : public ::testing::Test {
 protected:
  // base/ with a folder, a read-only file, a folder in a target's place and
  // links to the decoy folder outside it; the source beside base/.
  void SetUp() override {
    WriteFileBytes(decoy_.file("X.TXT"), "decoy");
    fs::create_directories(Base("DIR/TAKEN.TXT"));
    WriteFileBytes(Base("DIR/RO.TXT"), "read-only");
    ::chmod(Base("DIR/RO.TXT").c_str(), 0444);
    fs::create_directory_symlink(decoy_.path(), Base("LINK"));
    fs::create_symlink(decoy_.file("X.TXT"), Base("DIR/X.TXT"));
    WriteFileBytes(source_, "new bytes");
    ::chmod(source_.c_str(), 0640);
    fs::last_write_time(source_, fs::file_time_type::clock::now() - std::chrono::hours(30));
  }
  std::string Base(const std::string& relative = "") const {
    return relative.empty() ? base_.path() : base_.file(relative);
  }
  bool DecoyWhole() const {
    return qeltest::FolderNames(decoy_.path()) == std::vector<std::string>{"X.TXT"} &&
           ReadFileBytes(decoy_.file("X.TXT")) == "decoy";
  }
  // The names in base/DIR that begin with "." (temporaries left over).
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> names;
    for (const std::string& name : qeltest::FolderNames(Base("DIR")))
      if (name[0] == '.') names.push_back(name);
    return names;
  }

  qeltest::TempDir base_, decoy_, source_dir_;
  std::string source_ = source_dir_.file("SOURCE.TXT");
};

TEST_F(CopyBelow, TheTargetIsReplacedByANewFileOfTheSourcesBytesRightsAndDate) {
  for (const char* target : {"DIR/NEW.TXT", "DIR/X.TXT" /* a link */, "DIR\\NEW.TXT" /* again, over the copy */}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(platform::CopyFileBelow(source_, Base(), Base(target))) << platform::GetLastError();
    std::string native = Base(target);
    for (char& c : native)
      if (c == '\\') c = '/';
    struct stat st;
    ASSERT_EQ(::lstat(native.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFileBytes(native), "new bytes");
    EXPECT_EQ(fs::last_write_time(native), fs::last_write_time(source_));
  }
  EXPECT_TRUE(DecoyWhole());
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(CopyBelow, WhatMayNotBeReplacedOrLiesBehindALinkIsRefusedAndNothingChanges) {
  const platform::FileHandle held = platform::CreateFile(
      Base("DIR/HELD.TXT"), platform::kGenericRead | platform::kGenericWrite, platform::kFileShareRead,
      platform::kCreateNew, platform::kFileAttributeNormal);
  ASSERT_NE(held, platform::kInvalidFileHandle);
  struct Case {
    std::string target;
    std::string base;
    uint32_t error;
  } const cases[] = {
      {Base("DIR/RO.TXT"), Base(), platform::kErrorAccessDenied},
      {Base("DIR/TAKEN.TXT"), Base(), platform::kErrorAccessDenied},
      {Base("DIR/HELD.TXT"), Base(), platform::kErrorSharingViolation},
      {Base("LINK/X.TXT"), Base(), platform::kErrorStoppedOnSymlink},
      {Base("NODIR/X.TXT"), Base(), platform::kErrorPathNotFound},
      {Base("DIR/X.TXT"), Base("DIR/TAKEN.TXT"), platform::kErrorBadPathName},
      {Base("NODIR/NEW.TXT"), Base("NODIR"), platform::kErrorPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " below " + c.base);
    platform::SetLastError(0);
    EXPECT_FALSE(platform::CopyFileBelow(source_, c.base, c.target));
    EXPECT_EQ(platform::GetLastError(), c.error);
  }
  platform::CloseHandle(held);
  EXPECT_EQ(ReadFileBytes(Base("DIR/RO.TXT")), "read-only");
  EXPECT_EQ(ReadFileBytes(Base("DIR/HELD.TXT")), "");
  EXPECT_FALSE(fs::exists(Base("DIR/NEW.TXT")));
  EXPECT_TRUE(DecoyWhole());
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(CopyBelow, FoldersAreMadeBelowTheFolderWithoutFollowingALink) {
  EXPECT_TRUE(platform::ForceDirectoriesBelow(Base(), Base()));
  EXPECT_TRUE(platform::ForceDirectoriesBelow(Base(), Base("DIR")));
  EXPECT_TRUE(platform::ForceDirectoriesBelow(Base(), Base("NEW/DEEP/ER")));
  EXPECT_TRUE(fs::is_directory(Base("NEW/DEEP/ER")));
  struct Case {
    const char* path;
    uint32_t error;
  } const cases[] = {
      {"LINK/NEW", platform::kErrorStoppedOnSymlink},
      {"LINK", platform::kErrorStoppedOnSymlink},
      {"DIR/RO.TXT/NEW", platform::kErrorDirectory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    platform::SetLastError(0);
    EXPECT_FALSE(platform::ForceDirectoriesBelow(Base(), Base(c.path)));
    EXPECT_EQ(platform::GetLastError(), c.error);
  }
  EXPECT_TRUE(DecoyWhole());
}

}  // namespace
