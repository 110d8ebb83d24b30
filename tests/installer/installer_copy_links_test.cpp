// The setup's copies (run as root) into folders that another user may
// write: a link that user planted at a target file, or in place of a
// destination folder below the data folder, never leads a copy to write,
// make or change the mode of anything outside the installation. The target
// itself is replaced by a new file of the source's bytes, permission bits
// and date (before, the copy wrote the source's bytes and mode into the
// file the link named).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "include/tarnwick.h"
#include "core/text/codec.h"
#include "platform/path.h"
#include "tests/installer/support/installer_installation.h"
#include "tests/testsupport/message_box_recorder.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qeltest::ReadFileBytes;
using qeltest::WriteFileBytes;

constexpr uid_t kUser = 41331;
constexpr uid_t kSiteUser = 41332;

class CopyIntoSharedFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and setpriv to plant links as another user";
    ASSERT_EQ(scratch_.Unreachable(), "");
    // Root's steps in the folders every user may write take the
    // installation user's rights.
    site_ = std::make_unique<qeltest::ScopedSiteUser>(kSiteUser);
    // Drive C: is the scratch folder, which the other user can reach; the
    // data folder and the folder SHARED are writable by every user.
    ASSERT_TRUE(platform::SetDriveMapping("C", scratch_.path()));
    qeltest::InstallerInstallation::Fresh();
    for (const char* folder : {"DORNAKE/BLDAT", "SHARED", "SRC", "outside"}) fs::create_directories(OnC(folder));
    for (const char* folder : {"DORNAKE/BLDAT", "SHARED"}) ASSERT_EQ(::chmod(OnC(folder).c_str(), 0777), 0);
    // Root's files outside the installation, which the links name.
    Victim("outside/victim");
    Victim("outside/A.DBH");
  }

  std::string OnC(const std::string& relative) const { return scratch_.file(relative); }

  // A file of root's outside the installation: mode 0644, dated a year back.
  void Victim(const std::string& relative) {
    WriteFileBytes(OnC(relative), "root's file");
    ASSERT_EQ(::chmod(OnC(relative).c_str(), 0644), 0);
    fs::last_write_time(OnC(relative), fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
  }
  // A source file of the setup with its mode.
  void Source(const std::string& relative, const std::string& bytes, mode_t mode) {
    fs::create_directories(fs::path(OnC(relative)).parent_path());
    WriteFileBytes(OnC(relative), bytes);
    ASSERT_EQ(::chmod(OnC(relative).c_str(), mode), 0);
  }

  // The other user runs the script in drive C: ("<c>" stands for it).
  void Plant(std::string script) {
    for (size_t at = script.find("<c>"); at != std::string::npos; at = script.find("<c>", at + 1))
      script.replace(at, 3, scratch_.path());
    const qeltest::ShellOutcome run = qeltest::RunScriptAs({kUser, kUser, {}}, "set -e\n" + script, scratch_.path());
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }

  // Root's files outside are as they were, and nothing new is there.
  void ExpectOutsideUntouched() {
    EXPECT_EQ(qeltest::FolderNames(OnC("outside")), (std::vector<std::string>{"A.DBH", "victim"}));
    for (const std::string& name : {std::string("victim"), std::string("A.DBH")}) {
      struct stat st;
      ASSERT_EQ(::lstat(OnC("outside/" + name).c_str(), &st), 0) << name;
      EXPECT_EQ(ReadFileBytes(OnC("outside/" + name)), "root's file") << name;
      EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
    }
  }

  // The target is a regular file (no link) with these bytes, mode and date.
  void ExpectCopied(const std::string& target, const std::string& bytes, mode_t mode, fs::file_time_type date) {
    struct stat st;
    ASSERT_EQ(::lstat(OnC(target).c_str(), &st), 0) << target;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << target << " is no longer a link";
    EXPECT_EQ(ReadFileBytes(OnC(target)), bytes) << target;
    EXPECT_EQ(st.st_mode & 07777, mode) << target;
    EXPECT_EQ(fs::last_write_time(OnC(target)), date) << target;
  }

  fs::file_time_type Date(const std::string& relative) const { return fs::last_write_time(OnC(relative)); }

  // No temporary file of a copy is left in the folder.
  void ExpectNoTemporaries(const std::string& folder) {
    for (const std::string& name : qeltest::FolderNames(OnC(folder))) EXPECT_NE(name[0], '.') << folder << "/" << name;
  }

  qeltest::ScratchFolder scratch_;
  std::unique_ptr<qeltest::ScopedSiteUser> site_;
  qeltest::InstallerInstallation inst_;
  qeltest::ScopedMessageBoxRecorder boxes_;
};

