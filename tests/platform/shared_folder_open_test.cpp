// Opening and making files in a folder the installation's group may write,
// as root: a name a member planted (a link, a second name, a FIFO, a device)
// leads nowhere outside, and root's steps there take the rights of the
// installation's user and the folder's group only, or are refused when that
// user is not set up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/shared_folder.h"
#include "platform/site_user.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/group_folder_test.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"

using namespace platform;

namespace {

// What a sentinel file is: bytes, mode, owner and modification time.
struct Sentinel {
  std::string bytes;
  mode_t mode;
  uid_t owner;
  int64_t mtime;
  bool operator==(const Sentinel&) const = default;
};

class SharedFolderOpenTest : public qeltest::GroupFolderTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the steps of root in a folder of a group";
    // Root's own file outside, which only root may read or write.
    ASSERT_NO_FATAL_FAILURE(MakeGroupFolder("secret"));
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, secret_.c_str(), old, 0), 0);
    before_ = Look(secret_);
  }

  static Sentinel Look(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {qeltest::ReadFileBytes(path), st.st_mode & 07777, st.st_uid, st.st_mtim.tv_sec};
  }
  // A file of the group in the folder, as the installation's programs make it.
  void GroupFile(const std::string& name, const std::string& bytes) {
    qeltest::WriteFileBytes(At(name), bytes);
    ASSERT_EQ(::chown(At(name).c_str(), kSiteUser, kGroup), 0);
    ASSERT_EQ(::chmod(At(name).c_str(), 0660), 0);
  }
  FileHandle OpenIn(const std::string& name, uint32_t access, uint32_t disposition) {
    return OpenFileInFolder(At(name), access, kFileShareRead | kFileShareWrite, disposition, 0);
  }

  Sentinel before_{};
};

constexpr uint32_t kReadWrite = kGenericRead | kGenericWrite;

// Every way of opening or making a file stops at a member's link, whatever
// it points to; root's own link (an administrator's) is followed.
TEST_F(SharedFolderOpenTest, AMembersLinkIsNeverFollowedAndRootsOwnIs) {
  qeltest::ScopedSiteUser site(kSiteUser);
  GroupFile("REAL.DAT", "the group's records");
  PlantLink(secret_, "T.DAT");
  PlantLink("REAL.DAT", "IN.DAT");  // even one that stays inside
  const struct {
    uint32_t access;
    uint32_t disposition;
  } ways[] = {
      {kGenericRead, kOpenExisting}, {kReadWrite, kOpenExisting}, {kReadWrite, kCreateAlways},
      {kReadWrite, kOpenAlways},     {kReadWrite, kTruncateExisting}, {kReadWrite, kCreateNew},
  };
  for (const auto& way : ways) {
    for (const char* name : {"T.DAT", "IN.DAT"}) {
      SCOPED_TRACE(std::string(name) + " disposition " + std::to_string(way.disposition));
      EXPECT_EQ(OpenIn(name, way.access, way.disposition), kInvalidFileHandle);
      EXPECT_EQ(GetLastError(), way.disposition == kCreateNew ? kErrorFileExists : kErrorStoppedOnSymlink);
    }
  }
  EXPECT_TRUE(Look(secret_) == before_) << "root's file outside is untouched";
  EXPECT_EQ(qeltest::ReadFileBytes(At("REAL.DAT")), "the group's records");

  PlantLink("REAL.DAT", "ADMIN.DAT", 0);
  const FileHandle h = OpenIn("ADMIN.DAT", kReadWrite, kOpenExisting);
  ASSERT_NE(h, kInvalidFileHandle) << GetLastError();
  char buffer[32] = {};
  uint32_t read = 0;
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &read));
  EXPECT_EQ(std::string(buffer, read), "the group's records");
  CloseHandle(h);
}

