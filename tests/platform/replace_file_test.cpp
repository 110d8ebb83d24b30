// The atomic whole-file replace: the old file survives every failure byte for
// byte, and share modes of other handles are respected.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/win/profile_file.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/temp_dir.h"

namespace {

TEST(ReplaceFileAtomically, ReplacesAndKeepsThePermissions) {
  qeltest::TempDir dir;
  const std::string file = dir.file("DATA.CSV");
  qeltest::WriteFileBytes(file, "old");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(platform::ReplaceFileAtomically(file, "new content"));
  EXPECT_EQ(qeltest::ReadFileBytes(file), "new content");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(qeltest::FolderNames(dir.path()), std::vector<std::string>{"DATA.CSV"});  // no temporary file left
}

// A handle that lets nobody write (a writer at work, or a reader denying
// writers) keeps the file as it is; a handle that shares writing does not.
TEST(ReplaceFileAtomically, RefusesAFileHeldWithoutWriteSharing) {
  qeltest::TempDir dir;
  const std::string file = dir.file("DATA.CSV");
  qeltest::WriteFileBytes(file, "old");
  struct Holder {
    uint32_t access;
    uint32_t share;
    bool refused;
  };
  const Holder holders[] = {
      {platform::kGenericWrite, 0, true},
      {platform::kGenericRead, platform::kFileShareRead, true},
      {platform::kGenericRead, platform::kFileShareRead | platform::kFileShareWrite, false},
  };
  for (const Holder& h : holders) {
    qeltest::WriteFileBytes(file, "old");
    platform::FileHandle other = platform::CreateFile(file, h.access, h.share, platform::kOpenExisting,
                                                      platform::kFileAttributeNormal);
    ASSERT_NE(other, platform::kInvalidFileHandle);
    const bool ok = platform::ReplaceFileAtomically(file, "new");
    EXPECT_EQ(ok, !h.refused) << h.share;
    if (h.refused) {
      EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation);
      EXPECT_EQ(qeltest::ReadFileBytes(file), "old");
    } else {
      EXPECT_EQ(qeltest::ReadFileBytes(file), "new");
    }
    platform::CloseHandle(other);
    EXPECT_EQ(qeltest::FolderNames(dir.path()), std::vector<std::string>{"DATA.CSV"});
  }
}

// While the replace holds its probe, nobody may open the file denying
// writers; once it is done, they may again.
TEST(ReplaceFileAtomically, TheProbeIsGoneAfterTheReplace) {
  qeltest::TempDir dir;
  const std::string file = dir.file("DATA.CSV");
  qeltest::WriteFileBytes(file, "old");
  ASSERT_TRUE(platform::ReplaceFileAtomically(file, "new"));
  platform::FileHandle exclusive =
      platform::CreateFile(file, platform::kGenericWrite, 0, platform::kOpenExisting, platform::kFileAttributeNormal);
  EXPECT_NE(exclusive, platform::kInvalidFileHandle);
  platform::CloseHandle(exclusive);
}

// A file-size limit (which root cannot bypass) makes the write fail in a
// child process: the old file stays as it was and no temporary file is left.
TEST(ReplaceFileAtomically, AFailedWriteLeavesTheOldFile) {
  qeltest::TempDir dir;
  const std::string file = dir.file("DATA.CSV");
  const std::string old_content(100, 'o');
  qeltest::WriteFileBytes(file, old_content);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
    struct rlimit limit = {10, 10};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    const bool ok = platform::ReplaceFileAtomically(file, std::string(1000, 'n'));
    _exit(ok ? 1 : (platform::GetLastError() != 0 ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(qeltest::ReadFileBytes(file), old_content);
  EXPECT_EQ(qeltest::FolderNames(dir.path()), std::vector<std::string>{"DATA.CSV"});
}

}  // namespace
