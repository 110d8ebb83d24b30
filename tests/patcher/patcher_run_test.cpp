// The run of patch scripts on engine files the real engine creates (loaded
// by path from the build tree's program folder): the item loop over sub
// paths, work files and records, action 10's temporary file with the four
// renames and their undo (a seam fails the k-th move; a second process
// holds a file), the done list "PATCHINF.INI" and the existing-file lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/lists/cPStringList.h"
#include "core/text/case_map.h"
#include "patcher/bookkeeping/cPatchInfo.h"
#include "patcher/run/cQELExistingFiles.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/run/cQELPatch.h"
#include "patcher/replacement/PatchFileMove.h"
#include "patcher/replacement/ReplacementNote.h"
#include "patcher/replacement/cPatchTempFiles.h"
#include "platform/file.h"
#include "tests/patcher/support/patch_engine.h"
#include "tests/patcher/support/patch_installation.h"
#include "tests/patcher/support/patch_run_fixture.h"
#include "tests/patcher/support/patch_test_support.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using patchtest::BoxRecorder;
using patchtest::PatchEngine;
using patchtest::U16;
using patchtest::U8;

using patchtest::ScopedMoveFault;

class PatchRun : public patchtest::PatchRunFixture {};

// Rebuilds C:\OFF\ADRESS.DAT into a temporary file of 30-byte records with
// key 1 unchanged and a second key over the text, file number kept (0).
const char kRebuild[] =
    "[Patch0]\r\nTestVal=DoAlways\r\nInpFile=ADRESS.DAT,0,0,0\r\nOutFile=ADRESS.DAT,5,0,0\r\n"
    "Action0=10,0,0,30,0,0,3,2,0,4,1,10,4,1,\r\nAction1=2\r\n";

TEST_F(PatchRun, TheTemporaryFileReplacesTheInputKeepingItsFileNumber) {
  MakeFile("OFF/ADRESS.DAT", {"K001", "K002", "K003"}, 7);
  patchtest::PatchLogLines log;
  Run(Script(kRebuild));

  const FileState after = State("OFF/ADRESS.DAT");
  ASSERT_TRUE(after.opened);
  EXPECT_EQ(after.recLen, 30);
  EXPECT_EQ(after.fileNo, 7);
  EXPECT_EQ(after.records, (std::vector<std::string>{"K001:t001", "K002:t002", "K003:t003"}));
  // Only the new file is left: no backup, no temporary file, none registered.
  EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"ADRESS.DAT", "ADRESS.idx"}));
  EXPECT_TRUE(cPatchTempFiles::getInstance()->fileNames().empty());
  EXPECT_TRUE(inst_.FailureLines().empty());
  EXPECT_TRUE(boxes_.boxes.empty());
  // Where the original lay was logged before the first move.
  EXPECT_EQ(log.Count(u"Datei wird ersetzt"), 1);
  EXPECT_EQ(log.Count(u"O=C:\\OFF\\ADRESS.DAT, T=C:\\OFF\\0.DAT, B=C:\\OFF\\1.DAT"), 1);
}

TEST_F(PatchRun, AFailedMoveIsUndoneAndReported) {
  struct Case {
    int failAt;              // the move that fails
    std::string text;        // the start of the failure line's report text
    std::vector<int> moved;  // the moves made (numbers as the seam counts)
  };
  const std::string o = "C:\\OFF\\ADRESS.DAT", t = "C:\\OFF\\0.DAT", b = "C:\\OFF\\1.DAT";
  const std::vector<Case> cases = {
      {1, "rename-1 (DAT): " + o + "=>" + b, {1}},
      {2, "rename-2 (idx): " + o + "=>" + b, {1, 2, 3}},
      {3, "rename-3 (DAT): " + t + "=>" + o, {1, 2, 3, 4, 5}},
      {4, "rename-4 (idx): " + t + "=>" + o, {1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("move " + std::to_string(c.failAt));
    fs::remove_all(inst_.OnC("OFF"));
    fs::create_directories(inst_.OnC("OFF"));
    fs::remove(inst_.OnC("PROG/patchfai.txt"));
    MakeFile("OFF/ADRESS.DAT", {"K001", "K002"}, 9);
    std::vector<int> moves;
    {
      ScopedMoveFault fault([&](int32_t n) -> uint32_t {
        moves.push_back(n);
        return n == c.failAt ? 32u : 0u;
      });
      EXPECT_THROW(Run(Script(kRebuild)), Exception) << "the failed replacement ends the run";
    }
    EXPECT_EQ(moves, c.moved) << "the moves before the failed one are undone, nothing after it is tried";
    const FileState after = State("OFF/ADRESS.DAT");
    ASSERT_TRUE(after.opened);
    EXPECT_EQ(after.recLen, 20) << "the original is back";
    EXPECT_EQ(after.fileNo, 9);
    EXPECT_EQ(after.records, (std::vector<std::string>{"K001:t001", "K002:t002"}));
    EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"ADRESS.DAT", "ADRESS.idx"}))
        << "no B.*, and the temporary file erased at the run's end";
    const std::vector<std::string> lines = inst_.FailureLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("DoAlways " + c.text + " 32 ", 0), 0u) << lines[0] << "\n" << c.text;
  }
}

