// The database header copy: the queue it adds behind what the script
// queued, the copies into "NEWDBHDR" and into the offer folder of every
// tariff year (replacing or keeping files), the removal of the temporary
// folders, and the version queries.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/actions/cSetupActions.h"
#include "include/tarnwick.h"
#include "installer/progress/TFrmProgress.h"
#include "tests/installer/support/installer_installation.h"
#include "tests/installer/support/spy_action.h"
#include "tests/testsupport/message_box_recorder.h"
#include "tests/testsupport/pe_fixture.h"
#include "tests/testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qeltest::InstallerInstallation;

// Scans every live widget and returns the visibility of the first TFrmProgress it meets, or false
// when none exists, so a spy that calls it inside the queue learns whether the progress window was
// open during the run.
bool ProgressWindowVisible() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* form = dynamic_cast<tarnwick::TFrmProgress*>(w)) return form->isVisible();
  return false;
}

// Each test gets a fresh installation and a recorder that catches message boxes instead of showing
// them; the helpers take paths relative to DORNAKE/BLDAT on the emulated C drive.
class HeaderCopy : public ::testing::Test {
 protected:
  // A file of the data folder, its time set back by `age` hours.
  void Old(const std::string& relative, const std::string& bytes, int age = 48) {
    inst_.DataFile(relative, bytes);
    // Setting the write time back makes pairs of files with a known order: a file aged 48 hours is
    // older than one aged 1 hour, which is what the header copy compares when it decides to
    // replace or keep.
    fs::last_write_time(inst_.OnC("DORNAKE/BLDAT/" + relative),
                        fs::file_time_type::clock::now() - std::chrono::hours(age));
  }
  std::string Data(const std::string& relative) const { return inst_.Read("DORNAKE/BLDAT/" + relative); }
  bool DataExists(const std::string& relative) const { return inst_.Exists("DORNAKE/BLDAT/" + relative); }

  InstallerInstallation inst_;
  // Every box the code under test raises lands here, so each test can demand that none was shown.
  qeltest::ScopedMessageBoxRecorder boxes_;
};

TEST_F(HeaderCopy, WithoutTemporaryFoldersTheQueueStillRuns) {
  inst_.MainIni("[LOGIN]\r\nX=1\r\n");
  bool shown = false, newHdrBefore = true;
  // This spy stands for an action the script queued before the header copy; when it runs it notes
  // whether the window is up and whether NEWDBHDR already exists.
  tarnwick::cSetupActions::getInstance().addAction(new qeltest::SpyAction([&] {
    shown = ProgressWindowVisible();
    newHdrBefore = DataExists("NEWDBHDR");
    return tarnwick::arSuccess;
  }));
  // arEndOfList means the whole queue ran through, including the spy.
  EXPECT_EQ(QELSetupCopyDBHeaders(0), tarnwick::arEndOfList);
  EXPECT_TRUE(shown) << "the window shows the run";
  // NEWDBHDR was still absent when the spy ran, which shows the header copy's own actions sit
  // behind the script's.
  EXPECT_FALSE(newHdrBefore) << "the script's actions run first";
  EXPECT_TRUE(fs::is_directory(inst_.OnC("DORNAKE/BLDAT/NEWDBHDR")));
  EXPECT_EQ(inst_.MainIniText(), "[LOGIN]\r\nX=1\r\n") << "no tariff year written";
  EXPECT_TRUE(boxes_.boxes.empty());
  // The queue is left empty after the run, so no action leaks into the next test.
  EXPECT_EQ(tarnwick::cSetupActions::getInstance().Count(), 0);
}