// A FIFO, a device node or a folder under a file's name is refused at once:
// never waited for, read or written.
TEST_F(SharedFolderOpenTest, NoFifoDeviceOrFolderIsOpened) {
  qeltest::ScopedSiteUser site(kSiteUser);
  ASSERT_EQ(::mkfifo(At("F.DAT").c_str(), 0666), 0);
  ASSERT_EQ(::mknod(At("D.DAT").c_str(), S_IFCHR | 0666, ::makedev(1, 5)), 0);  // /dev/zero
  std::filesystem::create_directory(At("X.DAT"));
  const struct {
    const char* name;
    uint32_t error;
  } cases[] = {{"F.DAT", kErrorCantAccessFile}, {"D.DAT", kErrorCantAccessFile}, {"X.DAT", kErrorAccessDenied}};
  for (const auto& c : cases) {
    for (uint32_t disposition : {kOpenExisting, kCreateAlways, kOpenAlways}) {
      for (uint32_t access : {kGenericRead, kReadWrite}) {
        if (disposition != kOpenExisting && access == kGenericRead) continue;
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(disposition) + " " + std::to_string(access));
        EXPECT_EQ(OpenIn(c.name, access, disposition), kInvalidFileHandle);
        EXPECT_EQ(GetLastError(), c.error);
      }
    }
  }
  SharedFolder folder;
  ASSERT_TRUE(folder.Open(data_));
  EXPECT_EQ(folder.OpenDescriptor(At("F.DAT"), O_RDONLY), -1);
  EXPECT_EQ(GetLastError(), kErrorCantAccessFile);
}

// A second name of a file elsewhere (which the kernel's protection may keep
// a member from making, but not on every machine: here root makes it) is
// never written, emptied or moved; and root cannot even read root's own
// file through it, since the step has the installation user's rights.
TEST_F(SharedFolderOpenTest, AFileWithASecondNameIsNeitherWrittenNorMoved) {
  qeltest::ScopedSiteUser site(kSiteUser);
  ASSERT_EQ(::link(secret_.c_str(), At("T.DAT").c_str()), 0);
  for (uint32_t disposition : {kOpenExisting, kCreateAlways, kOpenAlways, kTruncateExisting}) {
    SCOPED_TRACE(disposition);
    EXPECT_EQ(OpenIn("T.DAT", kReadWrite, disposition), kInvalidFileHandle);
    EXPECT_EQ(GetLastError(), kErrorCantAccessFile);
  }
  EXPECT_EQ(OpenIn("T.DAT", kGenericRead, kOpenExisting), kInvalidFileHandle);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  SharedFolder folder;
  ASSERT_TRUE(folder.Open(data_));
  EXPECT_FALSE(folder.Move(At("T.DAT"), At("ART.DAT")));
  EXPECT_EQ(GetLastError(), kErrorCantAccessFile);
  EXPECT_FALSE(std::filesystem::exists(At("ART.DAT")));
  EXPECT_TRUE(Look(secret_) == before_);
}