TEST_F(PatchRun, AFailedUndoIsTakenBackAtTheRunsEnd) {
  MakeFile("OFF/ADRESS.DAT", {"K001"}, 9);
  patchtest::PatchLogLines log;
  std::vector<std::string> afterUndo;
  {
    // Move 3 fails, then its undo chain: 2-Undo (move 4) fails too, 1-Undo
    // (move 5) is tried all the same.
    ScopedMoveFault fault([&](int32_t n) -> uint32_t {
      if (n == 6) afterUndo = Folder("OFF");
      return n == 3 ? 32u : n == 4 ? 5u : 0u;
    });
    EXPECT_THROW(Run(Script(kRebuild)), Exception) << "the failed replacement ends the run";
  }
  EXPECT_EQ(log.Count(u"Fatal: RenameFile 3 "), 1);
  EXPECT_EQ(log.Count(u"Fatal: RenameFile 2-Undo "), 1);
  EXPECT_EQ(log.Count(u"Fatal: RenameFile 1-Undo "), 0);
  // After the undo the original data file was back and its index still lay
  // under B ("1.idx"), as the log's B names it; the note kept announcing
  // the moves, so the run's end took the replacement back (move 6: the
  // index home) and erased the temporary file.
  EXPECT_EQ(log.Count(u"B=C:\\OFF\\1.DAT"), 1);
  EXPECT_EQ(afterUndo, (std::vector<std::string>{"0.DAT", "0.REPLACE", "0.idx", "1.idx", "ADRESS.DAT"}));
  EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"ADRESS.DAT", "ADRESS.idx"}));
  const FileState after = State("OFF/ADRESS.DAT");
  EXPECT_EQ(after.recLen, 20);
  EXPECT_EQ(after.records, std::vector<std::string>{"K001:t001"});
  const std::vector<std::string> lines = inst_.FailureLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("rename-3 (DAT): "), std::string::npos);
  EXPECT_NE(lines[0].find(" 5 "), std::string::npos) << "the error of the last failed move: " << lines[0];
}

TEST_F(PatchRun, AnIndexHeldByAnotherProcessStopsTheSecondMove) {
  MakeFile("OFF/ADRESS.DAT", {"K001", "K002"}, 9);
  qeltest::PeerProcess peer(std::string(QEL_ENGINE_HELPER_DIR) + "/engine_peer");
  ASSERT_EQ(peer.Ask("reset 0 1 " + inst_.OnC("OFF/ADRESS.idx")), "OK");
  EXPECT_THROW(Run(Script(kRebuild)), Exception) << "the failed replacement ends the run";
  const std::vector<std::string> lines = inst_.FailureLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("DoAlways rename-2 (idx): ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" 32 "), std::string::npos) << lines[0];
  EXPECT_EQ(peer.Ask("close 0"), "OK");
  EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"ADRESS.DAT", "ADRESS.idx"})) << "move 1 undone";
  EXPECT_EQ(State("OFF/ADRESS.DAT").recLen, 20);
}

TEST_F(PatchRun, AFileAnotherProcessHoldsThroughTheEngineIsNotMoved) {
  MakeFile("OFF/ADRESS.DAT", {"K001"}, 9);
  fs::create_directories(inst_.OnC("LOCK"));
  qeltest::PeerProcess holder(std::string(QEL_TEST_HELPER_DIR) + "/patch_engine_holder", {inst_.OnC("LOCK")});
  ASSERT_EQ(holder.Ask("hold " + inst_.OnC("OFF/ADRESS.DAT")), "ok");
  std::vector<int> moves;
  {
    ScopedMoveFault count([&](int32_t n) -> uint32_t {
      moves.push_back(n);
      return 0;
    });
    EXPECT_THROW(Run(Script(kRebuild)), Exception) << "the failed replacement ends the run";
  }
  EXPECT_EQ(moves, std::vector<int>{1}) << "the first move is refused, nothing else is tried";
  const std::vector<std::string> lines = inst_.FailureLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("DoAlways rename-1 (DAT): ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" 32 "), std::string::npos) << lines[0];
  EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"ADRESS.DAT", "ADRESS.idx"}));
}

// ---- Runs that are killed --------------------------------------------------------

// Rebuilds C:\OFF\ADRESS.DAT into 30-byte records (keys as before) and
// moves the text one byte right ("t001" at 10 becomes "tt001"; twice it
// would be "ttt001"), with the skip flag given.
std::string KilledRebuild(const std::string& flags) {
  return "[Patch0]\r\nTestVal=REBUILD\r\nFlags=" + flags +
         "\r\nInpFile=ADRESS.DAT,0,0,0\r\nOutFile=ADRESS.DAT,5,0,0\r\n"
         "Action0=10,0,0,30,0,0,1,1,0,4,1,\r\nAction1=2\r\nAction2=4,1,1,10,11,4\r\n";
}

// A run killed (SIGKILL, in a process of its own) after each of the four
// moves of its replacement leaves a note beside the files; the next run
// finishes the replacement (the temporary file is complete) before it
// looks for the input, also when the item passes over missing inputs, and
// removes the dead run's temporary and backup files. The moves were the
// item's last step, so the finish records the item done: it does not run
// again on the new file (every record moved once).
TEST_F(PatchRun, ARunKilledBetweenTheMovesIsFinishedByTheNextRun) {
  fs::create_directories(inst_.OnC("LOCK"));
  const std::vector<std::vector<std::string>> leftAfterMove = {
      {"0.DAT", "0.REPLACE", "0.idx", "1.DAT", "ADRESS.idx"},
      {"0.DAT", "0.REPLACE", "0.idx", "1.DAT", "1.idx"},
      {"0.REPLACE", "0.idx", "1.DAT", "1.idx", "ADRESS.DAT"},
      {"0.REPLACE", "1.DAT", "1.idx", "ADRESS.DAT", "ADRESS.idx"},
  };
  for (const char* flags : {"0", "1"}) {
    for (int killAfter = 1; killAfter <= 4; ++killAfter) {
      SCOPED_TRACE(std::string("Flags=") + flags + ", killed after move " + std::to_string(killAfter));
      fs::remove_all(inst_.OnC("OFF"));
      fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
      fs::remove(inst_.OnC("PROG/patchfai.txt"));
      MakeFile("OFF/ADRESS.DAT", {"K001", "K002", "K003"}, 7);
      const std::string script = Script(KilledRebuild(flags));
      EXPECT_EQ(RunKilled(script, killAfter), -1) << "the run was killed";
      EXPECT_EQ(Folder("OFF"), leftAfterMove[static_cast<size_t>(killAfter - 1)]);

      EXPECT_NO_THROW(Run(script));
      const FileState after = State("OFF/ADRESS.DAT");
      EXPECT_TRUE(after.opened);
      EXPECT_EQ(after.recLen, 30);
      EXPECT_EQ(after.fileNo, 7);
      EXPECT_EQ(after.records, (std::vector<std::string>{"K001:tt00", "K002:tt00", "K003:tt00"}));
      EXPECT_EQ(Texts("OFF/ADRESS.DAT", 10, 5), (std::vector<std::string>{"tt001", "tt002", "tt003"}))
          << "moved once";
      EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"ADRESS.DAT", "ADRESS.idx"}))
          << "the dead run's 0.* and 1.* and its note are gone";
      EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nREBUILD=1\r\n");
      EXPECT_TRUE(inst_.FailureLines().empty());
      EXPECT_TRUE(boxes_.boxes.empty());
    }
  }
}

