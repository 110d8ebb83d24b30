/*
 * Tests StagedFile's sequence of Create on a target path, Write, Finish with a mode, and then
 * Commit. The target keeps its old bytes until Commit, then takes the new bytes and mode, and no
 * staged file is left in the folder. Commit fails with a sharing violation while another handle
 * holds the target, and a later Commit on the same object succeeds. A folder target is refused
 * with access denied. Create under a missing folder fails with path not found.
 */
#include "platform/staged_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/temp_dir.h"

namespace {

TEST(StagedFile, CommitReplacesTheTargetWithItsModeAndLeavesNothingBeside) {
  qeltest::TempDir dir;
  qeltest::WriteFileBytes(dir.file("prog"), "old");
  platform::StagedFile staged;
  ASSERT_TRUE(staged.Create(dir.file("prog")));
  ASSERT_TRUE(staged.Write("new", 3));
  ASSERT_TRUE(staged.Finish(0755));
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("prog")), "old");  // nothing changes before the commit
  ASSERT_TRUE(staged.Commit());
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("prog")), "new");
  struct stat st;
  ASSERT_EQ(stat(dir.file("prog").c_str(), &st), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits, so only the mode from Finish is compared.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // Only the target is left in the folder after the commit, so no staged copy remains beside it.
  EXPECT_EQ(qeltest::FolderNames(dir.path()), std::vector<std::string>{"prog"});
}

TEST(StagedFile, AHeldTargetFailsWithSharingViolationUntilLetGo) {
  qeltest::TempDir dir;
  qeltest::WriteFileBytes(dir.file("lib"), "old");
  // The reader shares read access only, so a replacement of the file is refused while this handle
  // is open.
  platform::FileHandle reader = platform::CreateFile(dir.file("lib"), platform::kGenericRead, platform::kFileShareRead,
                                                     platform::kOpenExisting, platform::kFileAttributeNormal);
  ASSERT_NE(reader, platform::kInvalidFileHandle);
  platform::StagedFile staged;
  ASSERT_TRUE(staged.Create(dir.file("lib")));
  ASSERT_TRUE(staged.Write("new", 3));
  ASSERT_TRUE(staged.Finish(0644));
  EXPECT_FALSE(staged.Commit());
  EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation);
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("lib")), "old");
  platform::CloseHandle(reader);
  // A failed Commit leaves the StagedFile able to try again, and the retry succeeds once the
  // handle is closed.
  EXPECT_TRUE(staged.Commit());
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("lib")), "new");
}

TEST(StagedFile, AnUncommittedFileIsDiscardedAndAFolderTargetRefused) {
  qeltest::TempDir dir;
  ASSERT_TRUE(platform::CreateDirectory(dir.file("sub")));
  {
    platform::StagedFile staged;
    ASSERT_TRUE(staged.Create(dir.file("sub")));
    ASSERT_TRUE(staged.Finish(0644));
    EXPECT_FALSE(staged.Commit());
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
  }
  // Only the folder remains after the uncommitted StagedFile left its scope, so its staged data
  // went with it.
  EXPECT_EQ(qeltest::FolderNames(dir.path()), std::vector<std::string>{"sub"});
  platform::StagedFile staged;
  EXPECT_FALSE(staged.Create(dir.file("missing/x")));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);
}

}  // namespace
