// A folder other users may write, acted on through its descriptor: copies
// made exclusively with the source's attributes given through their own
// descriptor, moves of a file known by its identity, and what a name is.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/file.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"

using namespace platform;

namespace {

class SharedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Open(dir_.path()));
    qeltest::WriteFileBytes(dir_.file("DB.DAT"), "the records");
    ASSERT_EQ(::chmod(dir_.file("DB.DAT").c_str(), 0640), 0);
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir_.file("DB.DAT").c_str(), old, 0), 0);
    qeltest::WriteFileBytes(outside_.file("elsewhere"), "not to be touched");
    ASSERT_EQ(::chmod(outside_.file("elsewhere").c_str(), 0600), 0);
  }
  std::string At(const std::string& name) { return dir_.file(name); }
  struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }

  qeltest::TempDir dir_;
  qeltest::TempDir outside_;
  SharedFolder folder_;
};

// The copy has the source's bytes, rights and times (and, for root, owner
// and group); it is never made through a name that is there, a link
// included, and a source that is no regular file is refused.
TEST_F(SharedFolderTest, ACopyIsMadeExclusivelyWithTheSourcesAttributes) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(At("DB.DAT").c_str(), 41001, 41100), 0);
  }
  FileIdentity made;
  ASSERT_TRUE(folder_.CopyFile(At("DB.DAT"), At("0.DAT"), &made));
  EXPECT_EQ(qeltest::ReadFileBytes(At("0.DAT")), "the records");
  const struct stat copy = Stat(At("0.DAT"));
  EXPECT_EQ(copy.st_mode & 07777, 0640u);
  EXPECT_EQ(copy.st_mtim.tv_sec, 1000000000);
  if (::geteuid() == 0) {
    EXPECT_EQ(copy.st_uid, 41001u);
    EXPECT_EQ(copy.st_gid, 41100u);
  }
  EXPECT_EQ(made, FileIdentityOf(copy));
  EXPECT_TRUE(folder_.Holds(At("0.DAT"), made));

  // A link another user of the folder put there (one of root or of the
  // folder's owner would be followed).
  std::filesystem::create_symlink(outside_.file("elsewhere"), At("1.DAT"));
  std::unique_ptr<qeltest::ScopedPlatformRoot> root;
  std::unique_ptr<qeltest::ScopedSiteUser> site;
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown(At("1.DAT").c_str(), 41002, 41100), 0);
    ASSERT_EQ(::chown(dir_.path().c_str(), 0, 41100), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 02770), 0);
    root = std::make_unique<qeltest::ScopedPlatformRoot>();
    site = std::make_unique<qeltest::ScopedSiteUser>(41001);
    ASSERT_TRUE(folder_.Open(dir_.path()));
  }
  ::mkfifo(At("fifo").c_str(), 0600);
  const struct stat before = Stat(outside_.file("elsewhere"));
  const struct {
    const char* from;
    const char* to;
    uint32_t error;
  } refused[] = {
      {"DB.DAT", "0.DAT", kErrorFileExists},
      {"DB.DAT", "1.DAT", kErrorFileExists},
      {"1.DAT", "2.DAT", kErrorCantAccessFile},
      {"fifo", "2.DAT", kErrorCantAccessFile},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    if (::geteuid() != 0 && std::string(c.from) == "1.DAT") continue;  // the user's own link
    EXPECT_FALSE(folder_.CopyFile(At(c.from), At(c.to), &made));
    EXPECT_EQ(GetLastError(), c.error);
  }
  const struct stat after = Stat(outside_.file("elsewhere"));
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec) << "neither its rights nor its times changed";
  EXPECT_EQ(qeltest::ReadFileBytes(outside_.file("elsewhere")), "not to be touched");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(At("2.DAT"))));
}

// A move of the file made moves only that file: a link, another file or a
// second name (hard link) under its name is refused and stays where it is.
TEST_F(SharedFolderTest, AMoveOfAFileKnownByItsIdentityMovesOnlyThatFile) {
  const struct {
    const char* what;
    std::function<void()> change;
    bool moves;
  } cases[] = {
      {"the file made", [] {}, true},
      {"a link put in its place",
       [&] {
         std::filesystem::remove(At("0.DAT"));
         std::filesystem::create_symlink(outside_.file("elsewhere"), At("0.DAT"));
       },
       false},
      {"another file put in its place",
       [&] {
         qeltest::WriteFileBytes(At("other"), "other");
         std::filesystem::rename(At("other"), At("0.DAT"));
       },
       false},
      {"a second name given to it", [&] { std::filesystem::create_hard_link(At("0.DAT"), At("second")); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"0.DAT", "second", "DB2.DAT"}) std::filesystem::remove(At(name));
    FileIdentity made;
    ASSERT_TRUE(folder_.CopyFile(At("DB.DAT"), At("0.DAT"), &made));
    c.change();
    EXPECT_EQ(folder_.Move(At("0.DAT"), At("DB2.DAT"), &made), c.moves);
    if (c.moves) {
      EXPECT_TRUE(folder_.Holds(At("DB2.DAT"), made));
    } else {
      EXPECT_EQ(GetLastError(), kErrorCantAccessFile);
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(At("DB2.DAT"))));
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(At("0.DAT"))));
    }
  }
  EXPECT_EQ(qeltest::ReadFileBytes(outside_.file("elsewhere")), "not to be touched");
}

// Moves never replace, hold to the share modes and stay in the folder;
// a name is looked at without following it.
TEST_F(SharedFolderTest, MovesNeverReplaceAndHoldToShareModes) {
  qeltest::WriteFileBytes(At("B.DAT"), "b");
  EXPECT_FALSE(folder_.Move(At("DB.DAT"), At("B.DAT")));
  EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
  EXPECT_FALSE(folder_.Move(At("missing"), At("C.DAT")));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_FALSE(folder_.Move(At("DB.DAT"), outside_.file("DB.DAT")));
  EXPECT_EQ(GetLastError(), kErrorBadPathName);

  const FileHandle held =
      CreateFile(At("DB.DAT"), kGenericRead | kGenericWrite, kFileShareRead | kFileShareWrite, kOpenExisting, 0);
  ASSERT_NE(held, kInvalidFileHandle);
  EXPECT_FALSE(folder_.Move(At("DB.DAT"), At("C.DAT")));
  EXPECT_EQ(GetLastError(), kErrorSharingViolation);
  EXPECT_FALSE(folder_.Remove(At("DB.DAT")));
  EXPECT_EQ(GetLastError(), kErrorSharingViolation);
  CloseHandle(held);
  EXPECT_TRUE(folder_.Move(At("DB.DAT"), At("C.DAT")));

  std::filesystem::create_symlink(outside_.file("elsewhere"), At("link"));
  std::filesystem::create_hard_link(At("C.DAT"), At("twice"));
  SharedFolder::Look look;
  ASSERT_TRUE(folder_.LookAt(At("link"), &look));
  EXPECT_EQ(look.kind, PathKind::kOther);
  ASSERT_TRUE(folder_.LookAt(At("twice"), &look));
  EXPECT_EQ(look.kind, PathKind::kRegularFile);
  EXPECT_EQ(look.links, 2u);
  ASSERT_TRUE(folder_.LookAt(At("gone"), &look));
  EXPECT_EQ(look.kind, PathKind::kMissing);
  EXPECT_TRUE(folder_.Remove(At("link")));
  EXPECT_EQ(qeltest::ReadFileBytes(outside_.file("elsewhere")), "not to be touched");
}

}  // namespace
