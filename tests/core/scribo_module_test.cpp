// Module load and unload lines: a copied helper program and a copied library,
// each with a logging root of its own.
#include <gtest/gtest.h>

#include <regex>

#include "platform/file.h"
#include "platform/process.h"
#include "platform/win/user_info.h"
#include "support/scribo_probe.h"
#include "tests/testsupport/temp_dir.h"

using qeltest::ReadFileBytes;
using qeltest::WriteFileBytes;

namespace {

// The helper program and test library are copied into a temp directory, where each run writes its
// log next to them; the user and computer names fall back to fixed texts so the expected lines can
// be built either way.
class ModuleLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The copy's name "prog" is why its settings are prog.properties and its log is prog.SCRIBO.
    ASSERT_TRUE(platform::CopyFile(std::string(QEL_TEST_HELPER_DIR) + "/scribo_module_program", Prog(), false));
    ASSERT_TRUE(platform::CopyFile(QEL_SCRIBO_TEST_MODULE, Lib(), false));
    WriteFileBytes(dir_.file("prog.properties"), "category.root=debug, FileWriter\n");
    std::string name;
    user_ = platform::GetUserName(&name) ? name : "unbekannter Benutzer";
    host_ = platform::GetComputerName(&name) ? name : "[Unbekannt]";
  }

  std::string Prog() { return dir_.file("prog"); }
  std::string Lib() { return dir_.file("libSCRIBOTESTMOD.so"); }

  // The program runs in the temp directory, must end within 60000 ms and exit with 0; the code
  // starts at 99 so an unset code fails.
  void Run(const std::vector<std::string>& args) {
    platform::ProcessId id = 0;
    ASSERT_TRUE(platform::StartProcess(Prog(), args, dir_.path(), &id));
    uint32_t code = 99;
    ASSERT_TRUE(platform::WaitForProcess(id, 60000, &code));
    ASSERT_EQ(code, 0u);
  }

  // The info lines of a log (debug lines dropped), each without its date.
  std::vector<std::string> InfoLines(const std::string& file) {
    std::vector<std::string> out;
    const std::string bytes = ReadFileBytes(file);
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t end = bytes.find("\r\n", pos);
      std::string line = bytes.substr(pos, end - pos);
      // Without a final line break, end is npos: the rest is the last line and pos jumps to the
      // end, ending the loop.
      pos = end == std::string::npos ? bytes.size() : end + 2;
      if (line.find("] - info - ") != std::string::npos) out.push_back(line.substr(24));
    }
    return out;
  }

  // The stamp is "(Datum *)" for the program once dates are masked, and the version text for the
  // library.
  std::string Loaded(const std::string& module, const std::string& stamp, const std::string& user) {
    return "[qel.modules] - info - Module [" + module + " " + stamp + "] loaded von Benutzer " + user +
           " auf Computer " + host_;
  }

  qeltest::TempDir dir_;
  std::string user_, host_;
};

// Replaces the date of "(Datum dd.mm.yyyy hh:mm:ss)" by "(Datum *)".
std::vector<std::string> WithoutDates(std::vector<std::string> lines) {
  // Built once and shared by every call.
  static const std::regex kDate(R"(\(Datum \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\))");
  for (std::string& l : lines) l = std::regex_replace(l, kDate, "(Datum *)");
  return lines;
}

}  // namespace

TEST_F(ModuleLinesTest, ProgramLogsItsStartAndEnd) {
  Run({});
  const std::vector<std::string> lines = WithoutDates(InfoLines(dir_.file("prog.SCRIBO")));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       Loaded(Prog(), "(Datum *)", user_),
                       "[prog] - info - main runs",
                       "[qel.modules] - info - Module [" + Prog() + " (Datum *)] unloaded von Benutzer " + user_ +
                           " auf Computer " + host_,
                   }));
  // The start line is followed by the system's status at debug level.
  const std::string all = ReadFileBytes(dir_.file("prog.SCRIBO"));
  EXPECT_NE(all.find("[qel.modules] - debug - System: Linux\r\n"), std::string::npos);
  EXPECT_NE(all.find("[qel.modules] - debug - Systemstatus Systemstatus start\r\n"), std::string::npos);
  EXPECT_NE(all.find("[qel.modules] - debug - ShortDateFormat: dd.mm.yyyy\r\n"), std::string::npos);
  // A static object destroyed after the end line still holds its logger;
  // what it logs then is dropped.
  EXPECT_EQ(all.find("after the end"), std::string::npos);
}

