// Opening a file that someone else may have put there (kFileFlagRegularFileOnly):
// a regular file only, nothing followed, nothing waited for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/abandoned_files.h"
#include "platform/file.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// The test makes one regular file and five other kinds of name beside it, then tries each access
// mode. Only the plain file may open under kFileFlagRegularFileOnly. The link to that same file is
// refused too, so the refusal depends on what the name itself is, not on what it points to.
TEST(FileRegularOnly, OnlyARegularFileOpensAndNothingElseIsFollowedOrWaitedFor) {
  qeltest::TempDir dir;
  qeltest::WriteFileBytes(dir.file("plain"), "plain");
  ASSERT_EQ(::symlink(dir.file("plain").c_str(), dir.file("to-plain").c_str()), 0);
  // Following this link would open a character device instead of a regular file.
  ASSERT_EQ(::symlink("/dev/zero", dir.file("to-zero").c_str()), 0);
  // The target "none" is never created, so this link dangles; the end of the test checks that
  // creating through it still leaves "none" absent.
  ASSERT_EQ(::symlink(dir.file("none").c_str(), dir.file("dangling").c_str()), 0);
  // If the open waited for a writer or reader here, the test would hang instead of failing.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);  // nobody at its other end
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  // Read-write is included alongside the single rights, so the kind check cannot depend on which
  // access was asked for.
  const uint32_t kAccesses[] = {platform::kGenericRead, platform::kGenericWrite,
                                platform::kGenericRead | platform::kGenericWrite};
  for (uint32_t access : kAccesses) {
    SCOPED_TRACE(access);
    // The plain file is opened without sharing, but it is closed before the other names are tried.
    // That way the refusal of to-plain comes from its being a link, not from a sharing conflict
    // with this handle.
    const platform::FileHandle plain = platform::CreateFile(dir.file("plain"), access, 0, platform::kOpenExisting,
                                                            platform::kFileFlagRegularFileOnly);
    ASSERT_NE(plain, platform::kInvalidFileHandle);
    // A write-only handle cannot read, so the content is checked only when read access was
    // requested.
    if (access & platform::kGenericRead) {
      char bytes[8] = {};
      uint32_t got = 0;
      EXPECT_TRUE(platform::ReadFile(plain, bytes, sizeof bytes, &got));
      // The buffer holds 8 bytes and the file holds 5, so one read returns the whole content with
      // got == 5.
      EXPECT_EQ(std::string(bytes, got), "plain");
    }
    platform::CloseHandle(plain);
    for (const char* other : {"to-plain", "to-zero", "dangling", "fifo", "folder"}) {
      SCOPED_TRACE(other);
      EXPECT_EQ(platform::CreateFile(dir.file(other), access, platform::kFileShareRead | platform::kFileShareWrite,
                                     platform::kOpenExisting, platform::kFileFlagRegularFileOnly),
                platform::kInvalidFileHandle);
      // Every refused kind gives kErrorCantAccessFile, the dangling link included, rather than a
      // not-found error.
      EXPECT_EQ(platform::GetLastError(), platform::kErrorCantAccessFile);
    }
  }
  // A name that simply does not exist still reports not-found, which sets it apart from names
  // refused for their kind.
  EXPECT_EQ(platform::CreateFile(dir.file("none"), platform::kGenericRead, 0, platform::kOpenExisting,
                                 platform::kFileFlagRegularFileOnly),
            platform::kInvalidFileHandle);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
  // Made anew: a new name is created, a link is not created through.
  const platform::FileHandle made = platform::CreateFile(dir.file("new"), platform::kGenericWrite, 0,
                                                         platform::kCreateAlways, platform::kFileFlagRegularFileOnly);
  EXPECT_NE(made, platform::kInvalidFileHandle);
  platform::CloseHandle(made);
  // kCreateAlways on the dangling link is refused rather than creating the file the link points
  // to.
  EXPECT_EQ(platform::CreateFile(dir.file("dangling"), platform::kGenericWrite, 0, platform::kCreateAlways,
                                 platform::kFileFlagRegularFileOnly),
            platform::kInvalidFileHandle);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorCantAccessFile);
  // access() with F_OK fails, so the link's target was not created.
  EXPECT_NE(::access(dir.file("none").c_str(), F_OK), 0) << "nothing made behind the link";
}

// The files of a dead run are found under names others may use too: a link
// or a FIFO under such a name is neither followed nor waited for, nor
// deleted.
TEST(FileRegularOnly, AbandonedFilesAreRegularFilesOnly) {
  qeltest::TempDir dir;
  qeltest::WriteFileBytes(dir.file("target"), "kept");
  ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("~dlLINK01.tmp").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("~dlFIFO01.tmp").c_str(), 0600), 0);
  qeltest::WriteFileBytes(dir.file("~dlDEAD01.tmp"), "left by a dead run");
  platform::SharedFolder folder;
  ASSERT_TRUE(folder.Open(dir.path()));
  EXPECT_EQ(platform::OpenAbandonedFile(folder, dir.file("~dlFIFO01.tmp")), platform::kInvalidFileHandle);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorCantAccessFile);
  EXPECT_EQ(platform::HoldFileForThisRun(dir.file("~dlLINK01.tmp")), platform::kInvalidFileHandle);
  platform::DeleteAbandonedFiles(dir.path(), [](const std::string& name) { return name.rfind("~dl", 0) == 0; });
  EXPECT_EQ(qeltest::FolderNames(dir.path()), (std::vector<std::string>{"target", "~dlFIFO01.tmp", "~dlLINK01.tmp"}));
  EXPECT_EQ(qeltest::ReadFileBytes(dir.file("target")), "kept");
}

}  // namespace
