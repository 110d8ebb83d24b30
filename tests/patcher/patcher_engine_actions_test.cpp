// The actions that work on engine files, on record files the real engine
// creates (loaded by path from the build tree's program folder), reached
// through the item's patch files in the offer folder of a test
// installation: values from a second file (5 and 8), deleting records (6),
// the version test (9), the main-key range (11), save copies (12), and
// action 3 on an engine file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "patcher/actions/cQELPatchAction.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/script/cPatchTokenReader.h"
#include "patcher/worker/cPatchFileWorker.h"
#include "platform/win/win_error.h"
#include "tests/patcher/support/patch_engine.h"
#include "tests/patcher/support/patch_installation.h"
#include "tests/patcher/support/patch_test_support.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using patchtest::BoxRecorder;
using patchtest::PatchEngine;
using patchtest::U16;

// One work file of an item as the item run treats it: beforePatch of every
// action, the records from the first (each through the actions' doPatch,
// written to the output when all answered true and doWrite is still set),
// afterPatch when nothing failed, cleanUpPatch in every case.
struct WorkFileRun {
  bool failed = false;
  bool doThisPatch = true;
  int records = 0;
};

WorkFileRun RunWorkFile(cPatchFileWorker& worker, const std::vector<std::unique_ptr<cQELPatchAction>>& actions,
                        bool doThisPatch = true) {
  WorkFileRun run;
  run.doThisPatch = doThisPatch;
  for (const auto& a : actions)
    if (!a->doBeforePatch(worker, run.doThisPatch)) {
      run.failed = true;
      break;
    }
  if (!run.failed && run.doThisPatch) {
    bool read = worker.inpFile()->readFirst();
    while (read && !run.failed) {
      ++run.records;
      bool doWrite = true;
      for (const auto& a : actions)
        if (!a->doPatch(worker, doWrite)) {
          run.failed = true;
          break;
        }
      if (!run.failed && doWrite) worker.outFile()->writeRec(worker.patchTestVal());
      read = worker.inpFile()->readNext();
    }
  }
  if (!run.failed)
    for (const auto& a : actions) a->doAfterPatch(worker, run.failed);
  for (const auto& a : actions) a->doCleanUpPatch(worker, run.failed);
  return run;
}

// Files lie in the offer folder C:\OFF (path type appOff).
std::string OffName(const std::string& base) { return "C:\\OFF\\" + base; }

class PatchEngineActions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_.ok()) << engine_.error();
    std::filesystem::create_directories(inst_.OnC("OFF"));
  }

  // A file of 20-byte records: key 1 the bytes 0..3 (text), the text of each
  // record at 10..13; version as given. A record without key is all zeros.
  void MakeFile(const std::string& base, const std::vector<std::pair<std::string, std::string>>& records,
                int32_t version = 1) {
    ASSERT_EQ(PatchEngine::CreateFile(OffName(base), 20, "0,4,1", 7, version), 0);
    DBMSClass file;
    ASSERT_TRUE(file.Open(U16(OffName(base))));
    for (const auto& [key, text] : records) {
      file.FillRecord(key.empty() ? 0 : ' ');
      if (!key.empty()) {
        file.PutText(key, 0, 4);
        file.PutText(text, 10, 4);
      }
      EXPECT_TRUE(file.Write()) << file.LastError();
    }
    EXPECT_TRUE(file.Close());
  }

  // "key:text" of every record in key order ("key:text|extra" with bytes
  // 14..17 when they are not blank).
  std::vector<std::string> Records(const std::string& base) {
    DBMSClass file;
    std::vector<std::string> seen;
    EXPECT_TRUE(file.Open(U16(OffName(base))));
    bool ok = file.ReadFirst();
    while (ok) {
      std::string line = file.GetText(0, 4) + ":" + file.GetText(10, 4);
      const std::string extra = file.GetText(14, 4);
      if (extra != "    ") line += "|" + extra;
      seen.push_back(line);
      ok = file.ReadNext();
    }
    file.TakeLastError();
    file.Close();
    return seen;
  }

  // The worker of an item "InpFile=<in>,0,0,0" and "OutFile=<out>,0,0,0",
  // both work files opened.
  static std::unique_ptr<cPatchFileWorker> Worker(const std::string& in, const std::string& out) {
    auto input = cPatchFile::getInstance(true, false, 0, aftDB, appOff, U16(in));
    auto output = cPatchFile::getInstance(false, false, 0, aftDB, appOff, U16(out));
    EXPECT_TRUE(input->initWorkFile(u"P1", u""));
    EXPECT_TRUE(output->initWorkFile(u"P1", u""));
    return std::make_unique<cPatchFileWorker>(u"P1", std::move(input), std::move(output));
  }

  static std::vector<std::unique_ptr<cQELPatchAction>> Actions(std::initializer_list<const char*> values) {
    std::vector<std::unique_ptr<cQELPatchAction>> actions;
    for (const char* v : values) actions.push_back(cQELPatchAction::getInstance(U16(v)));
    return actions;
  }
  static void SetFilter(cQELPatchAction& action, const char* filter) {
    cPatchTokenReader tokens(U16(filter));
    action.setFilter(std::make_unique<cQELPatchFilter>(tokens));
  }

  patchtest::PatchInstallation inst_;
  BoxRecorder boxes_;
  qeltest::TempDir lock_;
  PatchEngine engine_{lock_.path()};
};