// An item with two replacements (two inputs by wildcard, or one per tariff
// year) killed in its first one: finishing it records nothing, the item
// still has work to do. Killed in its last one (move 5 is its first move):
// the finish records the item, and the next run leaves both files as they
// are (each moved once).
TEST_F(PatchRun, OnlyTheFinishOfAnItemsLastReplacementRecordsIt) {
  fs::create_directories(inst_.OnC("LOCK"));
  const struct {
    const char* input;
    std::vector<std::string> files;
    int killAfter;
    bool recorded;
  } cases[] = {
      {"AD?.DAT,0", {"OFF/ADA.DAT", "OFF/ADB.DAT"}, 1, false},
      {"AD?.DAT,0", {"OFF/ADA.DAT", "OFF/ADB.DAT"}, 5, true},
      {"ART.DAT,1", {"OFF/21/ART.DAT", "OFF/22/ART.DAT"}, 1, false},
      {"ART.DAT,1", {"OFF/21/ART.DAT", "OFF/22/ART.DAT"}, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + ", killed after move " + std::to_string(c.killAfter));
    fs::remove_all(inst_.OnC("OFF"));
    fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
    for (const std::string& file : c.files) MakeFile(file, {"K001", "K002"}, 7);
    const std::string script = Script(std::string("[Patch0]\r\nTestVal=TWICE\r\nInpFile=") + c.input +
                                      ",0,0\r\nOutFile=,5,0,0\r\nAction0=10,0,0,30,0,0,1,1,0,4,1,\r\n"
                                      "Action1=2\r\nAction2=4,1,1,10,11,4\r\n");
    EXPECT_EQ(RunKilled(script, c.killAfter), -1) << "the run was killed";
    // The listing of existing files finishes the replacement, without
    // running the item.
    cQELPatch listed(U16(script));
    cQELExistingFiles::getInstance()->loadAllFiles(listed);
    EXPECT_EQ(State(c.files[0]).recLen, 30) << "the first replacement is finished";
    const std::string done = fs::exists(inst_.OnC("PROG/PATCHINF.INI")) ? PatchInfo() : "";
    EXPECT_EQ(done, c.recorded ? "[DonePatches]\r\nTWICE=1\r\n" : "");
    if (!c.recorded) continue;
    Run(script);
    for (const std::string& file : c.files)
      EXPECT_EQ(Texts(file, 10, 5), (std::vector<std::string>{"tt001", "tt002"})) << file << " moved once";
  }
}

// Notes that dead runs left in other states: a temporary file still being
// filled is deleted; a replacement whose new files are not complete is
// taken back (the originals return from their backup names). The item then
// reads the original.
TEST_F(PatchRun, NotesOfDeadRunsAreFinishedOrTakenBack) {
  const std::string o = inst_.OnC("OFF/ADRESS"), t = inst_.OnC("OFF/0"), b = inst_.OnC("OFF/1");
  auto note = [&](bool moving) {
    std::string text = std::string("Phase=") + (moving ? "Moving" : "Filling") + "\r\nTempDat=C:\\OFF\\0.DAT\r\n" +
                       "TempIdx=C:\\OFF\\0.idx\r\n";
    if (moving)
      text += "OriginalDat=C:\\OFF\\ADRESS.DAT\r\nOriginalIdx=C:\\OFF\\ADRESS.idx\r\nBackupDat=C:\\OFF\\1.DAT\r\n"
              "BackupIdx=C:\\OFF\\1.idx\r\nFileNo=7\r\nTestVal=DoAlways\r\nDoneList=C:\\PROG\\PATCHINF.INI\r\n"
              "LastStep=0\r\n";
    qeltest::WriteFileBytes(t + ".REPLACE", text + "End=1\r\n");
  };
  const struct {
    const char* what;
    bool moving;
    std::vector<std::pair<std::string, std::string>> moves;  // after the files are made
    std::vector<std::string> removed;
  } cases[] = {
      {"filling", false, {}, {}},
      {"moving, the new index lost after move 2",
       true,
       {{o + ".DAT", b + ".DAT"}, {o + ".idx", b + ".idx"}},
       {t + ".idx"}},
      {"moving, the new data file lost after move 3",
       true,
       {{o + ".DAT", b + ".DAT"}, {o + ".idx", b + ".idx"}},
       {t + ".DAT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(inst_.OnC("OFF"));
    MakeFile("OFF/ADRESS.DAT", {"K001", "K002"}, 7);
    MakeFile("OFF/0.DAT", {"N001"}, 7);
    MakeFile("OFF/OUT.DAT", {});
    for (const auto& [from, to] : c.moves) fs::rename(from, to);
    for (const std::string& gone : c.removed) fs::remove(gone);
    note(c.moving);
    EXPECT_NO_THROW(Run(Script("[Patch0]\r\nTestVal=DoAlways\r\nInpFile=ADRESS.DAT,0,0,0\r\n"
                               "OutFile=OUT.DAT,0,0,0\r\nAction0=2\r\n")));
    EXPECT_EQ(State("OFF/OUT.DAT").records, (std::vector<std::string>{"K001:t001", "K002:t002"}));
    EXPECT_EQ(State("OFF/ADRESS.DAT").recLen, 20);
    EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"ADRESS.DAT", "ADRESS.idx", "OUT.DAT", "OUT.idx"}));
  }
}

