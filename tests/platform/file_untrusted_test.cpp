// Files that a recovery reads and another user may have planted: an open
// of a regular file only (no link followed, no FIFO waited for), what a
// path names itself, whether a name still denotes an open file, two names
// of one file, and the rights of a file made for the installation's group.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/temp_dir.h"

using namespace platform;

namespace {

constexpr uint32_t kRW = kGenericRead | kGenericWrite;
constexpr uint32_t kShareAll = kFileShareRead | kFileShareWrite | kFileShareDelete;

class FileUntrustedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.file("note");
    qeltest::WriteFileBytes(file_, "text");
    qeltest::WriteFileBytes(dir_.file("elsewhere"), "not to be touched");
    std::filesystem::create_symlink(dir_.file("elsewhere"), dir_.file("link"));
    ASSERT_EQ(::mkfifo(dir_.file("fifo").c_str(), 0600), 0);
  }
  qeltest::TempDir dir_;
  std::string file_;
};

// A regular file opens (also when created); a link, a FIFO (without waiting
// for a writer) and a folder do not, and the link's target is not touched.
TEST_F(FileUntrustedTest, ARegularFileOnlyOpenRefusesLinksFifosAndFolders) {
  const struct {
    const char* name;
    uint32_t disposition;
    uint32_t error;  // 0: opens
  } cases[] = {
      {"note", kOpenExisting, 0},
      {"new", kOpenAlways, 0},
      {"link", kOpenExisting, kErrorCantAccessFile},
      {"link", kOpenAlways, kErrorCantAccessFile},
      {"fifo", kOpenExisting, kErrorCantAccessFile},
      {".", kOpenExisting, kErrorCantAccessFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileHandle handle = CreateFile(dir_.file(c.name), kRW, kShareAll, c.disposition, kFileFlagRegularFileOnly);
    if (c.error == 0) {
      EXPECT_NE(handle, kInvalidFileHandle);
      EXPECT_TRUE(CloseHandle(handle));
    } else {
      EXPECT_EQ(handle, kInvalidFileHandle);
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  EXPECT_EQ(qeltest::ReadFileBytes(dir_.file("elsewhere")), "not to be touched");
  // Without the flag a link is followed, as before.
  const FileHandle followed = CreateFile(dir_.file("link"), kRW, kShareAll, kOpenExisting, 0);
  EXPECT_NE(followed, kInvalidFileHandle);
  CloseHandle(followed);
}

TEST_F(FileUntrustedTest, APathKindIsTheNamesOwnNotItsTargets) {
  EXPECT_EQ(GetPathKind(file_), PathKind::kRegularFile);
  EXPECT_EQ(GetPathKind(dir_.file("link")), PathKind::kOther);
  EXPECT_EQ(GetPathKind(dir_.file("fifo")), PathKind::kOther);
  EXPECT_EQ(GetPathKind(dir_.path()), PathKind::kOther);
  EXPECT_EQ(GetPathKind(dir_.file("missing")), PathKind::kMissing);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

// A name renamed over an open file no longer denotes it; two spellings of
// one file (through a link in a folder part) are the same file.
TEST_F(FileUntrustedTest, ANameDenotesTheOpenFileUntilAnotherTakesItsPlace) {
  const FileHandle handle = CreateFile(file_, kRW, kShareAll, kOpenExisting, kFileFlagRegularFileOnly);
  ASSERT_NE(handle, kInvalidFileHandle);
  EXPECT_TRUE(IsFileOfHandle(file_, handle));
  qeltest::WriteFileBytes(dir_.file("newer"), "newer");
  std::filesystem::rename(dir_.file("newer"), file_);
  EXPECT_FALSE(IsFileOfHandle(file_, handle));
  CloseHandle(handle);

  std::filesystem::create_directory(dir_.file("sub"));
  std::filesystem::create_directory_symlink(dir_.file("sub"), dir_.file("again"));
  EXPECT_TRUE(SameFile(dir_.file("sub"), dir_.file("again")));
  EXPECT_TRUE(SameFile(dir_.file("sub/"), dir_.file("again/../sub")));
  EXPECT_FALSE(SameFile(dir_.file("sub"), dir_.path()));
  EXPECT_FALSE(SameFile(dir_.file("missing"), dir_.file("missing")));
}

// A file restricted to a group: 0660 whatever the umask, the model's group
// (as far as this user may give it), nothing for others.
TEST_F(FileUntrustedTest, AFileForTheInstallationsGroupHasNoRightsForOthers) {
  const std::string model = dir_.file("model");
  ASSERT_EQ(::mkdir(model.c_str(), 0775), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(model.c_str(), 0, 41100), 0);
  }
  ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
  const FileHandle handle = CreateFile(file_, kRW, kShareAll, kOpenExisting, kFileFlagRegularFileOnly);
  ASSERT_NE(handle, kInvalidFileHandle);
  EXPECT_TRUE(RestrictToGroupOf(handle, model));
  CloseHandle(handle);
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  if (::geteuid() == 0) {
    EXPECT_EQ(st.st_gid, 41100u);
  }
}

// A file with a second name (a hard link to a file elsewhere) keeps its
// rights: it is another file than the one the caller meant.
TEST_F(FileUntrustedTest, AFileWithASecondNameIsNotRestricted) {
  ASSERT_EQ(::chmod(dir_.file("elsewhere").c_str(), 0604), 0);
  std::filesystem::create_hard_link(dir_.file("elsewhere"), dir_.file("lock"));
  const FileHandle handle = CreateFile(dir_.file("lock"), kRW, kShareAll, kOpenExisting, kFileFlagRegularFileOnly);
  ASSERT_NE(handle, kInvalidFileHandle);
  uint32_t links = 0;
  EXPECT_TRUE(GetFileLinkCount(handle, &links));
  EXPECT_EQ(links, 2u);
  EXPECT_FALSE(RestrictToGroupOf(handle, dir_.path()));
  EXPECT_EQ(GetLastError(), kErrorCantAccessFile);
  CloseHandle(handle);
  struct stat st {};
  ASSERT_EQ(::stat(dir_.file("elsewhere").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// A copy keeps the model's owner and group where this user may give them
// (root); a link is never changed.
TEST_F(FileUntrustedTest, ACopyKeepsTheOwnerAndGroupOfItsModel) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file another owner";
  ASSERT_EQ(::chown(file_.c_str(), 41001, 41100), 0);
  const std::string copy = dir_.file("copy");
  qeltest::WriteFileBytes(copy, "text");
  EXPECT_TRUE(KeepOwnerAndGroupOf(copy, file_));
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 41001u);
  EXPECT_EQ(st.st_gid, 41100u);
  EXPECT_FALSE(KeepOwnerAndGroupOf(dir_.file("link"), file_));
  ASSERT_EQ(::stat(dir_.file("elsewhere").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

}  // namespace
