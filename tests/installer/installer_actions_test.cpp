// The action queue: queueing, the run step by step with its skipping after a
// failure and its failure box, the run to the end (its window has tests of
// its own), folders listed when queued, and the refusal of folders that are
// not absolute.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "installer/actions/cSetupActions.h"
#include "include/tarnwick.h"
#include "tests/installer/support/installer_installation.h"
#include "tests/installer/support/spy_action.h"
#include "tests/testsupport/message_box_recorder.h"

namespace {

namespace fs = std::filesystem;
using qeltest::InstallerInstallation;
using tarnwick::cSetupActions;

// Fixture for the queue tests: each test starts with SRC/A.TXT ("a") and DST/A.TXT ("old") in the
// installation, so copies from SRC to DST meet an existing target. Queue() reaches the queue
// through cSetupActions::getInstance(), the same object the QELSetup functions act on.
class ActionQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_.Write("SRC/A.TXT", "a");
    inst_.Write("DST/A.TXT", "old");
  }
  cSetupActions& Queue() { return cSetupActions::getInstance(); }

  InstallerInstallation inst_;
  // Records each message box the queue raises, with its text, caption, flags and owner, so tests
  // can count and compare failure boxes.
  qeltest::ScopedMessageBoxRecorder boxes_;
};

TEST_F(ActionQueue, StepByStepAFailureSkipsWhatFollowsUnlessItRunsOnError) {
  inst_.Write("FULL/INSIDE.TXT", "x");
  inst_.Write("GONE.TXT", "x");
  // The handle given here becomes the owner of the failure box, as the check on boxes_[0].owner
  // shows.
  QELSetupUseWndHnd(0x1234);
  // Each QELSetupAdd call answers the queue's length after the add, so the five actions answer 1
  // to 5.
  EXPECT_EQ(QELSetupAddEraseFileAction(u"C:\\MISSING.TXT", 0), 1);
  EXPECT_EQ(QELSetupAddCopyFileAction(u"C:\\SRC\\A.TXT", 0, 3 /* sfcaNever */, 0, u"C:\\DST"), 2);
  EXPECT_EQ(QELSetupAddEraseDirectoryAction(u"C:\\FULL", 0), 3);
  EXPECT_EQ(QELSetupAddCreateDirectoryAction(u"C:\\NEW\\SUB", 0), 4);
  EXPECT_EQ(QELSetupAddEraseFileAction(u"C:\\GONE.TXT", 1), 5);

  // One result per step: the erase of a missing file gives 0, the copy that never overwrites gives
  // 2, and the erase of the non-empty FULL gives 5. The create step then gives 0 without making
  // NEW, because it is skipped. The erase queued with 1 still runs and gives 0, and the two steps
  // past the end give 3.
  const int expected[] = {0, 2, 5, 0, 0, 3, 3};
  for (int result : expected) EXPECT_EQ(QELSetupExecNextAction(), result);

  EXPECT_EQ(inst_.Read("DST/A.TXT"), "old") << "never over an existing target";
  EXPECT_TRUE(inst_.Exists("FULL/INSIDE.TXT"));
  EXPECT_FALSE(inst_.Exists("NEW")) << "skipped after the failure";
  EXPECT_FALSE(inst_.Exists("GONE.TXT")) << "runs on error";
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  // The box text joins the class name, result, last error and the action's name with "\r\n". Only
  // the failing erase raises one; the copy's 2 raises none.
  EXPECT_EQ(boxes_.boxes[0].text,
            u"Classname: cSetupEraseDir\r\nResult: 5\r\nLastErr: 145\r\nName: " + Utf8ToUnicode(inst_.OnC("FULL")));
  EXPECT_EQ(boxes_.boxes[0].caption, u"");
  EXPECT_EQ(boxes_.boxes[0].flags, platform::kMbIconInformation);
  EXPECT_EQ(boxes_.boxes[0].owner, 0x1234u) << "owned by the installer's window";

  // Past the end the index stays at the count, 5.
  EXPECT_EQ(Queue().Idx(), 5) << "past the end nothing moves";
  // Reset answers the number still queued and rewinds the index. The next step runs the first
  // action again and moves the index to 1.
  EXPECT_EQ(QELSetupResetExecAction(), 5) << "the queue stays";
  EXPECT_EQ(QELSetupExecNextAction(), 0);
  EXPECT_EQ(Queue().Idx(), 1);
}