// The listing of existing input files resolves what a dead run left, so
// a file moved aside half way counts as existing.
TEST_F(PatchRun, AListingFindsAFileADeadRunMovedAside) {
  MakeFile("OFF/ADRESS.DAT", {"K001"}, 7);
  MakeFile("OFF/0.DAT", {"N001"}, 7);
  fs::rename(inst_.OnC("OFF/ADRESS.DAT"), inst_.OnC("OFF/1.DAT"));
  qeltest::WriteFileBytes(inst_.OnC("OFF/0.REPLACE"),
                          "Phase=Moving\r\nTempDat=C:\\OFF\\0.DAT\r\nTempIdx=C:\\OFF\\0.idx\r\n"
                          "OriginalDat=C:\\OFF\\ADRESS.DAT\r\nOriginalIdx=C:\\OFF\\ADRESS.idx\r\n"
                          "BackupDat=C:\\OFF\\1.DAT\r\nBackupIdx=C:\\OFF\\1.idx\r\nFileNo=7\r\nTestVal=REBUILD\r\n"
                          "DoneList=C:\\PROG\\PATCHINF.INI\r\nLastStep=0\r\nEnd=1\r\n");
  cQELPatch listed(U16(Script(KilledRebuild("1"), "LISTED.INI")));
  cQELExistingFiles::getInstance()->loadAllFiles(listed);
  const cPStringList& names = cQELExistingFiles::getInstance()->getFileNames(listed, false);
  EXPECT_GE(names.LastIndexOf(u"c:\\off\\adress.dat"), 0);
  EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"ADRESS.DAT", "ADRESS.idx"})) << "finished";
  EXPECT_EQ(State("OFF/ADRESS.DAT").records, std::vector<std::string>{"N001:t001"});
}

// A note that a living run holds is left alone; when it announces the
// replacement of the file an item opens, the item does not pass over the
// file half replaced: the run ends, and the item is not recorded.
TEST_F(PatchRun, AReplacementALivingRunMakesIsNotTouched) {
  MakeFile("OFF/ADRESS.DAT", {"K001"}, 7);
  MakeFile("OFF/0.DAT", {"N001"}, 7);
  ReplacementNote living;
  ASSERT_TRUE(living.create(u"C:\\OFF\\0.DAT"));
  ASSERT_TRUE(living.setMoving(u"C:\\OFF\\ADRESS.DAT", u"C:\\OFF\\1.DAT", 7));
  ASSERT_TRUE(fs::exists(inst_.OnC("OFF/0.REPLACE")));
  const std::string script = Script(KilledRebuild("1"));
  try {
    Run(script);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(U8(e.Message()), "Die Ersetzung von C:\\OFF\\ADRESS.DAT ist nicht abgeschlossen");
  }
  EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"0.DAT", "0.REPLACE", "0.idx", "ADRESS.DAT", "ADRESS.idx"}));
  EXPECT_FALSE(fs::exists(inst_.OnC("PROG/PATCHINF.INI")));
  // Filling only, it keeps its files and the item runs beside it.
  ASSERT_TRUE(living.setFilling());
  Run(script);
  EXPECT_EQ(State("OFF/ADRESS.DAT").recLen, 30);
  EXPECT_TRUE(fs::exists(inst_.OnC("OFF/0.REPLACE")));
  EXPECT_TRUE(fs::exists(inst_.OnC("OFF/0.DAT")));
  living.remove();
}

// Lists the offer folder at the first record of a run.
class FolderAtFirstRecord : public patchtest::ProgressRecorder {
 public:
  explicit FolderAtFirstRecord(std::string folder) : folder_(std::move(folder)) {}
  void incRecord() override {
    if (seen.empty()) seen = qeltest::FolderNames(folder_);
  }
  std::vector<std::string> seen;

 private:
  std::string folder_;
};

TEST_F(PatchRun, ATemporaryFileWithoutNameTakesTheFirstFreeNumber) {
  MakeFile("OFF/ADRESS.DAT", {"K001"});
  inst_.Write("OFF/0.DAT", "not a database");
  FolderAtFirstRecord progress(inst_.OnC("OFF"));
  // tfaaNone keeps the file until the run ends.
  Run(Script(
      "[Patch0]\r\nTestVal=T1\r\nInpFile=ADRESS.DAT,0,0,0\r\nOutFile=ADRESS.DAT,5,0,0\r\n"
      "Action0=10,0,2,30,0,0,1,1,0,4,1,\r\nAction1=2\r\n"));
  EXPECT_EQ(progress.seen, (std::vector<std::string>{"0.DAT", "1.DAT", "1.JNL", "1.REPLACE", "1.idx", "ADRESS.DAT",
                                                     "ADRESS.idx"}))
      << "0 is taken by the file that exists; the new file has its note (and, while it is written, the engine's "
         "journal)";
  EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"0.DAT", "ADRESS.DAT", "ADRESS.idx"}))
      << "1.* erased at the run's end; 0.DAT, not registered, stays";
  EXPECT_EQ(qeltest::ReadFileBytes(inst_.OnC("OFF/0.DAT")), "not a database");
}

