// The tests' way of running a program as another user
// (tests/testsupport/other_user.h): a build tree in a private folder, as a
// clone in root's home or in `mktemp -d` has it, cannot be reached by the
// test users; the program and its files copied into a scratch folder run
// as such a user, from that folder. Skipped with a message where the test
// cannot switch users.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/testsupport/arg_record.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

namespace {

const qeltest::TestUser kUser{41401, 41401, {}};

TEST(OtherUser, AProgramOfAPrivateBuildTreeRunsAsAnotherUserFromTheScratchFolder) {
  if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and /usr/bin/setpriv to switch users";
  // The private build tree: a folder of mode 0700 holding the program and a
  // file it reads, the file readable by its owner only.
  qeltest::TempDir privateTree;
  ASSERT_EQ(::chmod(privateTree.path().c_str(), 0700), 0);
  std::filesystem::copy_file(QEL_TEST_HELPER_DIR "/arg_recorder", privateTree.file("arg_recorder"));
  qeltest::WriteFileBytes(privateTree.file("data.txt"), "Daten\n");
  ASSERT_EQ(::chmod(privateTree.file("data.txt").c_str(), 0600), 0);
  // Where the user writes its record.
  qeltest::TempDir out;
  ASSERT_EQ(::chmod(out.path().c_str(), 0755), 0);
  ASSERT_EQ(::chown(out.path().c_str(), kUser.uid, kUser.gid), 0);
  const std::string record = out.file("record");
  const std::string setting = "QEL_RECORD_FILE=" + record;

  // From the private tree the user gets nowhere.
  qeltest::ShellOutcome run = qeltest::RunShell(
      qeltest::ShellCommand(qeltest::AsUser(kUser, "/", {setting, privateTree.file("arg_recorder"), "x"})));
  EXPECT_EQ(run.exit_code, 126) << run.output;
  EXPECT_FALSE(std::filesystem::exists(record));

  std::string scratchPath;
  {
    qeltest::ScratchFolder scratch;
    scratchPath = scratch.path();
    ASSERT_EQ(scratch.Unreachable(), "");
    const std::string program = scratch.Add(privateTree.file("arg_recorder"));
    const std::string data = scratch.Add(privateTree.file("data.txt"), "DATEN.TXT");
    EXPECT_EQ(program, scratch.file("arg_recorder"));
    EXPECT_EQ(data, scratch.file("DATEN.TXT"));

    // The program runs as the user, in the scratch folder, with its
    // arguments as given (blanks and quotes pass the shell unchanged).
    run = qeltest::RunShell(
        qeltest::ShellCommand(qeltest::AsUser(kUser, scratch.path(), {setting, program, "a b", "it's"})));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(qeltest::ReadArgRecord(record), (std::vector<std::string>{scratch.path(), "a b", "it's"}));
    struct stat st {};
    ASSERT_EQ(::stat(record.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUser.uid) << "written by the user";

    // What it needs beside it, the user may read.
    run = qeltest::RunShell(qeltest::ShellCommand(qeltest::AsUser(kUser, scratch.path(), {"/bin/cat", "DATEN.TXT"})));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output, "Daten\n");

    // Supplementary groups are the ones given.
    run = qeltest::RunShell(qeltest::ShellCommand(
        qeltest::AsUser({kUser.uid, kUser.gid, {41410, 41411}}, scratch.path(), {"/usr/bin/id", "-G"})));
    EXPECT_EQ(run.output, "41401 41410 41411\n");
  }
  EXPECT_FALSE(std::filesystem::exists(scratchPath)) << "removed with the object";
}

}  // namespace
