// The actions that work on engine files, on record files the real engine
// creates (loaded by path from the build tree's program folder): values
// from a second file (5 and 8), deleting records (6), the version test (9)
// and the main-key range (11), with action 3 on an engine file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "patcher/actions/cQELPatchAction.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/script/cPatchTokenReader.h"
#include "patcher/worker/cPatchFileWorker.h"
#include "platform/win_error.h"
#include "tests/patcher/support/engine_patch_file.h"
#include "tests/patcher/support/patch_engine.h"
#include "tests/patcher/support/patch_test_support.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using patchtest::BoxRecorder;
using patchtest::EnginePatchFile;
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
    DBMSClass* in = worker.inpFile()->getDBFile();
    bool read = in->ReadFirst();
    while (read && !run.failed) {
      ++run.records;
      bool doWrite = true;
      for (const auto& a : actions)
        if (!a->doPatch(worker, doWrite)) {
          run.failed = true;
          break;
        }
      if (!run.failed && doWrite) {
        DBMSClass* out = worker.outFile()->getDBFile();
        EXPECT_TRUE(out->ReWriteWrite()) << out->TakeLastError();
      }
      read = in->ReadNext();
    }
    const int32_t end = in->TakeLastError();
    EXPECT_TRUE(end == 0 || end == idxResNoRecord) << end;
  }
  if (!run.failed)
    for (const auto& a : actions) a->doAfterPatch(worker, run.failed);
  for (const auto& a : actions) a->doCleanUpPatch(worker, run.failed);
  return run;
}

class PatchEngineActions : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(engine_.ok()) << engine_.error(); }

  // A file of 20-byte records: key 1 the bytes 0..3 (text), the text of each
  // record at 10..13; version as given.
  std::string MakeFile(const std::string& base, const std::vector<std::pair<std::string, std::string>>& records,
                       int32_t version = 1) {
    const std::string name = dir_.file(base);
    EXPECT_EQ(PatchEngine::CreateFile(name, 20, "0,4,1", 7, version), 0);
    DBMSClass file;
    EXPECT_TRUE(file.Open(U16(name)));
    for (const auto& [key, text] : records) {
      file.FillRecord(key.empty() ? 0 : ' ');
      if (!key.empty()) {
        file.PutText(key, 0, 4);
        file.PutText(text, 10, 4);
      }
      EXPECT_TRUE(file.Write()) << file.LastError();
    }
    EXPECT_TRUE(file.Close());
    return base;
  }

  // "key:text" of every record in key order ("key:text|extra" with bytes
  // 14..17 when they are not blank).
  std::vector<std::string> Records(const std::string& base) {
    DBMSClass file;
    std::vector<std::string> seen;
    EXPECT_TRUE(file.Open(U16(dir_.file(base))));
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

  std::unique_ptr<cPatchFileWorker> Worker(const std::string& in, const std::string& out) {
    auto input = std::make_unique<EnginePatchFile>(dir_.path(), in);
    auto output = std::make_unique<EnginePatchFile>(dir_.path(), out);
    EXPECT_TRUE(input->open(u"P1"));
    EXPECT_TRUE(output->open(u"P1"));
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

  patchtest::ProgramFolder folder_;
  BoxRecorder boxes_;
  qeltest::TempDir dir_;
  PatchEngine engine_{dir_.path()};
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
  EXPECT_TRUE(folder_.FailureLines().empty());  // a skipped file is no failure
}

TEST_F(PatchEngineActions, AMissingSecondFileWithoutTheSkipFlagEndsTheRun) {
  MakeFile("IN.DAT", kThree);
  MakeFile("OUT.DAT", {});
  auto worker = Worker("IN.DAT", "OUT.DAT");
  EXPECT_THROW(RunWorkFile(*worker, Actions({"5,NONE.DAT,1,1,0,0,4,1,1,10,10,4,"})), Exception);
  ASSERT_EQ(folder_.FailureLines().size(), 1u);
  EXPECT_NE(folder_.FailureLines()[0].find("Kann Datei nicht \xF6" "ffnen: "), std::string::npos);
  EXPECT_NE(folder_.FailureLines()[0].find("NONE.DAT"), std::string::npos);
}

TEST_F(PatchEngineActions, TheSecondFileOpensOncePerWorkFileAndSubPath) {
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
  const auto lines = folder_.FailureLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("P1 Feldpositionen stimmen nicht: 17, 4 0 ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("P1 Feldpositionen stimmen nicht: -1, 4 0 ", 0), 0u) << lines[1];
}

}  // namespace