TEST_F(HeaderCopy, NewHeadersGoToNewDbHdrWhenNewer) {
  // KEEP: target 1 hour old, source 48 hours, so the newer target stays; OLD: target 48 hours,
  // source 1 hour, so the source replaces it; NEU exists only in the source and is simply copied.
  Old("NEWDBHDR/KEEP.DBH", "newer target", 1);
  Old("TMPDBHDR/KEEP.DBH", "older source", 48);
  Old("NEWDBHDR/OLD.DBH", "old target", 48);
  Old("TMPDBHDR/OLD.DBH", "new source", 1);
  inst_.DataFile("TMPDBHDR/NEU.DBH", "neu");
  EXPECT_EQ(QELSetupCopyDBHeaders(0), tarnwick::arEndOfList);
  EXPECT_EQ(Data("NEWDBHDR/KEEP.DBH"), "newer target");
  EXPECT_EQ(Data("NEWDBHDR/OLD.DBH"), "new source");
  EXPECT_EQ(Data("NEWDBHDR/NEU.DBH"), "neu");
  EXPECT_FALSE(DataExists("TMPDBHDR"));
}

TEST_F(HeaderCopy, TariffYearHeadersReplaceOrKeepInEveryOfferFolder) {
  // Program types 2 and 3 run the same scenario; Fresh resets the installation so the second pass
  // does not see the first pass's files.
  for (int32_t progType : {2, 3}) {
    SCOPED_TRACE(progType);
    InstallerInstallation::Fresh();
    QELSetupInitialize(progType);
    // The setup year 23 together with year 22 from the main ini gives two offer folders, OFF/22
    // and OFF/23, and both must receive the headers.
    QELSetupSetSetupTarifJahr("23");
    inst_.MainIni("[LOGIN]\r\nOffPfad=C:\\DORNAKE\\BLDAT\\OFF\r\n[TarifJahr]\r\n1=22\r\n");
    for (const char* year : {"22", "23"}) {
      inst_.DataFile(std::string("OFF/") + year + "/KEPT.DBH", "installed");
      inst_.DataFile(std::string("OFF/") + year + "/REPL.DBH", "installed");
    }
    // Files under NOOVERWR are only added where missing; under OVERWRIT the delivered file wins
    // even though it is 48 hours older than the just-written installed one, unlike the newer-wins
    // rule of NEWDBHDR.
    inst_.DataFile("TMPTAJA@/NOOVERWR/KEPT.DBH", "delivered");
    inst_.DataFile("TMPTAJA@/NOOVERWR/ADDED.DBH", "delivered");
    Old("TMPTAJA@/OVERWRIT/REPL.DBH", "delivered, older", 48);

    EXPECT_EQ(QELSetupCopyDBHeaders(0), tarnwick::arEndOfList);
    for (const char* year : {"22", "23"}) {
      const std::string folder = std::string("OFF/") + year + "/";
      EXPECT_EQ(Data(folder + "KEPT.DBH"), "installed") << year;
      EXPECT_EQ(Data(folder + "ADDED.DBH"), "delivered") << year;
      EXPECT_EQ(Data(folder + "REPL.DBH"), "delivered, older") << year << ": always replaced";
    }
    EXPECT_FALSE(DataExists("TMPTAJA@"));
    const std::string ini = inst_.MainIniText();
    // The setup year is appended as key 2 behind the existing 1=22.
    EXPECT_NE(ini.find("[TarifJahr]\r\n1=22\r\n2=23\r\n"), std::string::npos) << ini;
    // The [AutoReg] section appears only for program type 3 and then lists both years.
    EXPECT_EQ(ini.find("[AutoReg]") != std::string::npos, progType == 3) << ini;
    if (progType == 3) {
      EXPECT_NE(ini.find("[AutoReg]\r\n22=1\r\n23=1\r\n"), std::string::npos) << ini;
    }
    EXPECT_TRUE(boxes_.boxes.empty());
  }
}

