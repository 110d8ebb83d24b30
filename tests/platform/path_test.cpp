// Windows paths: separators, the drive table and case-insensitive resolution.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/root.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"

using namespace platform;

namespace {

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string ReadThrough(const std::string& path) {
  FileHandle h = CreateFile(path, kGenericRead, kFileShareRead, kOpenExisting, kFileAttributeNormal);
  if (h == kInvalidFileHandle) return "error " + std::to_string(GetLastError());
  char buffer[64];
  uint32_t n = 0;
  ReadFile(h, buffer, sizeof buffer, &n);
  CloseHandle(h);
  return std::string(buffer, n);
}

class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(dir_.file("Dornake").c_str(), 0777);
    ::mkdir(dir_.file("Dornake/BlDat").c_str(), 0777);
    qeltest::WriteFileBytes(dir_.file("Dornake/BlDat/BlInit.Ini"), "[Login]");
  }
  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
};

TEST_F(PathTest, AMixedCaseFileIsFoundThroughAnUpperCasePathWithBackslashes) {
  std::string upper = Backslashed(dir_.path()) + "\\DORNAKE\\BLDAT\\BLINIT.INI";
  EXPECT_EQ(ReadThrough(upper), "[Login]");
  std::string native;
  ASSERT_TRUE(ResolvePath(upper, &native));
  EXPECT_EQ(native, dir_.file("Dornake/BlDat/BlInit.Ini"));
  ASSERT_TRUE(ResolvePath(dir_.path() + "/dornake/bldat/", &native));
  EXPECT_EQ(native, dir_.file("Dornake/BlDat/"));
}

TEST_F(PathTest, DriveLettersMapThroughTheDriveTable) {
  ASSERT_TRUE(SetDriveMapping("c:", dir_.file("Dornake")));
  EXPECT_EQ(ReadThrough("C:\\BLDAT\\BLINIT.INI"), "[Login]");
  EXPECT_EQ(ReadThrough("c:/bldat/blinit.ini"), "[Login]");
  std::string native;
  ASSERT_TRUE(ResolvePath("C:\\", &native));
  EXPECT_EQ(native, dir_.file("Dornake/"));

  // An unmapped drive fails clearly (error 15 with its text), and nothing is opened.
  EXPECT_EQ(ReadThrough("Q:\\BLDAT\\BLINIT.INI"), "error 15");
  EXPECT_FALSE(ResolvePath("Q:\\x", &native));
  EXPECT_EQ(GetLastError(), 15u);
  EXPECT_EQ(ErrorMessageText(15), "Das System kann das angegebene Laufwerk nicht finden.");

  // The table is a plain file in the platform root, re-read when it changes.
  qeltest::WriteFileBytes(PlatformRoot() + "/drives",
                          "# drives of the test\n\nQ = " + dir_.path() + "/\n\\\\Server\\Daten=" + dir_.file("Dornake") +
                              "\nnonsense line\n");
  EXPECT_EQ(ReadThrough("q:\\dornake\\bldat\\blinit.ini"), "[Login]");
  EXPECT_EQ(ReadThrough("C:\\BLDAT\\BLINIT.INI"), "error 15") << "C: is no longer mapped";
  EXPECT_EQ(ReadThrough("\\\\SERVER\\daten\\BlDat\\BlInit.ini"), "[Login]");
  EXPECT_FALSE(ResolvePath("\\\\other\\share\\x", &native));
  EXPECT_EQ(GetLastError(), 53u);

  ASSERT_TRUE(SetDriveMapping("Q", ""));  // removes the entry, keeps the others
  EXPECT_FALSE(ResolvePath("Q:\\x", &native));
  EXPECT_EQ(ReadThrough("\\\\server\\DATEN\\bldat\\blinit.ini"), "[Login]");
}