// Root's steps in the folder are the installation user's and the group's:
// what root makes there belongs to them, root's own file there is closed to
// it, and root's rights are back for everything after the step.
TEST_F(SharedFolderOpenTest, RootsStepsTakeTheInstallationUsersRights) {
  qeltest::ScopedSiteUser site(kSiteUser);
  const FileHandle made = OpenIn("NEW.DAT", kReadWrite, kCreateNew);
  ASSERT_NE(made, kInvalidFileHandle) << GetLastError();
  CloseHandle(made);
  struct stat st {};
  ASSERT_EQ(::stat(At("NEW.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kSiteUser);
  EXPECT_EQ(st.st_gid, kGroup);

  qeltest::WriteFileBytes(At("ROOT.DAT"), "root's file in the folder");
  ASSERT_EQ(::chmod(At("ROOT.DAT").c_str(), 0600), 0);
  EXPECT_EQ(OpenIn("ROOT.DAT", kGenericRead, kOpenExisting), kInvalidFileHandle);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);

  // Back with root's rights: a file only root may write opens as before.
  const FileHandle own = CreateFile(secret_, kReadWrite, 0, kOpenExisting, 0);
  EXPECT_NE(own, kInvalidFileHandle);
  CloseHandle(own);
  // A folder only root may write is no shared folder: no user asked for.
  FileHandle plain = OpenFileInFolder(outside_.file("plain"), kReadWrite, 0, kCreateNew, 0);
  ASSERT_NE(plain, kInvalidFileHandle);
  CloseHandle(plain);
  ASSERT_EQ(::stat(outside_.file("plain").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

// Without a trustworthy setting root takes no step in the folder, and says
// what to set.
TEST_F(SharedFolderOpenTest, RootRefusesASharedFolderWithoutItsUser) {
  const std::string setting = root_.path() + "/" + kSiteUserFile;
  const struct {
    const char* what;
    const char* text;  // nullptr: no file
    mode_t mode;
    uid_t owner;
  } cases[] = {
      {"missing", nullptr, 0, 0},
      {"group may write it", "user=41201\n", 0664, 0},
      {"a member's file", "user=41201\n", 0644, kMember},
      {"names root", "user=0\n", 0644, 0},
      {"names nobody", "user=no-such-user-qel\n", 0644, 0},
      {"no user line", "# nothing\n", 0644, 0},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(setting);
    if (c.text != nullptr) {
      qeltest::WriteFileBytes(setting, c.text);
      ASSERT_EQ(::chmod(setting.c_str(), c.mode), 0);
      ASSERT_EQ(::chown(setting.c_str(), c.owner, 0), 0);
    }
    // A folder of its own each round: the refusal is said once per folder.
    const std::string folder = data_ + "/f" + std::to_string(round++);
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
    testing::internal::CaptureStderr();
    const FileHandle h = OpenFileInFolder(folder + "/T.DAT", kReadWrite, 0, kCreateAlways, 0);
    const uint32_t error = GetLastError();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(h, kInvalidFileHandle);
    EXPECT_EQ(error, kErrorAccessDenied);
    EXPECT_FALSE(std::filesystem::exists(folder + "/T.DAT"));
    EXPECT_NE(said.find("user=<Benutzer>"), std::string::npos) << said;
    EXPECT_NE(said.find(setting), std::string::npos) << said;
  }
}

// The way to the folder: a member's link on it is not followed, root's is.
TEST_F(SharedFolderOpenTest, TheWayToTheFolderFollowsOnlyTrustedLinks) {
  qeltest::ScopedSiteUser site(kSiteUser);
  PlantLink(outside_.path(), "away");
  SharedFolder folder;
  EXPECT_FALSE(folder.Open(At("away")));
  EXPECT_EQ(GetLastError(), kErrorStoppedOnSymlink);
  EXPECT_EQ(OpenIn("away/secret", kReadWrite, kOpenExisting), kInvalidFileHandle);
  EXPECT_EQ(GetLastError(), kErrorStoppedOnSymlink);
  EXPECT_TRUE(Look(secret_) == before_);

  std::filesystem::create_directory(At("sub"));
  ASSERT_EQ(::chown(At("sub").c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(At("sub").c_str(), 02770), 0);
  PlantLink(At("sub"), "admin", 0);
  EXPECT_TRUE(folder.Open(At("admin"))) << GetLastError();
  EXPECT_TRUE(folder.Shared());
}

// A copy never carries set-user-ID, set-group-ID or sticky bits.
TEST_F(SharedFolderOpenTest, ACopyNeverCarriesSetIdBits) {
  qeltest::ScopedSiteUser site(kSiteUser);
  GroupFile("prog", "#!/bin/sh\n");
  ASSERT_EQ(::chmod(At("prog").c_str(), 07755), 0);
  SharedFolder folder;
  ASSERT_TRUE(folder.Open(data_));
  FileIdentity made;
  ASSERT_TRUE(folder.CopyFile(At("prog"), At("0.DAT"), &made)) << GetLastError();
  struct stat st {};
  ASSERT_EQ(::stat(At("0.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

}  // namespace