const std::vector<std::pair<std::string, std::string>> kThree = {{"0001", "orig"}, {"0002", "orig"}, {"0003", "orig"}};

TEST_F(PatchEngineActions, Action3DropsAnAllZeroRecord) {
  MakeFile("IN.DAT", {{"", ""}, {"0001", "orig"}, {"0002", "orig"}});
  MakeFile("OUT.DAT", {});
  auto worker = Worker("IN.DAT", "OUT.DAT");
  WorkFileRun run = RunWorkFile(*worker, Actions({"3"}));
  EXPECT_FALSE(run.failed);
  EXPECT_EQ(run.records, 3);
  worker.reset();
  EXPECT_EQ(Records("OUT.DAT"), (std::vector<std::string>{"0001:orig", "0002:orig"}));
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(PatchEngineActions, Action5TakesValuesFromTheRecordFoundInTheSecondFile) {
  MakeFile("IN.DAT", kThree);
  MakeFile("OUT.DAT", {});
  MakeFile("PRICE.DAT", {{"0001", "P001"}, {"0003", "P003"}});
  auto worker = Worker("IN.DAT", "OUT.DAT");
  // Copy the record, then: key = input bytes 0..3; value = bytes 10..13 of
  // the record found.
  WorkFileRun run = RunWorkFile(*worker, Actions({"2", "5,PRICE.DAT,1,1,0,0,4,1,1,10,10,4,"}));
  EXPECT_FALSE(run.failed);
  worker.reset();
  EXPECT_EQ(Records("OUT.DAT"), (std::vector<std::string>{"0001:P001", "0002:orig", "0003:P003"}));
  EXPECT_EQ(Records("PRICE.DAT"), (std::vector<std::string>{"0001:P001", "0003:P003"}));
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(PatchEngineActions, Action8RunsItsValuesOnTheInputWhenTheKeyExists) {
  MakeFile("IN.DAT", kThree);
  MakeFile("OUT.DAT", {});
  MakeFile("PRICE.DAT", {{"0001", "P001"}, {"0003", "P003"}});
  auto worker = Worker("IN.DAT", "OUT.DAT");
  WorkFileRun run = RunWorkFile(*worker, Actions({"2", "8,PRICE.DAT@0,1,1,0,0,4,1,1,10,14,4,"}));
  EXPECT_FALSE(run.failed);
  worker.reset();
  EXPECT_EQ(Records("OUT.DAT"), (std::vector<std::string>{"0001:orig|orig", "0002:orig", "0003:orig|orig"}));
}

TEST_F(PatchEngineActions, AMissingSecondFileWithTheSkipFlag) {
  MakeFile("IN.DAT", kThree);
  MakeFile("OUT.DAT", {});
  {
    // Action 5 lets every record pass unchanged.
    auto worker = Worker("IN.DAT", "OUT.DAT");
    WorkFileRun run = RunWorkFile(*worker, Actions({"2", "5,;NONE.DAT@1;,1,1,0,0,4,1,1,10,10,4,"}));
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.records, 3);
  }
  EXPECT_EQ(Records("OUT.DAT"), (std::vector<std::string>{"0001:orig", "0002:orig", "0003:orig"}));
  MakeFile("OUT2.DAT", {});
  {
    // Action 8 fails the item at the first record, which is not written.
    auto worker = Worker("IN.DAT", "OUT2.DAT");
    WorkFileRun run = RunWorkFile(*worker, Actions({"2", "8,NONE.DAT@1,1,1,0,0,4,1,1,10,14,4,"}));
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.records, 1);
  }
  EXPECT_TRUE(Records("OUT2.DAT").empty());
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(inst_.FailureLines().empty());  // a skipped file is no failure
}

