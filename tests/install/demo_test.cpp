// The demo as a newcomer reads it: scripts/run-demo, run on a build folder
// of the test's own whose programs are this build's, in a session without a
// runtime folder (a root shell): its three parts under their headings, no
// warning the reader must puzzle over, and every file the engine demo
// leaves in its data folder explained.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A build folder of the test's own: the build's program folder and demo
// programs, linked; the demo writes only below it.
TEST(Demo, ItsPartsHaveHeadingsNoWarningIsLeftUnexplainedAndEveryFileItLeavesIsExplained) {
  qeltest::TempDir build;
  fs::create_directory(build.file("demo"));
  fs::create_directory_symlink(QEL_BUILD_DIR "/program", build.file("program"));
  for (const char* program : {"qel_demo", "qel_menu_demo_tool", "qel_menu_demo_window", "qel_patch_demo"})
    fs::create_symlink(std::string(QEL_BUILD_DIR "/demo/") + program, build.file("demo/") + program);
  const qeltest::ShellOutcome run = qeltest::RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR " +
                                                      std::string(QEL_SOURCE_DIR "/scripts/run-demo '") +
                                                      build.path() + "' 2>&1");
  const std::string& output = run.output;
  ASSERT_EQ(run.exit_code, 0) << output;

  // The three parts, in order, each under its heading.
  size_t at = 0;
  for (const char* heading : {"== The setup menu\n", "== The record engine\n", "== The database patcher\n"}) {
    const size_t found = output.find(heading, at);
    EXPECT_NE(found, std::string::npos) << heading << " after the part before:\n" << output;
    if (found != std::string::npos) at = found;
  }
  EXPECT_TRUE(fs::is_regular_file(build.file("demo/menu-main-window.png")));

  // Qt finds a runtime folder: the demo's own, which only its user may enter.
  EXPECT_EQ(output.find("XDG_RUNTIME_DIR"), std::string::npos) << output;
  struct stat st {};
  EXPECT_EQ(::stat(build.file("demo/runtime").c_str(), &st), 0) << "the demo's runtime folder";
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // The engine demo says why the second write of a number is refused, and
  // lists its data folder with what each file holds.
  EXPECT_NE(output.find(" again: -9 (refused: an article with that number, key 1, exists)\n"), std::string::npos)
      << output;
  const std::string data = build.file("demo/data");
  const size_t listing = output.find("The data folder " + data + " now holds:\n");
  ASSERT_NE(listing, std::string::npos) << "no listing of the data folder:\n" << output;
  const std::string part = output.substr(listing, output.find("\n==", listing) - listing);
  EXPECT_EQ(part.find("(not made by the demo)"), std::string::npos) << part;
  int files = 0;
  for (const std::string& name : qeltest::FolderNames(data)) {
    ++files;
    const size_t line = part.find("\n  " + name + " ");
    ASSERT_NE(line, std::string::npos) << name << " is not in the listing:\n" << part;
    const std::string text = part.substr(line + 1, part.find('\n', line + 1) - line - 1);
    EXPECT_NE(text.find(" bytes  "), std::string::npos) << text;
  }
  EXPECT_GE(files, 9) << "the record file with its index and definition, the lock file with its slots and journal, "
                         "the counters and the users";
}

}  // namespace
