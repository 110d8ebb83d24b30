// Deletes that stay inside the folder they clean: no symbolic link below the
// folder is followed, a link at the entry is removed itself, a link on the
// way stops the delete with 681 and touches nothing; share modes hold as for
// DeleteFile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// decoy_ lies outside base/, so its files staying intact shows that no delete reached through a
// link.
class DeleteBelow : public ::testing::Test {
 protected:
  // base/ with a file, a folder, and links to the decoy folder outside it.
  void SetUp() override {
    fs::create_directories(decoy_.file("SUB"));
    qeltest::WriteFileBytes(decoy_.file("X.TXT"), "x");
    qeltest::WriteFileBytes(decoy_.file("SUB/Y.TXT"), "y");
    fs::create_directories(Base("DIR/INNER"));
    qeltest::WriteFileBytes(Base("DIR/F.TXT"), "f");
    // LINK and DIR/LINK are folder links met on the way to an entry, while FILE.LNK is a file link
    // that is itself an entry.
    fs::create_directory_symlink(decoy_.path(), Base("LINK"));
    fs::create_directory_symlink(decoy_.path(), Base("DIR/LINK"));
    fs::create_symlink(decoy_.file("X.TXT"), Base("FILE.LNK"));
  }
  std::string Base(const std::string& relative = "") const {
    return relative.empty() ? base_.path() : base_.file(relative);
  }
  bool DecoyWhole() const {
    return qeltest::ReadFileBytes(decoy_.file("X.TXT")) == "x" &&
           qeltest::ReadFileBytes(decoy_.file("SUB/Y.TXT")) == "y";
  }
  // symlink_status does not follow the link, so a link whose target is gone still counts as
  // present; fs::exists on the path alone would follow it.
  static bool Present(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

  qeltest::TempDir base_, decoy_;
};

TEST_F(DeleteBelow, ALinkOnTheWayStopsTheDeleteAndTouchesNothing) {
  struct Case {
    const char* path;
    bool folder;
  } const cases[] = {
      {"LINK/X.TXT", false},     {"LINK/SUB/Y.TXT", false}, {"DIR/LINK/X.TXT", false},
      {"LINK/SUB", true},        {"DIR/LINK/SUB", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    platform::SetLastError(0);
    const std::string path = Base(c.path);
    // Folder cases go to RemoveDirectoryBelow and the others to DeleteFileBelow; both must stop
    // with kErrorStoppedOnSymlink before touching the decoy.
    EXPECT_FALSE(c.folder ? platform::RemoveDirectoryBelow(Base(), path) : platform::DeleteFileBelow(Base(), path));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorStoppedOnSymlink);
  }
  EXPECT_TRUE(DecoyWhole());
  // The same entries through the plain functions follow the links.
  EXPECT_TRUE(platform::DeleteFile(Base("LINK/X.TXT")));
  EXPECT_FALSE(fs::exists(decoy_.file("X.TXT")));
}

TEST_F(DeleteBelow, ALinkAtTheEntryIsRemovedItself) {
  EXPECT_TRUE(platform::RemoveDirectoryBelow(Base(), Base("LINK")));
  // Backslashes and a trailing separator are accepted, and the link entry is removed rather than
  // the decoy folder it points to.
  EXPECT_TRUE(platform::RemoveDirectoryBelow(Base(), Base("DIR\\LINK\\")));
  EXPECT_TRUE(platform::DeleteFileBelow(Base(), Base("FILE.LNK")));
  EXPECT_FALSE(Present(Base("LINK")));
  EXPECT_FALSE(Present(Base("DIR/LINK")));
  EXPECT_FALSE(Present(Base("FILE.LNK")));
  EXPECT_TRUE(DecoyWhole());
}

TEST_F(DeleteBelow, EntriesBelowTheFolderAsDeleteFileAndRemoveDirectory) {
  struct Case {
    const char* path;
    bool folder;
    bool ok;
    uint32_t error;
  } const cases[] = {
      {"DIR/MISSING.TXT", false, false, platform::kErrorFileNotFound},
      {"NODIR/X.TXT", false, false, platform::kErrorPathNotFound},
      {"DIR/F.TXT/X", false, false, platform::kErrorPathNotFound},
      {"DIR/INNER", false, false, platform::kErrorAccessDenied},
      {"DIR", true, false, platform::kErrorDirNotEmpty},
      {"DIR/F.TXT", true, false, platform::kErrorDirectory},
      {"DIR/../DIR/F.TXT", false, false, platform::kErrorBadPathName},
      {"", true, false, platform::kErrorBadPathName},
      {"dir/f.txt", false, true, 0},  // names matched without regard to case
      {"DIR/INNER", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    platform::SetLastError(0);
    // An empty case path stands for the base folder itself, which RemoveDirectoryBelow refuses
    // with kErrorBadPathName.
    const std::string path = *c.path == '\0' ? Base() : Base(c.path);
    const bool ok =
        c.folder ? platform::RemoveDirectoryBelow(Base(), path) : platform::DeleteFileBelow(Base(), path);
    EXPECT_EQ(ok, c.ok);
    // The error code is compared only for cases expected to fail.
    if (!c.ok) {
      EXPECT_EQ(platform::GetLastError(), c.error);
    }
  }
  EXPECT_FALSE(fs::exists(Base("DIR/F.TXT")));
  EXPECT_FALSE(fs::exists(Base("DIR/INNER")));
  // A path outside the folder.
  EXPECT_FALSE(platform::DeleteFileBelow(Base("DIR"), decoy_.file("X.TXT")));
  // A target outside the folder given is refused as a bad path name, and nothing is deleted.
  EXPECT_EQ(platform::GetLastError(), platform::kErrorBadPathName);
  EXPECT_TRUE(DecoyWhole());
}

TEST_F(DeleteBelow, AFileHeldWithoutDeleteSharingStays) {
  // The handle shares reading only, not deleting, so the delete below fails with a sharing
  // violation until the handle is closed.
  const platform::FileHandle held =
      platform::CreateFile(Base("DIR/F.TXT"), platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting,
                           platform::kFileAttributeNormal);
  ASSERT_NE(held, platform::kInvalidFileHandle);
  EXPECT_FALSE(platform::DeleteFileBelow(Base(), Base("DIR/F.TXT")));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation);
  platform::CloseHandle(held);
  EXPECT_TRUE(platform::DeleteFileBelow(Base(), Base("DIR/F.TXT")));
}

}  // namespace