TEST_F(PatchEngineActions, AMissingSecondFileWithoutTheSkipFlagEndsTheRun) {
  MakeFile("IN.DAT", kThree);
  MakeFile("OUT.DAT", {});
  auto worker = Worker("IN.DAT", "OUT.DAT");
  EXPECT_THROW(RunWorkFile(*worker, Actions({"5,NONE.DAT,1,1,0,0,4,1,1,10,10,4,"})), Exception);
  ASSERT_EQ(inst_.FailureLines().size(), 1u);
  EXPECT_NE(inst_.FailureLines()[0].find("Kann Datei nicht \xF6" "ffnen: "), std::string::npos);
  EXPECT_NE(inst_.FailureLines()[0].find("C:\\OFF\\NONE.DAT"), std::string::npos);
}

TEST_F(PatchEngineActions, SwapsWithTheSecondFileAreUndoneAndItOpensAgainForTheNextWorkFile) {
  MakeFile("IN.DAT", kThree);
  MakeFile("OUT.DAT", {});
  MakeFile("PRICE.DAT", {{"0001", "P001"}});
  auto worker = Worker("IN.DAT", "OUT.DAT");
  auto actions = Actions({"2", "5,PRICE.DAT,1,1,0,0,4,1,1,10,10,4,"});
  // The second file stands in for the output while the key list runs and
  // for the input while the value list runs: afterwards the worker holds its
  // own files again.
  cPatchFile* input = worker->inpFile();
  cPatchFile* output = worker->outFile();
  EXPECT_FALSE(RunWorkFile(*worker, actions).failed);
  EXPECT_EQ(worker->inpFile(), input);
  EXPECT_EQ(worker->outFile(), output);
  worker->subPathes() = {u"21", u"22"};
  worker->setSubPathIdx(1);
  EXPECT_FALSE(RunWorkFile(*worker, actions).failed);
  worker.reset();
  EXPECT_EQ(Records("OUT.DAT"), (std::vector<std::string>{"0001:P001", "0002:orig", "0003:orig"}));
}

TEST_F(PatchEngineActions, Action6DeletesAndTheWalkGoesOnBehindTheKey) {
  MakeFile("IN.DAT", {{"0001", "orig"}, {"0002", "orig"}, {"0003", "orig"}, {"0004", "orig"}});
  MakeFile("OUT.DAT", {});
  auto worker = Worker("IN.DAT", "OUT.DAT");
  auto actions = Actions({"2", "6"});
  SetFilter(*actions[1], "0,0,4,0002,0003");
  WorkFileRun run = RunWorkFile(*worker, actions);
  EXPECT_FALSE(run.failed);
  EXPECT_EQ(run.records, 4);
  worker.reset();
  // The deleted records are not written; every other one is visited once.
  EXPECT_EQ(Records("OUT.DAT"), (std::vector<std::string>{"0001:orig", "0004:orig"}));
  EXPECT_EQ(Records("IN.DAT"), (std::vector<std::string>{"0001:orig", "0004:orig"}));
}

TEST_F(PatchEngineActions, DeletingTheLastRecordEndsTheWalkAsSuccess) {
  MakeFile("IN.DAT", kThree);
  MakeFile("OUT.DAT", {});
  {
    auto worker = Worker("IN.DAT", "OUT.DAT");
    auto actions = Actions({"2", "6"});
    SetFilter(*actions[1], "0,0,4,0003,0003");
    WorkFileRun run = RunWorkFile(*worker, actions);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.records, 3);
  }
  EXPECT_EQ(Records("IN.DAT"), (std::vector<std::string>{"0001:orig", "0002:orig"}));
  {
    // Every record deleted: the input ends empty, the item does not fail.
    auto worker = Worker("IN.DAT", "OUT.DAT");
    WorkFileRun run = RunWorkFile(*worker, Actions({"6"}));
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.records, 2);
  }
  EXPECT_TRUE(Records("IN.DAT").empty());
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(PatchEngineActions, Action9RunsAFileOnlyBelowTheVersion) {
  MakeFile("V3.DAT", kThree, 3);
  MakeFile("V5.DAT", kThree, 5);
  MakeFile("OUT.DAT", {});
  const struct {
    const char* file;
    bool before;
    bool after;
  } cases[] = {
      {"V3.DAT", true, true},
      {"V5.DAT", true, false},
      // A work file excluded before stays excluded, also when the version
      // matches.
      {"V3.DAT", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.before ? " included" : " excluded"));
    auto worker = Worker(c.file, "OUT.DAT");
    WorkFileRun run = RunWorkFile(*worker, Actions({"9,5,0", "2"}), c.before);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.doThisPatch, c.after);
    EXPECT_EQ(run.records, c.after ? 3 : 0);
  }
}