TEST_F(PatchRun, ANamedTemporaryFileThatExistsIsNeverErased) {
  MakeFile("OFF/ADRESS.DAT", {"K001"});
  // The script names the input itself as temporary file: its creation fails
  // (the run holds the file open), so the run ends with it and the
  // register leaves the database alone.
  EXPECT_THROW(Run(Script(
                   "[Patch0]\r\nTestVal=T1\r\nInpFile=ADRESS.DAT,0,0,0\r\nOutFile=ADRESS.DAT,5,0,0\r\n"
                   "Action0=10,0,1,30,0,0,1,1,0,4,1,ADRESS.DAT\r\nAction1=2\r\n")),
               Exception);
  EXPECT_EQ(State("OFF/ADRESS.DAT").records, std::vector<std::string>{"K001:t001"});
  EXPECT_EQ(State("OFF/ADRESS.DAT").recLen, 20);
  EXPECT_TRUE(cPatchTempFiles::getInstance()->fileNames().empty());
  const std::vector<std::string> lines = inst_.FailureLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Fehler beim Erzeugen der Tempor"), std::string::npos) << lines[0];
}

// A rebuild that did not happen is never recorded: a temporary file that
// cannot be made (the script names the input itself, which the run holds),
// or a replacement whose move fails (undone), is reported, ends the run
// with the reason and leaves the item open; the input stays as it was. The
// next run tries the item again: with the cause gone it rebuilds the file
// and records the item.
TEST_F(PatchRun, ARebuildThatDidNotHappenIsNotRecordedAndRunsAgain) {
  auto Done = [this] { return fs::exists(inst_.OnC("PROG/PATCHINF.INI")) ? PatchInfo() : std::string(); };
  const std::string item = "[Patch0]\r\nTestVal=R1\r\nInpFile=ADRESS.DAT,0,0,0\r\nOutFile=ADRESS.DAT,5,0,0\r\n";
  struct Case {
    const char* what;
    std::string action;
    std::string why;   // the run's end
    std::string line;  // in the failure line (Windows-1252: no umlaut here)
  } const cases[] = {
      {"temporary file not made", "Action0=10,0,0,30,0,0,3,1,0,4,1,ADRESS.DAT\r\n",
       "Fehler beim Erzeugen der Temporären Datei C:\\OFF\\ADRESS.DAT", "R1 Fehler beim Erzeugen der Tempor"},
      {"move 3 failed", "Action0=10,0,0,30,0,0,3,1,0,4,1,\r\n", "Datei kann nicht ersetzt werden: C:\\OFF\\ADRESS.DAT",
       "R1 rename-3 (DAT): "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(inst_.OnC("OFF"));
    fs::create_directories(inst_.OnC("OFF"));
    fs::remove(inst_.OnC("PROG/patchfai.txt"));
    fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
    MakeFile("OFF/ADRESS.DAT", {"K001", "K002"}, 9);
    const std::string script = Script(item + c.action + "Action1=2\r\n");
    for (int run = 0; run < 2; ++run) {
      ScopedMoveFault fault([&](int32_t n) -> uint32_t { return n == 3 ? 32u : 0u; });
      try {
        Run(script);
        ADD_FAILURE() << "the run went on";
      } catch (const Exception& e) {
        EXPECT_EQ(U8(e.Message()), c.why);
      }
      EXPECT_EQ(Done().find("R1=1"), std::string::npos) << Done();
      const FileState now = State("OFF/ADRESS.DAT");
      EXPECT_EQ(now.recLen, 20) << "the input as it was";
      EXPECT_EQ(now.records, (std::vector<std::string>{"K001:t001", "K002:t002"}));
      EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"ADRESS.DAT", "ADRESS.idx"}));
      const std::vector<std::string> lines = inst_.FailureLines();
      ASSERT_EQ(lines.size(), static_cast<size_t>(run + 1)) << "the item ran again and said so again";
      EXPECT_EQ(lines[run].rfind(c.line, 0), 0u) << lines[run];
    }
  }
  // Without the fault the rebuild is done and recorded.
  Run(Script(item + "Action0=10,0,0,30,0,0,3,1,0,4,1,\r\nAction1=2\r\n"));
  EXPECT_NE(Done().find("R1=1"), std::string::npos);
  EXPECT_EQ(State("OFF/ADRESS.DAT").recLen, 30);
  EXPECT_EQ(State("OFF/ADRESS.DAT").records, (std::vector<std::string>{"K001:t001", "K002:t002"}));
}

// Lists the offer folder whenever the next work file of an item starts.
class FolderAtNextFile : public patchtest::ProgressRecorder {
 public:
  explicit FolderAtNextFile(std::string folder) : folder_(std::move(folder)) {}
  void incFiles() override { seen.push_back(qeltest::FolderNames(folder_)); }
  std::vector<std::vector<std::string>> seen;

 private:
  std::string folder_;
};