// A temporary folder that is a symbolic link to a folder outside the
// installation: its files are copied as the setup unpacked them, and the
// clean-up removes the link and touches nothing behind it (before, it
// deleted the decoy's files and answered 5).
TEST_F(HeaderCopy, TemporaryFoldersThatAreLinksLoseNothingBehindThem) {
  // link is the path, relative to the data folder, where a directory symlink to the decoy is
  // placed; decoyFiles are paths inside the decoy.
  struct Case {
    const char* what;
    const char* link;  // in the data folder, to the decoy
    std::vector<std::string> decoyFiles;
  } const cases[] = {
      {"TMPDBHDR a link", "TMPDBHDR", {"A.DBH", "B.DBH"}},
      {"TMPTAJA@ a link", "TMPTAJA@", {"OVERWRIT/REPL.DBH", "NOOVERWR/KEPT.DBH"}},
      {"TMPTAJA@\\OVERWRIT a link", "TMPTAJA@/OVERWRIT", {"REPL.DBH", "SUB/DEEP.DBH"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallerInstallation::Fresh();
    inst_.MainIni("[LOGIN]\r\nOffPfad=C:\\DORNAKE\\BLDAT\\OFF\r\n[TarifJahr]\r\n1=22\r\n");
    qeltest::TempDir decoy;
    for (const std::string& file : c.decoyFiles) {
      // Nested decoy paths such as SUB/DEEP.DBH need their parent folders first.
      fs::create_directories(fs::path(decoy.file(file)).parent_path());
      qeltest::WriteFileBytes(decoy.file(file), "decoy " + file);
    }
    const fs::path link = inst_.OnC(std::string("DORNAKE/BLDAT/") + c.link);
    // For the TMPTAJA@/OVERWRIT case this creates TMPTAJA@ as a real folder that holds the link.
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(decoy.path(), link);

    EXPECT_EQ(QELSetupCopyDBHeaders(0), tarnwick::arEndOfList);
    // Every decoy file must still hold its original bytes after the clean-up.
    for (const std::string& file : c.decoyFiles)
      EXPECT_EQ(qeltest::ReadFileBytes(decoy.file(file)), "decoy " + file) << file;
    // symlink_status looks at the link itself; a plain exists would follow the link and see the
    // decoy, which must survive.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link is removed";
    EXPECT_TRUE(boxes_.boxes.empty());
    // With TMPDBHDR a link, the copy still reads through it, so A.DBH arrives in NEWDBHDR with the
    // decoy's content.
    if (std::string(c.link) == "TMPDBHDR") {
      EXPECT_EQ(Data("NEWDBHDR/A.DBH"), "decoy A.DBH");
    }
    // With TMPTAJA@ a link, OVERWRIT/REPL.DBH is copied through it into the offer folder of year
    // 22.
    if (std::string(c.link) == "TMPTAJA@") {
      EXPECT_EQ(Data("OFF/22/REPL.DBH"), "decoy OVERWRIT/REPL.DBH");
    }
    EXPECT_FALSE(DataExists("TMPTAJA@"));
  }
}

TEST_F(HeaderCopy, VersionQueries) {
  inst_.Write("V/A.EXE", qeltest::BuildPeWithVersion(5, 1, 0, 200));
  inst_.Write("V/B.EXE", qeltest::BuildPeWithVersion(5, 2, 0, 1));
  inst_.Write("V/PLAIN.TXT", "no version");
  EXPECT_EQ(QELSetupIsSameOrOlderVersion("C:\\V\\A.EXE", "C:\\V\\B.EXE"), 1);
  EXPECT_EQ(QELSetupIsSameOrOlderVersion("C:\\V\\A.EXE", "C:\\V\\A.EXE"), 1);
  EXPECT_EQ(QELSetupIsSameOrOlderVersion("C:\\V\\B.EXE", "C:\\V\\A.EXE"), 0);
  EXPECT_EQ(QELSetupIsSameOrOlderVersion("C:\\V\\A.EXE", "C:\\V\\MISSING.EXE"), 0);
  EXPECT_EQ(QELSetupIsSameOrOlderVersion("C:\\V\\MISSING.EXE", "C:\\V\\MISSING.EXE"), 0);
  EXPECT_EQ(QELSetupIsSameOrOlderVersion("C:\\V\\PLAIN.TXT", "C:\\V\\A.EXE"), 1);
  EXPECT_STREQ(QELSetupGetVersionString("C:\\V\\A.EXE"), "5.1.0.200");
  EXPECT_STREQ(QELSetupGetVersionString("C:\\V\\PLAIN.TXT"), "0.0.0.0");
}

}  // namespace