TEST_F(ModuleLinesTest, LibraryWithItsOwnConfigurationLogsItsVersion) {
  WriteFileBytes(dir_.file("libSCRIBOTESTMOD.properties"), "category.root=debug, FileWriter\n");
  Run({Lib()});
  const std::vector<std::string> lib = InfoLines(dir_.file("libSCRIBOTESTMOD.SCRIBO"));
  EXPECT_EQ(lib, (std::vector<std::string>{
                     Loaded(Lib(), "(Version 2.3.4.5)", user_),
                     "[testmod] - info - from the library",
                     // A library that is being unloaded does not ask for the user.
                     "[qel.modules] - info - Module [" + Lib() +
                         " (Version 2.3.4.5)] unloaded von Benutzer Benutzer kann noch nicht abgefragt werden auf "
                         "Computer " + host_,
                 }));
  const std::vector<std::string> prog = WithoutDates(InfoLines(dir_.file("prog.SCRIBO")));
  // Loaded, main runs, main ends, unloaded: none of the library's lines go into the program's
  // file.
  ASSERT_EQ(prog.size(), 4u);
  EXPECT_EQ(prog[1], "[prog] - info - main runs");
  EXPECT_EQ(prog[2], "[prog] - info - main ends");
  EXPECT_EQ(ReadFileBytes(dir_.file("libSCRIBOTESTMOD.SCRIBO")).find("after the end"), std::string::npos);
}

TEST_F(ModuleLinesTest, LibraryWithoutConfigurationUsesTheProgramsFile) {
  Run({Lib()});
  const std::vector<std::string> lines = WithoutDates(InfoLines(dir_.file("prog.SCRIBO")));
  // Program loaded, main runs, the library root's loaded and its own line, the library's unloaded,
  // main ends, program unloaded.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], Loaded(Prog(), "(Datum *)", user_));
  EXPECT_EQ(lines[1], "[prog] - info - main runs");
  // The library's root took the program's file as its module file.
  EXPECT_EQ(lines[2], Loaded(Prog(), "(Datum *)", user_));
  EXPECT_EQ(lines[3], "[testmod] - info - from the library");
  // Only the start is checked, since the computer name follows.
  EXPECT_EQ(lines[4].find("[qel.modules] - info - Module [" + Prog() + " (Datum *)] unloaded von Benutzer Benutzer "
                          "kann noch nicht abgefragt werden"),
            0u);
  EXPECT_EQ(lines[5], "[prog] - info - main ends");
  EXPECT_EQ(lines[6].find("[qel.modules] - info - Module [" + Prog() + " (Datum *)] unloaded von Benutzer " + user_),
            0u);
  platform::FileAttributes a;
  // With no configuration of its own the library creates no log file.
  EXPECT_FALSE(platform::GetFileAttributes(dir_.file("libSCRIBOTESTMOD.SCRIBO"), &a));
}

TEST(ModuleLines, UnreadableModuleFileStillGivesALine) {
  qeltest::TempDir dir;
  // The root's module file does not exist, so both lines carry the error note in place of the
  // stamp.
  auto root = qeltest::MakeRoot(dir.path(), "gone");  // the module file does not exist
  auto writer = std::make_unique<qeltest::RecordingWriter>(u"REC");
  writer->SetFormatString(u"%c|%l|%m");
  // The shared sink is taken before the writer moves into the root, so the test can still read it.
  auto sink = writer->sink;
  root->AddWriter(std::move(writer));
  root->tusDefineCategory(u"qel.modules", u"REC", ScxLInfo, false);
  root->tusLogModuleStart();
  root->tusLogModuleExit(u"Abbruch");
  ASSERT_EQ(sink->size(), 2u);  // the debug status lines are below the threshold
  EXPECT_EQ((*sink)[0].text, u"qel.modules|info|Module [@] loaded (Fehler bei GetInfoText)");
  // The reason given to tusLogModuleExit is put in parentheses at the end.
  EXPECT_EQ((*sink)[1].text, u"qel.modules|info|Module [@] unloaded (Fehler bei GetInfoText) (Abbruch)");
}
