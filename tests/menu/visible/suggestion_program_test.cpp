// The built program `menu` in the suggestion mode: run without a display in
// a working folder holding MENUDATA\QELFOLIO.TXT and MENUDATA\CHKLIST.TXT,
// from a program folder of the test's own (a copy of the program, with the
// setup's file list and, where a test needs it, "menu.ini").
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/text/codec.h"
#include "menu/checks/cSetupInstChkVersDate.h"
#include "menu/checks/cStreamIO.h"
#include "tests/menu/checks/support/kinds_context.h"
#include "tests/menu/visible/support/menu_fixture.h"
#include "tests/testsupport/pe_fixture.h"
#include "tests/testsupport/temp_dir.h"

using namespace visibletest;
namespace fs = std::filesystem;

namespace {

// Builds a version/date check with the path type sptNone. The recommendation compares by version
// or by date, and the reference is either the setup's file list (srtSetupRefFile) or a fixed
// value.
std::unique_ptr<cSetupInstallCheck> Version(TSetupRecommendation recommendation, TSetupRefType refType,
                                            const std::u16string& refValue, const std::u16string& installed) {
  // Installed files relative to the working folder.
  return menutest::VersDateCheck(recommendation, refType, refValue, sptNone, installed);
}

class SuggestionProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(QEL_MENU_PROGRAM, prog_.file("menu"));
    fs::create_directories(prog_.file("SETUP22"));
    qeltest::WriteFileBytes(prog_.file("SETUP22/FILELIST.TXT"),
                            "Setup 22\r\nSETUP22.ZIP=2311,SETUP.EXE,1,0,14.03.2023 08:15:00,22.1.0.7\r\n");
    fs::create_directories(work_.file("MENUDATA"));
    qeltest::PeOptions pe;
    pe.version[0] = 22, pe.version[1] = 1, pe.version[2] = 0, pe.version[3] = 6;
    qeltest::WriteFileBytes(work_.file("old.exe"), qeltest::BuildPe(pe));
    qeltest::WriteFileBytes(work_.file("old.dat"), "x");
    // The explicit +0100 offset together with TZ=Europe/Berlin in Run keeps the shown date at
    // 01.03.2023. Set 2 compares it against 20230314081500 and recommends.
    ASSERT_EQ(std::system(("touch -d '2023-03-01 10:00:00 +0100' " + work_.file("old.dat")).c_str()), 0);

    cSetupInstallCheckList list;
    std::vector<CheckPtr> one, two, three;
    one.push_back(Version(srByVersion, srtSetupRefFile, u"", u"old.exe"));
    two.push_back(Version(srByDate, srtValue, u"20230314081500", u"old.dat"));
    three.push_back(Version(srByVersion, srtValue, u"22.1.0.6", u"old.exe"));
    list.AddSet(menutest::MakeSet(1, u"Setup", std::move(one)));
    list.AddSet(menutest::MakeSet(2, u"Daten", std::move(two)));
    list.AddSet(menutest::MakeSet(3, u"Aktuell", std::move(three)));
    auto writer = cStreamIO::ForWriting(2);
    list.saveToStream(*writer);
    // The check list goes into the working folder's MENUDATA, where the program reads it from its
    // current directory.
    writer->SaveToFile(Utf8ToUnicode(work_.file("MENUDATA/CHKLIST.TXT")));
  }

  // Unlike MenuFolder::WriteMenu, this writes the description without a byte order mark.
  void WriteMenu(const std::vector<Entry>& entries) {
    std::string bytes;
    for (const Entry& e : entries) bytes += DescriptionLine(e) + "\r\n";
    qeltest::WriteFileBytes(work_.file("MENUDATA/QELFOLIO.TXT"), bytes);
  }

  // Runs the program in the working folder with the arguments, without a
  // display; answers its exit code (-1 when it did not end normally).
  int Run(const std::string& arguments) {
    // Unsetting the display variables forces the program to run without a screen. Unsetting LC_ALL
    // and LANG keeps the locale from choosing the dialog language. Arguments are pasted in
    // unescaped, so callers wrap paths in single quotes.
    const std::string command = "cd '" + work_.path() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LC_ALL -u LANG "
                                "TZ=Europe/Berlin '" +
                                prog_.file("menu") + "' " + arguments + " 2>'" + out_.file("stderr") + "'";
    const int status = std::system(command.c_str());
    // A run killed by a signal has no exit status, and it is answered as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Stderr() const { return qeltest::ReadFileBytes(out_.file("stderr")); }

  // Entry 1 is a menu with no program. Entries 2 to 4 use sets 1 to 3, and only entry 2 has a
  // French caption.
  const std::vector<Entry> kMenu = {
      {1, -1, u"Setups", u""},
      {2, 1, u"Setup 22", u"SETUP22\\SETUP.EXE", 1, 0, u"Installation 22"},
      {3, 1, u"Stammdaten", u"DATEN\\SETUP.EXE", 2},
      {4, 1, u"Aktuell", u"AKTUELL\\SETUP.EXE", 3},
  };
  // The string ends at "=", so a quoted path can be appended. Used alone, it passes an empty file
  // name; doUpdate=0 keeps the self-update out of the run.
  const std::string kArgs = "doUpdate=0 fileSystem=local vorschlagCheck=1 vorschlagCheckFileName=";

  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir prog_, work_, out_;
};

}  // namespace

