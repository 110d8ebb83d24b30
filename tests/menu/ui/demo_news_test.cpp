// News files as the news window reads them: the encodings docs/ADMIN.md names for
// them, and the news the demo lays out (scripts/run-demo, run on a build
// folder of the test's own whose programs are this build's).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/text/codec.h"
#include "menu/ui/TFrmSetupNews.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

namespace {

const std::u16string kWelcome = u"Willkommen im Demo-Men\u00fc.";

// The text the news window shows for the file.
std::u16string Shown(const std::string& file) {
  TFrmSetupNews window;
  EXPECT_TRUE(window.LoadNews(Utf8ToUnicode(file))) << file;
  return window.MemNews->toPlainText().toStdU16String();
}

TEST(NewsFiles, Windows1252OrAByteOrderMarkReadTheSame) {
  qeltest::TempDir dir;
  struct Case {
    const char* encoding;
    std::string bytes;
  };
  const Case cases[] = {
      {"Windows-1252", "Willkommen im Demo-Men\xFC.\r\n"},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBFWillkommen im Demo-Men\xC3\xBC.\r\n"},
      {"UTF-16LE with byte-order mark", std::string("\xFF\xFE", 2) + [] {
         std::string le;
         for (char16_t c : u"Willkommen im Demo-Men\u00fc.\r\n") {
           if (c == 0) break;
           le += static_cast<char>(c & 0xFF);
           le += static_cast<char>(c >> 8);
         }
         return le;
       }()},
  };
  for (const Case& c : cases) {
    qeltest::WriteFileBytes(dir.file("QELNEWS.TXT"), c.bytes);
    EXPECT_EQ(Shown(dir.file("QELNEWS.TXT")), kWelcome) << c.encoding;
  }
}

TEST(DemoNews, TheDemosNewsReadRightInTheNewsWindow) {
  // A build folder of the test's own: the build's program folder and demo
  // programs, linked; the demo writes only below it.
  qeltest::TempDir build;
  std::filesystem::create_directory(build.file("demo"));
  std::filesystem::create_directory_symlink(QEL_BUILD_DIR "/program", build.file("program"));
  for (const char* program : {"qel_demo", "qel_menu_demo_tool", "qel_menu_demo_window", "qel_patch_demo"})
    std::filesystem::create_symlink(std::string(QEL_BUILD_DIR "/demo/") + program, build.file("demo/") + program);
  // The engine's objects of the demo's files in an objects folder there:
  // they go with the folder (in /dev/shm those of the files the demo
  // replaces would be left to later files of the same inodes).
  std::filesystem::create_directory(build.file("objects"));
  const qeltest::ShellOutcome demo =
      qeltest::RunShell("env -u DISPLAY -u WAYLAND_DISPLAY " +
                        qeltest::ShellQuote("QEL_OBJECT_FOLDER=" + build.file("objects")) + " " +
                        std::string(QEL_RUN_DEMO) + " '" + build.path() + "'");
  ASSERT_EQ(demo.exit_code, 0) << demo.output;
  EXPECT_EQ(Shown(build.file("demo/install/NEWS/QELNEWS.TXT")), kWelcome);
}

}  // namespace