TEST_F(PatchRun, EraseAfterTheRecordsLeavesNothingForTheNextWorkFile) {
  // Input: every "A?.DAT" of the offer folder; output a fixed file. The
  // temporary file, erased after each work file, is the records' output, so
  // OUT.DAT stays empty.
  MakeFile("OFF/A1.DAT", {"K001"});
  MakeFile("OFF/A2.DAT", {"K002"});
  MakeFile("OFF/OUT.DAT", {});
  const std::vector<std::string> files = {"A1.DAT", "A1.idx", "A2.DAT", "A2.idx", "OUT.DAT", "OUT.idx"};
  FolderAtNextFile progress(inst_.OnC("OFF"));
  Run(Script(
      "[Patch0]\r\nTestVal=T1\r\nInpFile=A?.DAT,0,0,0\r\nOutFile=OUT.DAT,0,0,0\r\n"
      "Action0=10,0,1,30,0,0,1,1,0,4,1,\r\nAction1=2\r\n"));
  ASSERT_EQ(progress.seen.size(), 1u);
  EXPECT_EQ(progress.seen[0], files) << "the first work file's temporary file is gone when the second starts";
  EXPECT_EQ(Folder("OFF"), files);
  EXPECT_TRUE(State("OFF/OUT.DAT").records.empty());
  EXPECT_TRUE(cPatchTempFiles::getInstance()->fileNames().empty());
}

TEST_F(PatchRun, AWildcardInputWritesEveryMatchIntoOneOutput) {
  MakeFile("OFF/A1.DAT", {"K001", "K002"});
  MakeFile("OFF/A2.DAT", {"K003"});
  MakeFile("OFF/A3.DAT", {"K004", "K005"});
  MakeFile("OFF/OUT.DAT", {});
  patchtest::ProgressRecorder progress;
  Run(Script("[Patch0]\r\nTestVal=W\r\nInpFile=A?.DAT,0,0,0\r\nOutFile=OUT.DAT,0,0,0\r\nAction0=2\r\n"));
  EXPECT_EQ(State("OFF/OUT.DAT").records,
            (std::vector<std::string>{"K001:t001", "K002:t002", "K003:t003", "K004:t004", "K005:t005"}));
  int files = 0;
  for (const std::string& call : progress.calls) files += call == "incFiles" ? 1 : 0;
  EXPECT_EQ(files, 2);
  EXPECT_EQ(progress.calls.front(), "initPatches 1");
  EXPECT_EQ(progress.calls.back(), "done");
}

TEST_F(PatchRun, PassesFollowThePathTypesNotTheNumberOfTariffYears) {
  // Types 0/0: one pass although there are two tariff years.
  MakeFile("OFF/ONE.DAT", {"K001"});
  MakeFile("OFF/ONEOUT.DAT", {});
  // Type 1 (offer folder of each tariff year): one pass per year.
  MakeFile("OFF/21/ART.DAT", {"K021"});
  MakeFile("OFF/21/ARTOUT.DAT", {});
  MakeFile("OFF/22/ART.DAT", {"K022"});
  MakeFile("OFF/22/ARTOUT.DAT", {});
  patchtest::ProgressRecorder progress;
  Run(Script(
      "[Patch0]\r\nTestVal=P0\r\nInpFile=ONE.DAT,0,0,0\r\nOutFile=ONEOUT.DAT,0,0,0\r\nAction0=2\r\n"
      "[Patch1]\r\nTestVal=P1\r\nInpFile=ART.DAT,1,0,0\r\nOutFile=ARTOUT.DAT,1,0,0\r\nAction0=2\r\n"));
  EXPECT_EQ(State("OFF/ONEOUT.DAT").records, std::vector<std::string>{"K001:t001"});
  EXPECT_EQ(State("OFF/21/ARTOUT.DAT").records, std::vector<std::string>{"K021:t021"});
  EXPECT_EQ(State("OFF/22/ARTOUT.DAT").records, std::vector<std::string>{"K022:t022"});
  int dirs = 0, initDirs = 0;
  for (const std::string& call : progress.calls) {
    dirs += call == "incDirs" ? 1 : 0;
    initDirs += call.rfind("initDirs", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(initDirs, 1) << "only the item that walks the years reports them";
  EXPECT_EQ(dirs, 3) << "one step after the pass of item 0, one per year of item 1";
}

TEST_F(PatchRun, ThreeTariffYearsMakeThreePassesAndAMissingYearIsSkipped) {
  inst_.Reload("Jahr3=23\r\n");  // continues the section [TarifJahr]
  MakeFile("OFF/21/ART.DAT", {"K021"});
  MakeFile("OFF/21/ARTOUT.DAT", {});
  MakeFile("OFF/23/ART.DAT", {"K023"});
  MakeFile("OFF/23/ARTOUT.DAT", {});
  // Skip flag set: year 22 has no input and is passed over without a report.
  Run(Script(
      "[Patch0]\r\nTestVal=P1\r\nFlags=1\r\nInpFile=ART.DAT,1,0,0\r\nOutFile=ARTOUT.DAT,1,0,0\r\nAction0=2\r\n"));
  EXPECT_EQ(State("OFF/21/ARTOUT.DAT").records, std::vector<std::string>{"K021:t021"});
  EXPECT_EQ(State("OFF/23/ARTOUT.DAT").records, std::vector<std::string>{"K023:t023"});
  EXPECT_TRUE(inst_.FailureLines().empty());
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(PatchRun, AFalseAnswerAtTheFifthRecordEndsTheItemWhichIsRecordedDone) {
  MakeFile("OFF/IN.DAT", {"K001", "K002", "K003", "K004", "K005", "K006", "K007"});
  MakeFile("OFF/OUT.DAT", {});
  patchtest::ProgressRecorder progress;
  // Action 1 answers false for a bit beyond the record (bit 1000 of a
  // 20-byte record); its filter lets it run on K005 only.
  Run(Script(
      "[Patch0]\r\nTestVal=F5\r\nInpFile=IN.DAT,0,0,0\r\nOutFile=OUT.DAT,0,0,0\r\n"
      "Action0=2\r\nAction1=1,1000,1\r\nFilter1=0,0,4,K005,K005\r\n"));
  EXPECT_EQ(State("OFF/OUT.DAT").records,
            (std::vector<std::string>{"K001:t001", "K002:t002", "K003:t003", "K004:t004"}));
  int records = 0;
  for (const std::string& call : progress.calls) records += call == "incRecord" ? 1 : 0;
  EXPECT_EQ(records, 5 + 1) << "five records read, then the step after the work file";
  EXPECT_NE(PatchInfo().find("F5=1"), std::string::npos) << "recorded although it failed";
}

TEST_F(PatchRun, AfterPatchIsSkippedButCleanUpRunsWhenAnItemFails) {
  MakeFile("OFF/IN.DAT", {"K001", "K002", "K003", "K004", "K005", "K006"});
  // tfabSetAsDestFile with tfaaRename: a failing record must leave the
  // input as it is (no afterPatch, so no replacement) and the item's own
  // output back in place (cleanUpPatch), the temporary file erased at the
  // run's end.
  Run(Script(
      "[Patch0]\r\nTestVal=F5\r\nInpFile=IN.DAT,0,0,0\r\nOutFile=IN.DAT,5,0,0\r\n"
      "Action0=10,0,0,30,0,0,1,1,0,4,1,\r\nAction1=2\r\nAction2=1,1000,1\r\nFilter2=0,0,4,K005,K005\r\n"));
  const FileState after = State("OFF/IN.DAT");
  EXPECT_EQ(after.recLen, 20) << "not replaced";
  EXPECT_EQ(after.records.size(), 6u);
  EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"IN.DAT", "IN.idx"}));
}