TEST_F(ActionQueue, TheRunToTheEndRunsTheRestOnlyAndEmptiesTheQueue) {
  for (const char16_t* dir : {u"C:\\R1", u"C:\\R2", u"C:\\R3", u"C:\\R4"}) QELSetupAddCreateDirectoryAction(dir, 0);
  // Two steps make R1 and R2. R1 is then removed to show that the run to the end starts at R3.
  EXPECT_EQ(QELSetupExecNextAction(), 0);
  EXPECT_EQ(QELSetupExecNextAction(), 0);
  fs::remove(inst_.OnC("R1"));
  // The run answers 3, the same value a step past the end answers, although R3 and R4 were
  // created.
  EXPECT_EQ(QELSetupExecActionsWithProgressDlg(), 3);
  EXPECT_FALSE(inst_.Exists("R1")) << "what ran step by step does not run again";
  EXPECT_TRUE(inst_.Exists("R3") && inst_.Exists("R4"));
  EXPECT_EQ(QELSetupResetExecAction(), 0) << "emptied";
  EXPECT_EQ(QELSetupExecNextAction(), 3);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(ActionQueue, TheRunToTheEndAnswersTheLargestResult) {
  inst_.Write("RO/A.TXT", "read-only");
  fs::permissions(inst_.OnC("RO/A.TXT"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The largest of 2, 6 and 0 is answered. The third copy overwrites DST/A.TXT even after the
  // failure because its second argument is 1.
  QELSetupAddCopyFileAction(u"C:\\SRC\\A.TXT", 0, 3, 0, u"C:\\DST");  // 2
  QELSetupAddCopyFileAction(u"C:\\SRC\\A.TXT", 0, 0, 0, u"C:\\RO");   // 6
  QELSetupAddCopyFileAction(u"C:\\SRC\\A.TXT", 1, 0, 0, u"C:\\DST");  // runs on error: 0
  EXPECT_EQ(QELSetupExecActionsWithProgressDlg(), 6);
  EXPECT_EQ(inst_.Read("RO/A.TXT"), "read-only");
  EXPECT_EQ(inst_.Read("DST/A.TXT"), "a");
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text,
            u"Classname: cSetupCopyFile\r\nResult: 6\r\nLastErr: 5\r\nName: " + Utf8ToUnicode(inst_.OnC("SRC/A.TXT")) +
                u"=>" + Utf8ToUnicode(inst_.OnC("RO")));
  EXPECT_EQ(Queue().Count(), 0);
}

TEST_F(ActionQueue, AnEmptyQueueAnswersEmptyList) {
  // An empty queue answers 4 to the run to the end, while a single step answers 3.
  EXPECT_EQ(QELSetupExecActionsWithProgressDlg(), 4);
  EXPECT_EQ(QELSetupExecNextAction(), 3);
  EXPECT_EQ(QELSetupResetExecAction(), 0);
}

TEST_F(ActionQueue, ActionsQueuedAfterAStepwiseRunRunFromWhereItStopped) {
  QELSetupAddCreateDirectoryAction(u"C:\\S1", 0);
  EXPECT_EQ(QELSetupExecNextAction(), 0);
  // The stepwise run reached the end, yet the S2 queued afterwards runs on the next step.
  EXPECT_EQ(QELSetupExecNextAction(), 3);
  QELSetupAddCreateDirectoryAction(u"C:\\S2", 0);
  EXPECT_EQ(QELSetupExecNextAction(), 0);
  EXPECT_TRUE(inst_.Exists("S2"));
}

TEST_F(ActionQueue, AnActionThatRaisesCountsAsFailed) {
  // An exception thrown inside an action becomes result 5, raises a failure box with the action's
  // class name and sets HasError.
  Queue().addAction(new qeltest::SpyAction([]() -> tarnwick::TActionResult { throw Exception(u"broken"); }));
  EXPECT_EQ(QELSetupExecNextAction(), 5);
  EXPECT_EQ(boxes_.Count(u"Classname: SpyAction\r\nResult: 5"), 1);
  EXPECT_TRUE(Queue().HasError());
}

TEST_F(ActionQueue, FoldersAreListedWhenQueued) {
  inst_.Write("LIST/B.DAT", "b");
  inst_.Write("LIST/A.TXT", "a");
  inst_.Write("LIST/NODOT", "n");
  inst_.Write("LIST/.hidden", "h");
  inst_.Write("LIST/SUB/C.TXT", "c");
  inst_.Write("LIST/RO.TXT", "r");
  // RO.TXT is read-only, yet it is still listed, copied and erased.
  fs::permissions(inst_.OnC("LIST/RO.TXT"), fs::perms::owner_read);

  // The listing happens now: the hidden file is left out and SUB is not entered, so 1 folder + 4
  // files gives 5.
  EXPECT_EQ(QELSetupAddCopyFileInDirAction(u"C:\\LIST", 0, 0, 0, u"C:\\COPY\\DEEP", 1), 5)
      << "the folder, then A.TXT, B.DAT, NODOT, RO.TXT";
  // With a third argument of 0 the folder itself is not queued, so the 4 files take the count from
  // 5 to 9.
  EXPECT_EQ(QELSetupAddEraseFilesInDir(u"C:\\LIST\\", 1, 0), 9);
  inst_.Write("LIST/LATE.TXT", "late");
  EXPECT_EQ(QELSetupAddEraseDirectoryAction(u"C:\\LIST\\SUB\\", 0), 10);
  // Erasing SUB fails with 5 because C.TXT was never queued for erasure.
  EXPECT_EQ(QELSetupExecActionsWithProgressDlg(), 5) << "the folder that still holds a file";

  for (const char* name : {"A.TXT", "B.DAT", "NODOT", "RO.TXT"})
    EXPECT_TRUE(inst_.Exists(std::string("COPY/DEEP/") + name)) << name;
  EXPECT_FALSE(inst_.Exists("COPY/DEEP/.hidden"));
  EXPECT_FALSE(inst_.Exists("COPY/DEEP/SUB"));
  EXPECT_EQ(qeltest::FolderNames(inst_.OnC("LIST")), (std::vector<std::string>{".hidden", "LATE.TXT", "SUB"}))
      << "the files listed then, not the one written later; the folder that still holds files stays";
  EXPECT_EQ(boxes_.Count(u"cSetupEraseDir"), 1);
}

// No erase follows a link out of the folder it cleans: a folder that is a
// link loses nothing behind it and the link is removed (before, its files
// behind the link were deleted and the folder's removal failed).
TEST_F(ActionQueue, ErasesNeverFollowALinkOutOfTheFolderTheyClean) {
  // Files outside the installation that the links point to; they must survive every erase.
  qeltest::TempDir decoy;
  fs::create_directories(decoy.file("SUB"));
  qeltest::WriteFileBytes(decoy.file("X.TXT"), "x");
  qeltest::WriteFileBytes(decoy.file("SUB/Y.TXT"), "y");
  inst_.Write("REAL/KEEP.TXT", "k");
  fs::create_directory_symlink(decoy.path(), inst_.OnC("LINKED"));
  fs::create_directory_symlink(decoy.path(), inst_.OnC("REAL/LINKDIR"));
  fs::create_symlink(decoy.file("X.TXT"), inst_.OnC("REAL/F.LNK"));

  // X.TXT is listed through LINKED, and with a third argument of 1 the folder itself is queued
  // too: 2.
  EXPECT_EQ(QELSetupAddEraseFilesInDir(u"C:\\LINKED", 0, 1), 2) << "X.TXT listed through the link, the folder";
  EXPECT_EQ(QELSetupAddEraseDirectoryAction(u"C:\\REAL\\LINKDIR\\", 0), 3);
  EXPECT_EQ(QELSetupAddEraseFileAction(u"C:\\REAL\\F.LNK", 0), 4);
  EXPECT_EQ(QELSetupExecActionsWithProgressDlg(), tarnwick::arEndOfList);

  EXPECT_EQ(qeltest::ReadFileBytes(decoy.file("X.TXT")), "x");
  EXPECT_EQ(qeltest::ReadFileBytes(decoy.file("SUB/Y.TXT")), "y");
  // LINKED is gone while the decoy's files stay.
  EXPECT_EQ(qeltest::FolderNames(inst_.OnC("")), (std::vector<std::string>{"DORNAKE", "DST", "REAL", "SRC"}));
  EXPECT_EQ(qeltest::FolderNames(inst_.OnC("REAL")), (std::vector<std::string>{"KEEP.TXT"}));
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(ActionQueue, FoldersThatAreNotAbsoluteQueueNothing) {
  const fs::path working = fs::current_path();
  // With the working folder inside SRC, a relative name would reach real files; the check that
  // A.TXT survives shows none were queued.
  fs::current_path(inst_.OnC("SRC"));
  for (const char16_t* folder : {u"", u".", u"SRC", u"C:", u"C:SRC"}) {
    EXPECT_EQ(QELSetupAddEraseFilesInDir(folder, 0, 1), 0);
    EXPECT_EQ(QELSetupAddCopyFileInDirAction(folder, 0, 0, 0, u"C:\\DST", 1), 0);
  }
  // A null folder queues nothing, like an empty one.
  EXPECT_EQ(QELSetupAddEraseFilesInDir(nullptr, 0, 1), 0);
  fs::current_path(working);
  EXPECT_TRUE(inst_.Exists("SRC/A.TXT"));
  // SRC's single file plus the folder itself gives 2.
  EXPECT_EQ(QELSetupAddEraseFilesInDir(u"C:\\SRC", 0, 1), 2) << "an absolute one lists";
  // An unreachable share adds nothing, with no folder queued because the third argument is 0, so
  // the count stays at 2.
  EXPECT_EQ(QELSetupAddEraseFilesInDir(u"\\\\NOSERVER\\SHARE", 0, 0), 2) << "an unmapped share lists nothing";
}

TEST(ActionFolders, WhatCountsAsAbsolute) {
  // A drive letter with a separator, a share, or a leading backslash or slash counts as absolute.
  // A bare drive, a drive-relative path, a digit drive and a path relative to the parent do not.
  for (const char16_t* folder : {u"C:\\", u"c:/x", u"\\\\srv\\share", u"\\X", u"/srv/x"})
    EXPECT_TRUE(tarnwick::IsAbsoluteFolder(folder));
  for (const char16_t* folder : {u"", u"X", u"C:", u"C:X", u"1:\\x", u"..\\x"})
    EXPECT_FALSE(tarnwick::IsAbsoluteFolder(folder));
}

}  // namespace