TEST_F(PatchEngineActions, Action11LimitsTheWalkToItsRangeAndReportsTheCount) {
  MakeFile("IN.DAT", {{"0001", "orig"}, {"0002", "orig"}, {"0003", "orig"}, {"0004", "orig"}});
  MakeFile("OUT.DAT", {});
  patchtest::ProgressRecorder progress;
  auto worker = Worker("IN.DAT", "OUT.DAT");
  WorkFileRun run = RunWorkFile(*worker, Actions({"11,0,0,4,0002,0003", "2"}));
  EXPECT_FALSE(run.failed);
  EXPECT_EQ(run.records, 2);
  EXPECT_EQ(progress.calls, (std::vector<std::string>{"initRecords 2"}));
  worker.reset();
  EXPECT_EQ(Records("OUT.DAT"), (std::vector<std::string>{"0002:orig", "0003:orig"}));
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(PatchEngineActions, Action11WithBoundsShorterThanTheKey) {
  MakeFile("IN.DAT", {{"0001", "orig"}, {"0101", "orig"}, {"0199", "orig"}, {"0200", "orig"}});
  MakeFile("OUT.DAT", {});
  patchtest::ProgressRecorder progress;
  auto worker = Worker("IN.DAT", "OUT.DAT");
  // "01" padded with zero bytes below and 255 above: every key "01..".
  WorkFileRun run = RunWorkFile(*worker, Actions({"11,0,0,2,01,01", "2"}));
  EXPECT_FALSE(run.failed);
  worker.reset();
  EXPECT_EQ(Records("OUT.DAT"), (std::vector<std::string>{"0101:orig", "0199:orig"}));
  ASSERT_EQ(progress.calls.size(), 1u);
}

TEST_F(PatchEngineActions, Action11WithAPositionOutsideTheRecordFails) {
  MakeFile("IN.DAT", kThree);
  MakeFile("OUT.DAT", {});
  for (const char* value : {"11,0,17,4,A,B", "11,0,-1,4,A,B"}) {
    SCOPED_TRACE(value);
    auto worker = Worker("IN.DAT", "OUT.DAT");
    platform::SetLastError(0);
    WorkFileRun run = RunWorkFile(*worker, Actions({value, "2"}));
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.records, 0);
  }
  const auto lines = inst_.FailureLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("P1 Feldpositionen stimmen nicht: 17, 4 0 ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("P1 Feldpositionen stimmen nicht: -1, 4 0 ", 0), 0u) << lines[1];
}

TEST_F(PatchEngineActions, Action12CopiesTheWorkFilesAndAFailedCopyFailsTheItem) {
  MakeFile("IN.DAT", kThree);
  MakeFile("OUT.DAT", {});
  {
    auto worker = Worker("IN.DAT", "OUT.DAT");
    WorkFileRun run = RunWorkFile(*worker, Actions({"12,2,0", "2"}));
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.records, 3);
  }
  // Both files with their indexes, copied while the item holds them open.
  const std::regex copy("P1_[0-9]{8}_[0-9]{9}_(IN|OUT)\\.(DAT|idx)", std::regex::icase);
  int copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(inst_.OnC("OFF/PATCHSAVE"))) {
    const std::string name = entry.path().filename().string();
    if (name == "FileNameOverview.txt") continue;
    EXPECT_TRUE(std::regex_match(name, copy)) << name;
    ++copies;
  }
  EXPECT_EQ(copies, 4);
  EXPECT_TRUE(inst_.FailureLines().empty());

  // A save folder that cannot be made: the item fails before its records.
  std::filesystem::remove_all(inst_.OnC("OFF/PATCHSAVE"));
  qeltest::WriteFileBytes(inst_.OnC("OFF/PATCHSAVE"), "no folder");
  {
    auto worker = Worker("IN.DAT", "OUT.DAT");
    WorkFileRun run = RunWorkFile(*worker, Actions({"12,0,0", "2"}));
    EXPECT_TRUE(run.failed);
    EXPECT_FALSE(run.doThisPatch);
    EXPECT_EQ(run.records, 0);
  }
  ASSERT_EQ(inst_.FailureLines().size(), 1u);
  EXPECT_NE(inst_.FailureLines()[0].find("SaveDir konnte nicht erzeugt werden"), std::string::npos)
      << inst_.FailureLines()[0];
}

}  // namespace