TEST_F(SuggestionProgram, WritesTheSuggestionsAndEndsWithOne) {
  WriteMenu(kMenu);
  EXPECT_EQ(Run(kArgs + "'" + out_.file("v.txt") + "'"), 1) << Stderr();
  EXPECT_EQ(qeltest::ReadFileBytes(out_.file("v.txt")),
            "\xEF\xBB\xBF"
            "Setup 22\t22.1.0.6\t22.1.0.7\r\n"
            "Stammdaten\t01.03.2023\t14.03.2023\r\n");
  EXPECT_EQ(Stderr(), "");
}

TEST_F(SuggestionProgram, WithoutSuggestionOnlyTheByteOrderMarkAndZero) {
  // Only the menu and "Aktuell" remain, so nothing is recommended: the file holds just the byte
  // order mark and the exit code is 0.
  WriteMenu({kMenu[0], kMenu[3]});
  EXPECT_EQ(Run(kArgs + "'" + out_.file("v.txt") + "'"), 0) << Stderr();
  EXPECT_EQ(qeltest::ReadFileBytes(out_.file("v.txt")), "\xEF\xBB\xBF");
}

TEST_F(SuggestionProgram, WithoutFileNameNoFile) {
  WriteMenu(kMenu);
  // A missing name and an empty name behave alike. The exit code still reports suggestions, yet no
  // file appears in either folder.
  EXPECT_EQ(Run("doUpdate=0 fileSystem=local vorschlagCheck=1"), 1) << Stderr();
  EXPECT_EQ(Run(kArgs), 1) << Stderr();  // an empty name
  EXPECT_EQ(qeltest::FolderNames(out_.path()), (std::vector<std::string>{"stderr"}));
  EXPECT_EQ(qeltest::FolderNames(work_.path()), (std::vector<std::string>{"MENUDATA", "old.dat", "old.exe"}));
}

TEST_F(SuggestionProgram, MissingFoldersEndWithTwo) {
  WriteMenu(kMenu);
  // The old content "alt" shows that both failures leave an existing output file untouched.
  qeltest::WriteFileBytes(out_.file("v.txt"), "alt");
  EXPECT_EQ(Run(kArgs + "'" + out_.file("none/v.txt") + "'"), 2);
  EXPECT_NE(Stderr().find("kann nicht geschrieben werden"), std::string::npos) << Stderr();
  // With MENUDATA renamed, the menu data cannot be found and the run ends with 2.
  fs::rename(work_.file("MENUDATA"), work_.file("ANDERS"));
  EXPECT_EQ(Run(kArgs + "'" + out_.file("v.txt") + "'"), 2);
  EXPECT_NE(Stderr().find("Setup-Vorschläge nicht ermittelt"), std::string::npos) << Stderr();
  EXPECT_EQ(qeltest::ReadFileBytes(out_.file("v.txt")), "alt");
}

TEST_F(SuggestionProgram, TheDialogLanguageOfMenuIniGivesTheCaption) {
  WriteMenu(kMenu);
  // Sprache=2 selects the French captions, so entry 2 appears as "Installation 22".
  qeltest::WriteFileBytes(prog_.file("menu.ini"), "[Opt]\r\nSprache=2\r\n");
  EXPECT_EQ(Run(kArgs + "'" + out_.file("v.txt") + "'"), 1) << Stderr();
  // An entry without French caption keeps its German one.
  EXPECT_EQ(qeltest::ReadFileBytes(out_.file("v.txt")),
            "\xEF\xBB\xBF"
            "Installation 22\t22.1.0.6\t22.1.0.7\r\n"
            "Stammdaten\t01.03.2023\t14.03.2023\r\n");
}

TEST_F(SuggestionProgram, WithoutTheModeNothingIsWritten) {
  WriteMenu(kMenu);
  // Without the mode the menu opens its window; with no screen it says so
  // and ends.
  EXPECT_EQ(Run("doUpdate=0 fileSystem=local vorschlagCheck=0 vorschlagCheckFileName='" + out_.file("v.txt") + "'"),
            2);
  // With vorschlagCheck=0 the program tries to open its main window and, without a display, ends
  // with 2.
  EXPECT_NE(Stderr().find("no display for the main window"), std::string::npos);
  EXPECT_FALSE(fs::exists(out_.file("v.txt")));
}
