/*
 * Tests for starting programs, waiting for them, ending them, reading their output, splitting
 * parameter strings and opening files through the shell. Most tests start the helper
 * `arg_recorder`, which writes its working folder and then its arguments to the file named by
 * `QEL_RECORD_FILE` and ends with the code in `QEL_RECORD_EXIT`. The `Process` fixture gives each
 * test its own record file and clears the exit code, so no settings leak into later tests.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/arg_record.h"
#include "tests/testsupport/scoped_environment.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// The helper's folder comes from the build through `QEL_TEST_HELPER_DIR`.
const std::string kRecorder = std::string(QEL_TEST_HELPER_DIR) + "/arg_recorder";

// The recorder's file: working folder, then the arguments.
std::vector<std::string> Recorded(const std::string& file) { return qeltest::ReadArgRecord(file); }

// The recorder's settings are the test's own and go with it, so a later
// test of another suite that starts the recorder sees none of them.
class Process : public ::testing::Test {
 protected:
  // Members are initialized in declaration order, so `dir_` must come before `record_` and
  // `record_` before `record_file_`, which holds its address.
  qeltest::TempDir dir_;
  std::string record_ = dir_.file("record");
  qeltest::ScopedEnvironment record_file_{"QEL_RECORD_FILE", &record_};
  qeltest::ScopedEnvironment record_exit_{"QEL_RECORD_EXIT", nullptr};
};

TEST_F(Process, ArgumentsArriveUnchangedWithoutAShell) {
  // These arguments hold shell metacharacters, quotes, an empty string and non-ASCII text; any
  // shell in between would split, expand or run them, so only a direct start records them byte for
  // byte.
  const std::vector<std::string> args = {"plain",         "with blanks",  "double \"quotes\"", "single 'quotes'",
                                         "; rm -rf /tmp/none", "$HOME `id`", "",                  "back\\slash\\",
                                         "name=\"a b\"",  "umlaut äöü"};
  const std::string seven = "7";
  // The helper exits with 7, which shows that the exit code reaches the caller unchanged.
  qeltest::ScopedEnvironment exit_code("QEL_RECORD_EXIT", &seven);
  platform::ProcessId process = 0;
  ASSERT_TRUE(platform::StartProcess(kRecorder, args, dir_.path(), &process));
  uint32_t code = 0;
  ASSERT_TRUE(platform::WaitForProcess(process, platform::kInfinite, &code));
  EXPECT_EQ(code, 7u);
  std::vector<std::string> expected = {dir_.path()};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(Recorded(record_), expected);
}

TEST_F(Process, ProgramNamesAreMappedAndFailuresReported) {
  // A program installed under its platform name is started by its Windows name.
  const std::string tolvane = dir_.file("Tolvane");
  qeltest::WriteFileBytes(tolvane, qeltest::ReadFileBytes(kRecorder));
  ASSERT_EQ(chmod(tolvane.c_str(), 0755), 0);
  platform::ProcessId process = 0;
  // The path uses a backslash, capitals and `.EXE`, but the file on disk is `Tolvane`; the start
  // succeeds only if the name is mapped to that file.
  ASSERT_TRUE(platform::StartProcess(dir_.path() + "\\TOLVANE.EXE", {"runas"}, "", &process));
  uint32_t code = 99;
  ASSERT_TRUE(platform::WaitForProcess(process, 5000, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(Recorded(record_).back(), "runas");

  // A failed start leaves the process id at 0.
  EXPECT_FALSE(platform::StartProcess(dir_.file("MISSING.EXE"), {}, "", &process));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
  EXPECT_EQ(process, 0);
  // `WriteFileBytes` writes the file without `chmod`, so it is not executable, and starting it
  // reports access denied rather than file not found.
  const std::string text = dir_.file("notes.txt");
  qeltest::WriteFileBytes(text, "x");
  EXPECT_FALSE(platform::StartProcess(text, {}, "", &process));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
}

TEST_F(Process, WaitTimesOutAndTerminateEnds) {
  platform::ProcessId process = 0;
  ASSERT_TRUE(platform::StartProcess("/bin/sleep", {"30"}, "", &process));
  uint32_t code = 0;
  EXPECT_FALSE(platform::WaitForProcess(process, 20, &code));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorWaitTimeout);
  ASSERT_TRUE(platform::TerminateProcess(process));
  ASSERT_TRUE(platform::WaitForProcess(process, platform::kInfinite, &code));
  // A terminated child reports 128 plus signal 9, so 137, in the way a shell reports a child
  // killed by a signal.
  EXPECT_EQ(code, 128u + 9u);
  // The first wait has reaped the child, so its id no longer names a process to wait for.
  EXPECT_FALSE(platform::WaitForProcess(process, 0, &code));  // already reaped
}

TEST(ProcessOutput, WhatTheProgramWritesAndItsExitCode) {
  std::string output;
  uint32_t code = 0;
  ASSERT_TRUE(platform::RunProcessForOutput("/bin/sh", {"-c", "printf 'a\\nb'; exit 3"}, 5000, &output, &code));
  EXPECT_EQ(output, "a\nb");
  EXPECT_EQ(code, 3u);

  // Standard input is empty, not the caller's: a reader ends at once.
  ASSERT_TRUE(platform::RunProcessForOutput("/bin/sh", {"-c", "cat; echo done"}, 5000, &output, &code));
  EXPECT_EQ(output, "done\n");
  EXPECT_EQ(code, 0u);

  // More than a pipe holds arrives whole.
  ASSERT_TRUE(platform::RunProcessForOutput("/bin/sh", {"-c", "head -c 200000 /dev/zero"}, 5000, &output, &code));
  EXPECT_EQ(output.size(), 200000u);

  EXPECT_FALSE(platform::RunProcessForOutput("/nonexistent/tool", {}, 5000, &output, &code));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
}

TEST(ProcessOutput, AProgramThatDoesNotEndInTimeIsKilled) {
  std::string output;
  uint32_t code = 0;
  // `exec` makes `sleep` replace the shell and keep the output pipe open, so the 100 ms limit runs
  // out and the program is killed.
  EXPECT_FALSE(platform::RunProcessForOutput("/bin/sh", {"-c", "echo started; exec sleep 30"}, 100, &output, &code));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorWaitTimeout);
  // One that closes its output and goes on running is waited for only as long.
  EXPECT_FALSE(platform::RunProcessForOutput("/bin/sh", {"-c", "exec sleep 30 > /dev/null"}, 100, &output, &code));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorWaitTimeout);
}

TEST(ProcessParameters, SplitFollowsTheCommandLineRules) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  };
  // The cases show these rules: doubled quotes inside a quoted word give one quote, a backslash
  // before a closing quote is kept, spaces around a lone `=` are joined, and an open quote runs to
  // the end of the text.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"a  b", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"runas zipFile=\"C:\\x y\\u.zip\" destDir=\"C:\\m\\\" embedded=fileSystem=local",
       {"runas", "zipFile=C:\\x y\\u.zip", "destDir=C:\\m\\", "embedded=fileSystem", "=", "local"}},
      {"name = value", {"name=value"}},
      {"'it''s' \"say \"\"hi\"\"\"", {"it's", "say \"hi\""}},
      {"x\"y\" z", {"x\"y\"", "z"}},  // quotes inside an unquoted word are ordinary
      {"a=", {"a="}},
      {"\"\" x \"\"", {"", "x"}},  // an empty quoted word at the end is dropped
      {"tab\tinside", {"tab\tinside"}},
      {"\"unterminated rest", {"unterminated rest"}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SplitParameters(c.text), c.args) << c.text;
}

TEST_F(Process, ShellOpenStartsProgramsAndHandsOtherFilesToXdgOpen) {
  platform::ProcessId process = 0;
  // The parameter string is split by the same rules as `SplitParameters`, so the quoted `a b`
  // arrives as one argument without its quotes.
  ASSERT_TRUE(platform::ShellOpen(kRecorder, "runas doUpdate=0 embedded=\"a b\"", dir_.path(), &process));
  uint32_t code = 99;
  ASSERT_TRUE(platform::WaitForProcess(process, platform::kInfinite, &code));
  EXPECT_EQ(Recorded(record_), (std::vector<std::string>{dir_.path(), "runas", "doUpdate=0", "embedded=a b"}));

  const std::string document = dir_.file("readme.txt");
  qeltest::WriteFileBytes(document, "x");
  const std::string bin = dir_.file("bin");
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  {
    // With `PATH` set to the empty folder, no `xdg-open` can be found for a file that is not a
    // program.
    qeltest::ScopedEnvironment path("PATH", &bin);
    EXPECT_FALSE(platform::ShellOpen(document, "", "", &process));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorNoAssociation);

    // A stand-in xdg-open records what it was asked to open.
    const std::string opener = bin + "/xdg-open";
    qeltest::WriteFileBytes(opener, qeltest::ReadFileBytes(kRecorder));
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    ASSERT_TRUE(platform::ShellOpen(document, "", "", &process));
  }
  // The wait comes after the block, once the old `PATH` is back; the id still names the opener
  // that was started inside it.
  ASSERT_TRUE(platform::WaitForProcess(process, platform::kInfinite, &code));
  EXPECT_EQ(Recorded(record_).back(), document);
  EXPECT_FALSE(platform::ShellOpen(dir_.file("missing.txt"), "", "", &process));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
}

TEST(ProcessSelf, ProgramArgumentsAreArgv) {
  std::vector<std::string> args = platform::ProgramArguments();
  ASSERT_FALSE(args.empty());
  // `args[0]` is the path this test program was started by, so it contains the binary's name.
  EXPECT_NE(args[0].find("platform_tests"), std::string::npos);
}

}  // namespace