// The drive table lies in the machine folder, which the installation's
// group may write. A FIFO put at its name neither blocks a program nor is
// taken for a table; a member's link to a file of root's is not followed,
// so root neither maps its lines nor writes them into the table; root's own
// link (the administrator's) is followed.
TEST_F(PathTest, WhatAMemberPutsAtTheDriveTableIsNeitherFollowedNorWaitedFor) {
  const std::string table = PlatformRoot() + "/drives";
  std::string native;
  ASSERT_EQ(::mkfifo(table.c_str(), 0666), 0);
  std::atomic<bool> done{false}, waited{false};
  std::thread guard([&] {
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    waited = true;  // set the reader free: open the other end
    const int fd = ::open(table.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  EXPECT_FALSE(ResolvePath("C:\\x", &native));
  EXPECT_EQ(GetLastError(), 15u);
  done = true;
  guard.join();
  EXPECT_FALSE(waited) << "the read waited on the FIFO";
  ::unlink(table.c_str());

  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a link of another user";
  ASSERT_EQ(::chown(PlatformRoot().c_str(), 0, 41401), 0);  // the group's machine folder
  ASSERT_EQ(::chmod(PlatformRoot().c_str(), 0770), 0);
  qeltest::TempDir outside;
  const std::string secret = outside.file("secret");
  qeltest::WriteFileBytes(secret, "Z=" + dir_.path() + "\nroot's own line\n");
  ::chmod(secret.c_str(), 0600);
  ASSERT_EQ(::symlink(secret.c_str(), table.c_str()), 0);
  ASSERT_EQ(::lchown(table.c_str(), 41401, 41401), 0);
  EXPECT_FALSE(ResolvePath("Z:\\x", &native)) << "the link's lines are no table";
  EXPECT_FALSE(SetDriveMapping("C", dir_.file("Dornake"))) << "a table refused is not replaced";
  struct stat st {};
  ASSERT_EQ(::lstat(table.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(qeltest::ReadFileBytes(secret), "Z=" + dir_.path() + "\nroot's own line\n");

  ASSERT_EQ(::lchown(table.c_str(), 0, 0), 0);  // the administrator's own link, to a table all may read
  ASSERT_EQ(::chmod(secret.c_str(), 0644), 0);
  ASSERT_TRUE(ResolvePath("Z:\\Dornake", &native));
  EXPECT_EQ(native, dir_.file("Dornake"));
}

// A new table is written into its folder as the ini files are: an
// administrator's link at the table keeps pointing at his table, which gets
// the new line, and in a machine folder the group may write, root makes a
// new table with the installation user's rights.
TEST_F(PathTest, ANewDriveTableKeepsTheAdministratorsLinkAndIsTheInstallationUsersInAGroupFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (the installation user's rights)";
  const std::string table = PlatformRoot() + "/drives";
  qeltest::TempDir elsewhere;
  const std::string kept = elsewhere.file("drives");
  qeltest::WriteFileBytes(kept, "Z=" + dir_.path() + "\n");
  ASSERT_EQ(::symlink(kept.c_str(), table.c_str()), 0);
  ASSERT_TRUE(SetDriveMapping("C", dir_.file("Dornake")));
  struct stat st {};
  ASSERT_EQ(::lstat(table.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the administrator's link was replaced by a file";
  EXPECT_EQ(qeltest::ReadFileBytes(kept), "Z=" + dir_.path() + "\nC=" + dir_.file("Dornake") + "\n");
  ::unlink(table.c_str());

  ASSERT_EQ(::chown(PlatformRoot().c_str(), 0, 41401), 0);  // the group's machine folder
  ASSERT_EQ(::chmod(PlatformRoot().c_str(), 02770), 0);
  qeltest::ScopedSiteUser site(41995);
  ASSERT_TRUE(SetDriveMapping("C", dir_.file("Dornake")));
  ASSERT_EQ(::lstat(table.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, 41995u) << "root made the group's table with its own rights";
  std::string native;
  ASSERT_TRUE(ResolvePath("C:\\BlDat", &native));
  EXPECT_EQ(native, dir_.file("Dornake/BlDat"));
}

TEST_F(PathTest, TwoNamesThatDifferOnlyByCaseAreAnError) {
  qeltest::WriteFileBytes(dir_.file("Dornake/a.txt"), "lower");
  qeltest::WriteFileBytes(dir_.file("Dornake/A.TXT"), "upper");
  std::string native;
  EXPECT_FALSE(ResolvePath(dir_.file("DORNAKE/a.Txt"), &native));
  EXPECT_EQ(GetLastError(), 123u);
  EXPECT_EQ(ReadThrough(dir_.file("Dornake/a.Txt")), "error 123");
  // An exact match is never ambiguous.
  EXPECT_EQ(ReadThrough(dir_.file("DORNAKE/A.TXT")), "upper");
  EXPECT_EQ(ReadThrough(dir_.file("dornake/a.txt")), "lower");
}

TEST_F(PathTest, NewFilesKeepTheSpellingGivenInsideExistingFolders) {
  std::string given = Backslashed(dir_.path()) + "\\DORNAKE\\bldat\\Neu\u00c4.TXT";
  FileHandle h = CreateFile(given, kGenericWrite, 0, kCreateNew, kFileAttributeNormal);
  ASSERT_NE(h, kInvalidFileHandle) << GetLastError();
  CloseHandle(h);
  struct stat st;
  EXPECT_EQ(::stat(dir_.file("Dornake/BlDat/Neu\u00c4.TXT").c_str(), &st), 0);
  // Non-ASCII names match by the simple case mapping (Ä/ä).
  EXPECT_EQ(ReadThrough(dir_.file("dornake/bldat/neu\u00e4.txt")), "");
  EXPECT_TRUE(NamesEqualIgnoreCase("STRA\u00dfE", "stra\u00dfe"));
  EXPECT_FALSE(NamesEqualIgnoreCase("STRASSE", "stra\u00dfe")) << "no full case folding";
  std::string native;
  EXPECT_FALSE(ResolvePath("", &native));
  EXPECT_EQ(GetLastError(), 3u);
}

TEST(ModulePaths, ProgramAndModuleFiles) {
  std::string program = ProgramFilePath();
  EXPECT_NE(program.find("platform_tests"), std::string::npos) << program;
  static int anchor = 0;
  EXPECT_EQ(ModuleFilePath(&anchor), program) << "code of the program itself";
  EXPECT_NE(ModuleFilePath(reinterpret_cast<const void*>(&::stat)), program) << "code of the C library";
}

}  // namespace