TEST_F(CopyIntoSharedFolders, QELSetupAddCopyFileActionReplacesALinkAtItsTarget) {
  // The copy of each kind, also "copy if newer": the link's target is old.
  struct Case {
    const char* what;
    uint8_t copyArt;
  } const cases[] = {{"always", 0}, {"if newer", 1}, {"if newer or equal", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Source("SRC/A.DBH", std::string("the setup's A.DBH, ") + c.what, 0666);
    Plant("rm -f <c>/SHARED/A.DBH\nln -s <c>/outside/victim <c>/SHARED/A.DBH\n");
    EXPECT_EQ(QELSetupAddCopyFileAction(u"C:\\SRC\\A.DBH", 0, c.copyArt, 2 /* vcDate */, u"C:\\SHARED"), 1);
    EXPECT_EQ(QELSetupExecActionsWithProgressDlg(), 3);
    ExpectCopied("SHARED/A.DBH", std::string("the setup's A.DBH, ") + c.what, 0666, Date("SRC/A.DBH"));
    ExpectOutsideUntouched();
    ExpectNoTemporaries("SHARED");
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

// An erase given a bare name takes its step in the current folder, and as
// root in a folder others may write with the installation user's rights:
// in a sticky shared folder the user's own file goes, root's stays.
TEST_F(CopyIntoSharedFolders, AnEraseOfABareNameTakesTheInstallationUsersRightsInTheCurrentFolder) {
  ASSERT_EQ(::chmod(OnC("SHARED").c_str(), 01777), 0);
  WriteFileBytes(OnC("SHARED/SITE.TXT"), "the installation user's");
  ASSERT_EQ(::chown(OnC("SHARED/SITE.TXT").c_str(), kSiteUser, kSiteUser), 0);
  WriteFileBytes(OnC("SHARED/ROOTS.TXT"), "root's");
  const fs::path before = fs::current_path();
  fs::current_path(OnC("SHARED"));
  EXPECT_EQ(QELSetupAddEraseFileAction(u"SITE.TXT", 1), 1);
  EXPECT_EQ(QELSetupAddEraseFileAction(u"ROOTS.TXT", 1), 2);
  QELSetupExecActionsWithProgressDlg();
  fs::current_path(before);
  EXPECT_FALSE(fs::exists(OnC("SHARED/SITE.TXT")));
  ASSERT_TRUE(fs::exists(OnC("SHARED/ROOTS.TXT"))) << "root removed with its own rights";
  EXPECT_EQ(ReadFileBytes(OnC("SHARED/ROOTS.TXT")), "root's");
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_NE(boxes_.boxes[0].text.find(u"cSetupEraseFile"), String::npos);
}

TEST_F(CopyIntoSharedFolders, QELSetupAddCopyFileInDirActionReplacesALinkAtOneOfItsTargets) {
  Source("SRC/A.DBH", "the setup's A.DBH", 0666);
  Source("SRC/B.DBH", "the setup's B.DBH", 0640);
  Plant("ln -s <c>/outside/victim <c>/SHARED/B.DBH\n");
  EXPECT_EQ(QELSetupAddCopyFileInDirAction(u"C:\\SRC", 0, 0, 0, u"C:\\SHARED", 1), 3);
  EXPECT_EQ(QELSetupExecActionsWithProgressDlg(), 3);
  ExpectCopied("SHARED/A.DBH", "the setup's A.DBH", 0666, Date("SRC/A.DBH"));
  ExpectCopied("SHARED/B.DBH", "the setup's B.DBH", 0640, Date("SRC/B.DBH"));
  ExpectOutsideUntouched();
  ExpectNoTemporaries("SHARED");
  EXPECT_TRUE(boxes_.boxes.empty());
}

// A copy made by root keeps the source's permission bits, never its set-id
// bits: a file that a user put among the setup's sources does not become a
// set-id program of root's.
TEST_F(CopyIntoSharedFolders, ACopyTakesThePermissionBitsButNoSetIdBits) {
  Source("SRC/TOOL", "#!/bin/sh\n", 06755);
  EXPECT_EQ(QELSetupAddCopyFileAction(u"C:\\SRC\\TOOL", 0, 0, 0, u"C:\\SHARED"), 1);
  EXPECT_EQ(QELSetupExecNextAction(), 0);
  ExpectCopied("SHARED/TOOL", "#!/bin/sh\n", 0755, Date("SRC/TOOL"));
}

// The header copy as the setup runs it: the data folder is writable by the
// other user, who plants a link at a target file or in place of a
// destination folder. Links at a target are replaced; a destination folder
// that is a link is not followed (the copies into it fail, one box each
// run, and the clean-up still runs); nothing outside changes.
TEST_F(CopyIntoSharedFolders, QELSetupCopyDBHeadersNeverFollowsALinkOutOfTheDataFolder) {
  struct Case {
    const char* what;
    const char* plant;
    const char16_t* failure;  // the start of the one box, or none
  } const cases[] = {
      {"a link at NEWDBHDR\\A.DBH", "ln -s <c>/outside/victim <d>/NEWDBHDR/A.DBH\n", nullptr},
      {"NEWDBHDR a link", "ln -s <c>/outside <d>/NEWDBHDR\n", u"Classname: cSetupCreateDir\r\nResult: 5\r\nLastErr: 681"},
      {"a link at OFF\\22\\REPL.DBH", "ln -s <c>/outside/A.DBH <d>/OFF/22/REPL.DBH\n", nullptr},
      {"OFF a link", "ln -s <c>/outside <d>/OFF\n", u"Classname: cSetupCreateDir\r\nResult: 5\r\nLastErr: 681"},
      // A folder the user made is his: root's copy into it takes the
      // installation user's rights, which may not write there.
      {"NEWDBHDR the user's own, a link in it", "mkdir -p <d>/NEWDBHDR\nln -s <c>/outside/victim <d>/NEWDBHDR/A.DBH\n",
       u"Classname: cSetupCopyFile\r\nResult: 6\r\nLastErr: 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(OnC("DORNAKE/BLDAT"));
    fs::create_directories(OnC("DORNAKE/BLDAT"));
    ASSERT_EQ(::chmod(OnC("DORNAKE/BLDAT").c_str(), 0777), 0);
    qeltest::InstallerInstallation::Fresh();
    boxes_.boxes.clear();
    WriteFileBytes(OnC("DORNAKE/BLDAT/BLINIT.INI"),
                   "[LOGIN]\r\nOffPfad=C:\\DORNAKE\\BLDAT\\OFF\r\n[TarifJahr]\r\n1=22\r\n");
    Source("DORNAKE/BLDAT/TMPDBHDR/A.DBH", "the setup's A.DBH", 0666);
    Source("DORNAKE/BLDAT/TMPTAJA@/OVERWRIT/REPL.DBH", "the setup's REPL.DBH", 0666);
    const fs::file_time_type headerDate = Date("DORNAKE/BLDAT/TMPDBHDR/A.DBH");
    const fs::file_time_type yearDate = Date("DORNAKE/BLDAT/TMPTAJA@/OVERWRIT/REPL.DBH");
    if (c.failure == nullptr) {
      // The destination folders the setup made before, writable by every
      // user (a folder a user made himself is his: root's steps there take
      // the installation user's rights, which may not write it).
      for (const char* folder : {"DORNAKE/BLDAT/NEWDBHDR", "DORNAKE/BLDAT/OFF", "DORNAKE/BLDAT/OFF/22"}) {
        fs::create_directories(OnC(folder));
        ASSERT_EQ(::chmod(OnC(folder).c_str(), 0777), 0);
      }
    }
    std::string plant = c.plant;
    for (size_t at = plant.find("<d>"); at != std::string::npos; at = plant.find("<d>", at + 1))
      plant.replace(at, 3, "<c>/DORNAKE/BLDAT");
    Plant(plant);

    const bool ownFolder = std::string(c.what).find("own") != std::string::npos;
    EXPECT_EQ(QELSetupCopyDBHeaders(0), c.failure == nullptr ? 3 : ownFolder ? 6 : 5);
    ExpectOutsideUntouched();
    EXPECT_FALSE(fs::exists(OnC("DORNAKE/BLDAT/TMPDBHDR"))) << "the clean-up ran";
    EXPECT_FALSE(fs::exists(OnC("DORNAKE/BLDAT/TMPTAJA@"))) << "the clean-up ran";
    if (c.failure != nullptr) {
      ASSERT_EQ(boxes_.boxes.size(), 1u);
      EXPECT_EQ(boxes_.boxes[0].text.rfind(c.failure, 0), 0u) << "stopped at the link";
    } else {
      EXPECT_TRUE(boxes_.boxes.empty());
      ExpectCopied("DORNAKE/BLDAT/NEWDBHDR/A.DBH", "the setup's A.DBH", 0666, headerDate);
      ExpectCopied("DORNAKE/BLDAT/OFF/22/REPL.DBH", "the setup's REPL.DBH", 0666, yearDate);
    }
  }
}

// The other user plants links among the sources of the setup's copies,
// to root's files that only root may read (a folder of mode 0700 and a
// file of mode 0600 in it): as TMPDBHDR itself, among its files, among the
// tariff-year headers, and among the files of a folder every user may
// write that a copy action copies. The setup never reads through them:
// nothing of root's lands in the data folder, each refused source is a
// box, and the setup's own files are still copied.
TEST_F(CopyIntoSharedFolders, NoCopyReadsThroughALinkAmongItsSources) {
  struct Case {
    const char* what;
    const char* plant;
    size_t refused;  // boxes
    std::vector<std::string> copied;  // below the data folder: the setup's own files
  } const cases[] = {
      {"TMPDBHDR a link", "rm -rf <d>/TMPDBHDR\nln -s <c>/outside/private <d>/TMPDBHDR\n", 1, {}},
      {"a link among TMPDBHDR's files", "ln -s <c>/outside/private/S.DBH <d>/TMPDBHDR/S.DBH\n", 1,
       {"NEWDBHDR/A.DBH"}},
      {"a link among the tariff-year headers", "ln -s <c>/outside/private/S.DBH <d>/TMPTAJA@/OVERWRIT/S.DBH\n", 1,
       {"NEWDBHDR/A.DBH", "OFF/22/REPL.DBH"}},
      // (its failure skips the header copies queued behind it)
      {"a copy action's source folder that others may write", "ln -s <c>/outside/private/S.DBH <c>/SHARED/S.DBH\n",
       1, {}},
  };
  fs::create_directories(OnC("outside/private"));
  WriteFileBytes(OnC("outside/private/S.DBH"), "root's secret");
  ASSERT_EQ(::chmod(OnC("outside/private/S.DBH").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(OnC("outside/private").c_str(), 0700), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(OnC("DORNAKE/BLDAT"));
    fs::remove_all(OnC("SHARED"));
    for (const char* folder : {"DORNAKE/BLDAT", "SHARED"}) {
      fs::create_directories(OnC(folder));
      ASSERT_EQ(::chmod(OnC(folder).c_str(), 0777), 0);
    }
    qeltest::InstallerInstallation::Fresh();
    boxes_.boxes.clear();
    WriteFileBytes(OnC("DORNAKE/BLDAT/BLINIT.INI"),
                   "[LOGIN]\r\nOffPfad=C:\\DORNAKE\\BLDAT\\OFF\r\n[TarifJahr]\r\n1=22\r\n");
    Source("DORNAKE/BLDAT/TMPDBHDR/A.DBH", "the setup's A.DBH", 0644);
    if (std::string(c.what).find("tariff") != std::string::npos)
      Source("DORNAKE/BLDAT/TMPTAJA@/OVERWRIT/REPL.DBH", "the setup's REPL.DBH", 0644);
    for (const char* folder : {"DORNAKE/BLDAT/TMPDBHDR", "DORNAKE/BLDAT/TMPTAJA@", "DORNAKE/BLDAT/TMPTAJA@/OVERWRIT"}) {
      if (fs::exists(OnC(folder))) {
        ASSERT_EQ(::chmod(OnC(folder).c_str(), 0777), 0);
      }
    }
    std::string plant = c.plant;
    for (size_t at = plant.find("<d>"); at != std::string::npos; at = plant.find("<d>", at + 1))
      plant.replace(at, 3, "<c>/DORNAKE/BLDAT");
    Plant(plant);

    if (std::string(c.what).find("copy action") != std::string::npos) {
      EXPECT_EQ(QELSetupAddCopyFileInDirAction(u"C:\\SHARED", 0, 0, 0, u"C:\\DORNAKE\\BLDAT\\NEWDBHDR", 1), 2);
    }
    EXPECT_EQ(QELSetupCopyDBHeaders(0), 5) << "a refused source fails its copy";
    EXPECT_EQ(boxes_.boxes.size(), c.refused);
    for (const auto& box : boxes_.boxes)
      EXPECT_EQ(box.text.rfind(u"Classname: cSetupCopyFile\r\nResult: 5\r\n", 0), 0u) << UnicodeToUtf8(box.text);
    EXPECT_EQ(ReadFileBytes(OnC("outside/private/S.DBH")), "root's secret");
    // Nothing of root's anywhere below the data folder.
    for (const auto& entry : fs::recursive_directory_iterator(OnC("DORNAKE/BLDAT"))) {
      if (!fs::is_regular_file(fs::symlink_status(entry.path()))) continue;
      EXPECT_NE(ReadFileBytes(entry.path().string()), "root's secret") << entry.path();
    }
    for (const std::string& file : c.copied) {
      const std::string path = OnC("DORNAKE/BLDAT/" + file);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << file;
      EXPECT_EQ(ReadFileBytes(path).rfind("the setup's ", 0), 0u) << file;
    }
  }
}

}  // namespace