TEST_F(PatchRun, DeletingTheLastRecordStillEndsInTheReplacement) {
  MakeFile("OFF/ADRESS.DAT", {"K001", "K002", "K003"}, 9);
  // Action 6 deletes the record with the greatest key (and suppresses its
  // output record): "no further record" after it ends the walk as success,
  // so afterPatch runs and the temporary file replaces the input.
  Run(Script(
      "[Patch0]\r\nTestVal=D\r\nInpFile=ADRESS.DAT,0,0,0\r\nOutFile=ADRESS.DAT,5,0,0\r\n"
      "Action0=10,0,0,30,0,0,1,1,0,4,1,\r\nAction1=6\r\nFilter1=0,0,4,K003,K003\r\nAction2=2\r\n"));
  const FileState after = State("OFF/ADRESS.DAT");
  EXPECT_EQ(after.recLen, 30);
  EXPECT_EQ(after.fileNo, 9);
  EXPECT_EQ(after.records, (std::vector<std::string>{"K001:t001", "K002:t002"}));
  EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"ADRESS.DAT", "ADRESS.idx"}));
  EXPECT_TRUE(inst_.FailureLines().empty());
  EXPECT_NE(PatchInfo().find("D=1"), std::string::npos);
}

TEST_F(PatchRun, AnExcludedWorkFileIsNeverReplacedByTheUnfilledTemporaryFile) {
  MakeFile("OFF/ADRESS.DAT", {"K001", "K002"}, 9);
  // Action 10 creates its file, then action 9 excludes the work file (its
  // version 1 is not greater than 1): no record runs, and the empty file
  // must not take the input's place.
  Run(Script(
      "[Patch0]\r\nTestVal=X\r\nInpFile=ADRESS.DAT,0,0,0\r\nOutFile=ADRESS.DAT,5,0,0\r\n"
      "Action0=10,0,0,30,0,0,1,1,0,4,1,\r\nAction1=9,1,4\r\nAction2=2\r\n"));
  const FileState after = State("OFF/ADRESS.DAT");
  EXPECT_EQ(after.recLen, 20);
  EXPECT_EQ(after.records, (std::vector<std::string>{"K001:t001", "K002:t002"}));
  EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"ADRESS.DAT", "ADRESS.idx"}));
  EXPECT_TRUE(inst_.FailureLines().empty());
}

