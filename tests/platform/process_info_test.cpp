// The process list, the program file of a process, and the execute
// permission of fetched programs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/path.h"
#include "platform/process.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/arg_record.h"
#include "tests/testsupport/temp_dir.h"

namespace {

const std::string kRecorder = std::string(QEL_TEST_HELPER_DIR) + "/arg_recorder";

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(ProcessInfo, TheListHoldsThisProcessAndItsProgramFile) {
  const std::vector<platform::ProcessId> ids = platform::ProcessIds();
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_NE(std::find(ids.begin(), ids.end(), getpid()), ids.end());
  std::string name;
  ASSERT_TRUE(platform::ProcessFullName(getpid(), &name));
  EXPECT_EQ(name, platform::ProgramFilePath());
  EXPECT_TRUE(platform::ProcessIsRunning(getpid()));
  // Other tests of this program may run at the same time: the lowest id of
  // those is found.
  const platform::ProcessId found = platform::ProcessIdByFullName(name);
  EXPECT_GT(found, 0);
  EXPECT_LE(found, getpid());
  std::string foundName;
  EXPECT_TRUE(platform::ProcessFullName(found, &foundName));
  EXPECT_EQ(foundName, name);
  EXPECT_FALSE(platform::ProcessIsRunning(0));
  EXPECT_FALSE(platform::ProcessFullName(-5, &name));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
}

// A program whose file an update replaced while it runs keeps the name it
// was started by (the kernel reads it back as "<path> (deleted)"), and is
// found by that name.
TEST(ProcessInfo, AProgramWhoseFileWasReplacedKeepsItsName) {
  qeltest::TempDir dir;
  const std::string program = dir.file("prog");
  std::filesystem::copy_file("/bin/sleep", program);
  platform::ProcessId child = 0;
  ASSERT_TRUE(platform::StartProcess(program, {"30"}, "", &child));
  std::filesystem::copy_file("/bin/sleep", dir.file("prog.new"));
  std::filesystem::rename(dir.file("prog.new"), program);
  std::string name;
  EXPECT_TRUE(platform::ProcessFullName(child, &name));
  EXPECT_EQ(name, program);
  EXPECT_EQ(platform::ProcessIdByFullName(program), child);
  std::filesystem::remove(program);
  EXPECT_TRUE(platform::ProcessFullName(child, &name));
  EXPECT_EQ(name, program) << "removed";
  kill(child, SIGKILL);
  uint32_t code = 0;
  EXPECT_TRUE(platform::WaitForProcess(child, platform::kInfinite, &code));
}

TEST(ProcessInfo, AChildThatEndedIsNotRunningAndCannotBeFoundByName) {
  qeltest::TempDir dir;
  setenv("QEL_RECORD_FILE", dir.file("record").c_str(), 1);
  // A copy of the recorder of this test's own: other tests that run at the
  // same time start the recorder too, and one of them still running would be
  // found by the shared name.
  const std::string recorder = dir.file("recorder");
  std::filesystem::copy_file(kRecorder, recorder);
  ASSERT_EQ(chmod(recorder.c_str(), 0755), 0);
  platform::ProcessId child = 0;
  ASSERT_TRUE(platform::StartProcess(recorder, {}, "", &child));
  // Ended but not waited for yet: a zombie counts as ended.
  ASSERT_TRUE(qeltest::FileAppearsWithin(dir.file("record"), 10000));
  for (int i = 0; i < 5000 && platform::ProcessIsRunning(child); ++i) usleep(1000);
  EXPECT_FALSE(platform::ProcessIsRunning(child));
  uint32_t code = 0;
  ASSERT_TRUE(platform::WaitForProcess(child, platform::kInfinite, &code));
  std::string name;
  EXPECT_FALSE(platform::ProcessFullName(child, &name));
  EXPECT_EQ(platform::ProcessIdByFullName(recorder), 0);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
}

TEST(ProcessInfo, OnlyProgramsDirectlyInTheFolderBecomeRunnableForTheirOwner) {
  qeltest::TempDir dir;
  std::filesystem::create_directories(dir.file("cache"));
  std::filesystem::create_directories(dir.file("elsewhere"));
  const std::string program = qeltest::ReadFileBytes(kRecorder);
  struct Case {
    const char* file;
    std::string bytes;
    bool allowed;
    uint32_t error;
  };
  const Case cases[] = {
      {"cache/_SETUP_SETUP", program, true, 0},
      {"cache/run.sh", "#!/bin/sh\nexit 0\n", true, 0},
      {"cache/readme.txt", "no program", false, 193},
      {"cache/empty", "", false, 193},
      {"elsewhere/_SETUP_SETUP", program, false, 5},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.file);
    qeltest::WriteFileBytes(path, c.bytes);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(platform::AllowOwnerToRun(path, dir.file("cache")), c.allowed) << c.file;
    if (!c.allowed) {
      EXPECT_EQ(platform::GetLastError(), c.error) << c.file;
    }
    EXPECT_EQ(ModeOf(path), c.allowed ? 0744u : 0644u) << c.file;
  }
  // A link in the folder is never followed to its target.
  const std::string target = dir.file("elsewhere/target");
  qeltest::WriteFileBytes(target, program);
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  std::filesystem::create_symlink(target, dir.file("cache/link"));
  EXPECT_FALSE(platform::AllowOwnerToRun(dir.file("cache/link"), dir.file("cache")));
  EXPECT_EQ(ModeOf(target), 0644u);
  // The folder may be named through a link; the missing file is reported.
  std::filesystem::create_directory_symlink(dir.file("cache"), dir.file("cachelink"));
  const std::string again = dir.file("cache/second");
  qeltest::WriteFileBytes(again, program);
  ASSERT_EQ(chmod(again.c_str(), 0600), 0);
  EXPECT_TRUE(platform::AllowOwnerToRun(again, dir.file("cachelink")));
  EXPECT_EQ(ModeOf(again), 0700u);
  EXPECT_FALSE(platform::AllowOwnerToRun(dir.file("cache/missing"), dir.file("cache")));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
}

}  // namespace