// A record is written only when an action of the pass produced one,
// bringing bytes of an input record into it: an in-place item whose actions
// only change the input (action 7), or only set fields or bits of an output
// record that nothing made, adds no record to its file (nor to a new one);
// fields moved into a new file's empty record still make its records.
TEST_F(PatchRun, OnlyARecordTheActionsProducedIsWritten) {
  const std::vector<std::string> unchanged = {"K001:t001", "K002:t002", "K003:t003"};
  const struct {
    const char* what;
    const char* keys;
    const char* checked;
    std::vector<std::string> records;
  } cases[] = {
      {"in place, only the input changed", "OutFile=,5,0,0\r\nAction0=7,10,1,116,84\r\n", "OFF/ADRESS.DAT",
       unchanged},
      {"in place, only a field set", "OutFile=,5,0,0\r\nAction0=4,1,2,0,16,4,'ZZZZ'\r\n", "OFF/ADRESS.DAT",
       unchanged},
      {"in place, only a field set with a character", "OutFile=,5,0,0\r\nAction0=4,1,7,0,16,4,'Z'\r\n",
       "OFF/ADRESS.DAT", unchanged},
      {"in place, only a field's bit set", "OutFile=,5,0,0\r\nAction0=4,1,5,130,1\r\n", "OFF/ADRESS.DAT",
       unchanged},
      {"in place, only a bit set", "OutFile=,5,0,0\r\nAction0=1,130,1\r\n", "OFF/ADRESS.DAT", unchanged},
      {"a new file of set fields only", "OutFile=OUT.DAT,0,0,0\r\nAction0=4,1,2,0,16,4,'ZZZZ'\r\n", "OFF/OUT.DAT",
       {}},
      {"a new file made of fields", "OutFile=OUT.DAT,0,0,0\r\nAction0=4,2,1,0,0,4,1,10,10,4\r\n", "OFF/OUT.DAT",
       unchanged},
      {"in place, a copy and a field set", "OutFile=,5,0,0\r\nAction0=2\r\nAction1=4,1,2,0,10,4,'ZZZZ'\r\n",
       "OFF/ADRESS.DAT", {"K001:ZZZZ", "K002:ZZZZ", "K003:ZZZZ"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(inst_.OnC("OFF"));
    MakeFile("OFF/ADRESS.DAT", {"K001", "K002", "K003"}, 7);
    MakeFile("OFF/OUT.DAT", {});
    Run(Script(std::string("[Patch0]\r\nTestVal=DoAlways\r\nInpFile=ADRESS.DAT,0,0,0\r\n") + c.keys));
    EXPECT_EQ(State(c.checked).records, c.records);
    EXPECT_TRUE(inst_.FailureLines().empty());
  }
}

TEST_F(PatchRun, TheDoneListRunsAnItemOnceAndDoAlwaysEveryTime) {
  MakeFile("OFF/IN.DAT", {"K001"});
  MakeFile("OFF/OUT.DAT", {});
  const std::string script = Script(
      "[Patch0]\r\nTestVal=A\r\nInpFile=IN.DAT,0,0,0\r\nOutFile=OUT.DAT,0,0,0\r\nAction0=2\r\n"
      "[Patch1]\r\nTestVal=DoAlways\r\nInpFile=IN.DAT,0,0,0\r\nOutFile=OUT.DAT,0,0,0\r\nAction0=2\r\n"
      "Action1=4,1,2,0,10,4,'XXXX',\r\n");
  Run(script);
  EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nA=1\r\n");
  // Between the runs the output is emptied; only DoAlways writes it again.
  fs::remove(inst_.OnC("OFF/OUT.DAT"));
  fs::remove(inst_.OnC("OFF/OUT.idx"));
  MakeFile("OFF/OUT.DAT", {});
  Run(script);
  EXPECT_EQ(State("OFF/OUT.DAT").records, std::vector<std::string>{"K001:XXXX"});
  EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nA=1\r\n");
}

TEST_F(PatchRun, MissingFilesGetTheirOwnKeyWithinOneSecond) {
  cPatchInfo::SetClock([] { return EncodeDateTime(TDateTimeParts{2026, 12, 11, 9, 5, 0, 0}); });
  for (const char* name : {"c:\\off\\a.dat", "c:\\off\\b.dat", "c:\\off\\c.dat"})
    cPatchInfo::getInstance()->writeCannotPatch(u"P1", U16(name));
  cPatchInfo::SetClock(nullptr);
  EXPECT_EQ(PatchInfo(),
            "[MissingFiles]\r\n11.12.2026 09:05:00=P1-c:\\off\\a.dat\r\n"
            "11.12.2026 09:05:00_1=P1-c:\\off\\b.dat\r\n11.12.2026 09:05:00_2=P1-c:\\off\\c.dat\r\n");
}

TEST_F(PatchRun, OnlyFilesThatExistedWhenListedArePatched) {
  MakeFile("OFF/A1.DAT", {"K001"});
  MakeFile("OFF/OUT.DAT", {});
  inst_.Write("X/Update.ini",
              "[Patch0]\r\nTestVal=DoAlways\r\nInpFile=A?.DAT,0,0,0\r\nOutFile=OUT.DAT,0,0,0\r\nAction0=2\r\n");
  {
    cQELPatch listed(U16(inst_.OnC("X/Update.ini")));
    cQELExistingFiles::getInstance()->loadAllFiles(listed);
  }
  // The same script under another folder and case shares the list; A2 was
  // made after the listing: opened, recorded missing, not patched.
  MakeFile("OFF/A2.DAT", {"K002"});
  inst_.Write("Y/UPDATE.INI", qeltest::ReadFileBytes(inst_.OnC("X/Update.ini")));
  cPatchInfo::SetClock([] { return EncodeDateTime(TDateTimeParts{2026, 12, 11, 9, 5, 0, 0}); });
  Run(inst_.OnC("Y/UPDATE.INI"), true);
  cPatchInfo::SetClock(nullptr);
  EXPECT_EQ(State("OFF/OUT.DAT").records, std::vector<std::string>{"K001:t001"});
  EXPECT_EQ(PatchInfo(), "[MissingFiles]\r\n11.12.2026 09:05:00=DoAlways-c:\\off\\a2.dat\r\n");
}

TEST_F(PatchRun, WithoutAListingNothingIsPatchedAndEveryInputIsMissing) {
  MakeFile("OFF/A1.DAT", {"K001"});
  MakeFile("OFF/OUT.DAT", {});
  Run(Script("[Patch0]\r\nTestVal=N\r\nInpFile=A1.DAT,0,0,0\r\nOutFile=OUT.DAT,0,0,0\r\nAction0=2\r\n",
             "NEVERLISTED.INI"),
      true);
  EXPECT_TRUE(State("OFF/OUT.DAT").records.empty());
  EXPECT_NE(PatchInfo().find("=N-c:\\off\\a1.dat\r\n"), std::string::npos);
  EXPECT_NE(PatchInfo().find("N=1"), std::string::npos);
}

TEST_F(PatchRun, WritingAllDonesTouchesNoDatabase) {
  const std::string script = Script("[Patch0]\r\nTestVal=A\r\nInpFile=NONE.DAT,0,0,0\r\nOutFile=NONE.DAT,0,0,0\r\n"
                                    "Action0=2\r\n[Patch1]\r\nTestVal=B\r\nInpFile=NONE.DAT,0,0,0\r\n"
                                    "OutFile=NONE.DAT,0,0,0\r\nAction0=2\r\n[Patch2]\r\nTestVal=DoAlways\r\n");
  cQELPatch(U16(script)).writeAllPatchDones();
  EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nA=1\r\nB=1\r\n");
  EXPECT_TRUE(boxes_.boxes.empty());
}

}  // namespace
