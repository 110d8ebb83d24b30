// The frame of the engine's exports, called directly: the handle table
// (ident numbers, free list, unknown tasks and files), each export's
// translation of work errors into results, an injected exception in every
// export (none escapes; the result its row lists), the switches and
// buffer-size rules, and the unload order.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/files/Win32Exceptions.h"
#include "core/text/codec.h"
#include "engine/api/export_table.h"
#include "include/vornix32.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/exports/EngineLibrary.h"
#include "engine/exports/ExportFrame.h"
#include "engine/exports/FaultInjection.h"
#include "engine/exports/cHandleList.h"
#include "engine/io/FileErrors.h"
#include "engine/net/NetworkRecord.h"
#include "engine/tasks/cSemaphors.h"
#include "engine/tasks/cTaskList.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/export_fixture.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

// Every test starts with the registered task kTask and a standard record file ADR.DAT already
// created, but not yet opened.
class FrameTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    ASSERT_EQ(CreateStandard("ADR.DAT"), idxResOk);
  }
};

}  // namespace

// ---- the handle table ----

TEST_F(FrameTest, ReleasedIdentNumbersComeBackEarliestFirstWhateverTheTask) {
  ASSERT_EQ(Register(kOtherTask), idxResOk);
  // Ident numbers start at 1 and count up while none has been released.
  for (int32_t expected = 1; expected <= 5; ++expected) EXPECT_EQ(Open("ADR.DAT"), expected);
  EXPECT_EQ(IdxClose(kTask, 5), idxResOk);
  // Released numbers go into one free list shared by all tasks.
  EXPECT_EQ(Open("ADR.DAT", kOtherTask), 5) << "another task gets the released number";
  EXPECT_EQ(IdxClose(kTask, 2), idxResOk);
  EXPECT_EQ(IdxClose(kTask, 4), idxResOk);
  // Numbers released as 2 and then 4 come back in that order, 2 first, whichever task asks.
  EXPECT_EQ(Open("ADR.DAT"), 2);
  EXPECT_EQ(Open("ADR.DAT", kOtherTask), 4);
  // With the free list empty, the counter resumes after the highest number handed out so far, 5,
  // giving 6.
  EXPECT_EQ(Open("ADR.DAT"), 6) << "then the counter goes on";
  // Lookups use the pair: task 72's ident 5 is not task 71's.
  std::string buffer = Rec("0001");
  EXPECT_EQ(IdxRead(kTask, 5, buffer.data()), idxResInvalidHandle);
  // The other task does own ident 5, so its read gets past the handle lookup and fails only
  // because the record is missing.
  EXPECT_EQ(IdxRead(kOtherTask, 5, buffer.data()), idxResNotFound);
  // A task's end closes its files and frees their numbers.
  EXPECT_EQ(QuitIdxForProcess(kOtherTask), 0);
  EXPECT_EQ(IdxRead(kOtherTask, 5, buffer.data()), idxResInvalidHandle);
  // The other task held idents 4 and 5; its quit puts them back into the free list, lowest first.
  EXPECT_EQ(cHandleList::Instance().FreeIdents(), (std::deque<int32_t>{4, 5}));
}

TEST_F(FrameTest, AClosedIdentAnswersMinus2AndNamesTaskAndIdentInTheLog) {
  const int32_t file = Open("ADR.DAT");
  ASSERT_GT(file, 0);
  EXPECT_EQ(IdxClose(kTask, file), idxResOk);
  std::string buffer = Rec("0001");
  EXPECT_EQ(IdxRead(kTask, file, buffer.data()), idxResInvalidHandle);
  EXPECT_TRUE(env_.Logged("error", "File not found. Task 71 Ident " + std::to_string(file)));
  EXPECT_EQ(IdxClose(kTask, file), idxResInvalidHandle);
  // Task 9999 was never registered, and it gets the same -2 as a closed ident rather than a task
  // error.
  EXPECT_EQ(IdxRead(9999, file, buffer.data()), idxResInvalidHandle) << "an unknown task answers like an unknown file";
}

TEST_F(FrameTest, AFailedOpenGivesMinus3AndTheNextOpenItsNumber) {
  EXPECT_EQ(Open("ADR.DAT"), 1);
  // A failed open takes no number, so the next successful open receives 2.
  EXPECT_EQ(Open("MISSING.DAT"), idxResOpenFailed);
  EXPECT_EQ(Open("ADR.DAT"), 2);
  // A linked open whose main part is missing fails the same way and uses no number either.
  EXPECT_EQ(IdxLinkedOpen(kTask, Path("MISSING.DAT").c_str(), Path("LOC.DAT").c_str()), idxResOpenFailed);
  EXPECT_EQ(Open("ADR.IDX"), 3) << "a name ending in .IDX opens the .DAT";
  // Only the three successful opens hold elements, and the failures show no box.
  EXPECT_EQ(cHandleList::Instance().Count(), 3u);
  EXPECT_TRUE(env_.boxes().empty());
}

TEST_F(FrameTest, TaskLevelExportsAnswerMinus102ForAnUnknownTask) {
  const int32_t file = Open("ADR.DAT");
  // The answers for an unknown task differ from export to export: -102 for the open calls, -2 for
  // IdxCreate, -1 for the counters, 0 for SetOnlyOneApp and IdxNewFilter.
  EXPECT_EQ(IdxOpen(99, Path("ADR.DAT").c_str()), idxResInvalidTask);
  EXPECT_EQ(IdxLinkedOpen(99, Path("ADR.DAT").c_str(), Path("LOC.DAT").c_str()), idxResInvalidTask);
  EXPECT_EQ(IdxOpenLinkFile(99, file, Path("LOC.DAT").c_str()), idxResInvalidTask);
  // A known task with an unknown file gives -2 rather than -102.
  EXPECT_EQ(IdxOpenLinkFile(kTask, 999, Path("LOC.DAT").c_str()), idxResInvalidHandle);
  EXPECT_EQ(IdxGetMaxCachePages(99), idxResInvalidTask);
  EXPECT_EQ(GetSemaphorVal(99, "VORNIXS.APP"), -1);
  EXPECT_EQ(GetAnzActiveApp(99), -1);
  EXPECT_EQ(SetOnlyOneApp(99), 0);
  EXPECT_EQ(IdxCreate(99, Path("ADR.DAT").c_str()), idxResInvalidHandle);
  EXPECT_EQ(IdxNewFilter(kTask, 999), 0);
  env_.Clear();
  // Quitting an unknown task still returns 0 and only logs that the task's data was not found.
  EXPECT_EQ(QuitIdxForProcess(99), 0);
  EXPECT_TRUE(env_.Logged("error", "Vornixs->Dont found Glob Vars: 99"));
  IdxCloseTempExt(99, 0);  // no error for an unknown task
  IdxSetOldFilter(kTask, 999, 1);
  EXPECT_GT(IdxGetMaxCachePages(kTask), 0);
}

TEST_F(FrameTest, AtTheEndOfTheCounterNumbersAreSearchedOnlyAfterALostRelease) {
  cHandleList& table = cHandleList::Instance();
  // The counter holds the last number handed out, so the next open gets INT32_MAX, and the one
  // after finds nothing above it.
  table.SetCounterForTest(INT32_MAX - 1);
  EXPECT_EQ(Open("ADR.DAT"), INT32_MAX);
  EXPECT_EQ(Open("ADR.DAT"), idxResOpenFailed) << "no free FileIdentNr";
  EXPECT_TRUE(env_.Logged("error", "No free FileIdentNr found"));
  // Once a release has been lost, the table searches downwards from the top for a number the task
  // does not hold: INT32_MAX - 1, then INT32_MAX - 2.
  table.SetLostReleaseForTest();
  EXPECT_EQ(Open("ADR.DAT"), INT32_MAX - 1) << "searched downwards for one the task has not open";
  EXPECT_EQ(Open("ADR.DAT"), INT32_MAX - 2);
}

// ---- work errors translated by each export's row ----

namespace {

// One row of the table below: a label for the trace, the call of the export, and the result
// expected after it translated the work error.
struct WorkErrorCase {
  const char* what;
  std::function<int32_t(FrameTest&)> call;  // the export's answer
  int32_t expected;
};

}  // namespace

TEST_F(FrameTest, EachExportTranslatesTheWorkErrorsOfItsRow) {
  // VAR.DAT holds variable-length records of at most 20 bytes, with two four-byte keys at offsets
  // 4 and 8.
  WriteDefinition(Path("VAR.DAT"), Definition('V', 20, {{4, 4, kaAlphaNumerisch}, {8, 4, kaAlphaNumerisch}}));
  ASSERT_EQ(IdxCreate(kTask, Path("VAR.DAT").c_str()), idxResOk);
  ASSERT_EQ(CreateStandard("SHR.DAT"), idxResOk);
  const int32_t file = Open("ADR.DAT");
  const int32_t var = Open("VAR.DAT");
  // LOC.DAT does not exist, so this linked file opens without its local part; the rows marked
  // "without the local part" rely on that.
  const int32_t linked = IdxLinkedOpen(kTask, Path("SHR.DAT").c_str(), Path("LOC.DAT").c_str());
  ASSERT_GT(linked, 0);
  for (const char* key : {"0001", "0002", "0003"}) {
    std::string r = Rec(key, "AA");
    ASSERT_EQ(IdxWrite(kTask, file, r.data()), idxResOk);
  }
  ASSERT_EQ(Register(kOtherTask), idxResOk);
  const int32_t other = Open("ADR.DAT", kOtherTask);
  std::string held = Rec("0003");
  // The other task holds the lock on 0003, so kTask's lock of that record must fail.
  ASSERT_EQ(IdxLockRec(kOtherTask, other, held.data()), idxResOk);

  std::string b;
  int32_t pos = 0;
  // rec and var_rec fill the shared buffer b, so a pointer they return is valid only until the
  // next call of either.
  auto rec = [&](const std::string& key, const std::string& key2 = "AA") -> void* {
    b = Rec(key, key2);
    return b.data();
  };
  auto var_rec = [&](int used) -> void* {
    b = VarRecord(20, "KEY1KEY2");
    // The first two bytes carry the used length; 3 is too short for the keys at offsets 4 and 8,
    // and 21 is more than the record length of 20.
    b[0] = static_cast<char>(used);
    b[1] = 0;
    return b.data();
  };
  const std::vector<WorkErrorCase> cases = {
      {"read of a missing key", [&](FrameTest&) { return IdxRead(kTask, file, rec("0009")); }, idxResNotFound},
      {"ReadExt of a missing key", [&](FrameTest&) { return IdxReadExt(kTask, file, rec("0009"), &pos); },
       idxResNotFound},
      {"write of a main key that exists", [&](FrameTest&) { return IdxWrite(kTask, file, rec("0001")); },
       idxResWriteFailed},
      {"variable record of 3 bytes", [&](FrameTest&) { return IdxWriteExt(kTask, var, var_rec(3), &pos); },
       idxResBadLength},
      {"variable record above its length", [&](FrameTest&) { return IdxWrite(kTask, var, var_rec(21)); },
       idxResBadLength},
      {"write without the local part", [&](FrameTest&) { return IdxWrite(kTask, linked, rec("0007")); },
       idxResLocalNotOpen},
      {"rewrite of a missing key", [&](FrameTest&) { return IdxRewrite(kTask, file, rec("0009")); }, idxResNotFound},
      {"rewrite without the local part", [&](FrameTest&) { return IdxRewriteExt(kTask, linked, rec("0001"), &pos); },
       idxResLocalNotOpen},
      {"rewrite-write of a missing key writes it",
       [&](FrameTest&) { return IdxReWriteWrite(kTask, file, rec("0004"), &pos); }, idxResOk},
      {"delete of a missing key", [&](FrameTest&) { return IdxDelete(kTask, file, rec("0009")); }, idxResNotFound},
      {"delete without the local part", [&](FrameTest&) { return IdxDelete(kTask, linked, rec("0001")); },
       idxResLocalNotOpen},
      {"key change onto an existing main key",
       [&](FrameTest&) { return IdxChangeKey(kTask, file, 1, "0002", rec("0001")); }, idxResWriteFailed},
      {"key change of a missing record", [&](FrameTest&) { return IdxChangeKey(kTask, file, 2, "BB", rec("0009")); },
       idxResNotFound},
      {"key change without the local part",
       [&](FrameTest&) { return IdxChangeKey(kTask, linked, 2, "BB", rec("0001")); }, idxResLocalNotOpen},
      {"equal start of a missing key", [&](FrameTest&) { return IdxStartGleich(kTask, file, rec("0009"), 1); },
       idxResNotFound},
      {"start of a key that does not exist (the range error)",
       [&](FrameTest&) {
         // The silent switch keeps the range error's box from appearing; this row expects the
         // exception result instead.
         SetEngineSilent(true);
         const int32_t result = IdxStartGroesser(kTask, file, rec(""), 9);
         SetEngineSilent(false);
         return result;
       },
       idxResException},
      {"read next at the end",
       [&](FrameTest&) {
         // 0004 is the highest key by now, written by the rewrite-write row above, so nothing
         // follows it.
         IdxStartGroesser(kTask, file, rec("0004"), 1);
         return IdxReadNext(kTask, file, b.data());
       },
       idxResNoRecord},
      {"read previous before the first",
       [&](FrameTest&) {
         // Positioned at the first key, a read backwards has nothing before it.
         IdxStartGroeGleich(kTask, file, rec("0001"), 1);
         return IdxReadPrevExt(kTask, file, b.data(), 1, &pos);
       },
       idxResNoRecord},
      {"absolute read beyond the end", [&](FrameTest&) { return IdxReadNextAbsolute(kTask, file, 1, 9, rec("")); },
       idxResNoRecord},
      {"lock of a record another task holds", [&](FrameTest&) { return IdxLockRec(kTask, file, rec("0003")); },
       idxResLocked},
      {"unlock of a record not locked", [&](FrameTest&) { return IdxUnlockRec(kTask, file, rec("0002")); },
       idxResNotFound},
      {"create of a file the task has open", [&](FrameTest&) { return IdxCreate(kTask, Path("ADR.DAT").c_str()); },
       idxResAlreadyOpen},
      {"create without a definition file", [&](FrameTest&) { return IdxCreate(kTask, Path("NODEF.DAT").c_str()); },
       idxResCreateFailed},
      {"file version without the local part", [&](FrameTest&) { return IdxSetFileVers(kTask, linked, 3); },
       idxResLocalNotOpen},
      {"new file number without the local part", [&](FrameTest&) { return IdxWriteNewFileNo(kTask, linked, 8); },
       idxResLocalNotOpen},
      {"link of a missing local part",
       [&](FrameTest&) { return IdxOpenLinkFile(kTask, linked, Path("LOC.DAT").c_str()); }, idxResOpenFailed},
      {"link of a plain file", [&](FrameTest&) { return IdxOpenLinkFile(kTask, file, Path("LOC.DAT").c_str()); },
       idxResOpenFailed},
      {"filter outside the record", [&](FrameTest&) { return IdxSetFilter(kTask, file, 1, "AB", "AB", 15, 2, 'A'); },
       idxResNoResource},
      {"filter of length 0", [&](FrameTest&) { return IdxSetFilter(kTask, file, 1, "AB", "AB", 0, 0, 'A'); },
       idxResNoResource},
      {"window without rows",
       [&](FrameTest&) {
         int32_t current = 0, top = 0;
         // A window of 0 rows is refused.
         return IdxExtTableInitFunc(kTask, file, 1, rec(""), "0002", "9999", 0, &current, &top);
       },
       idxResFailed},
      {"file version written", [&](FrameTest&) { return IdxSetFileVers(kTask, file, 3); }, -1},
  };
  // The rows run in order and build on each other: 0004 exists only after the rewrite-write row,
  // and the version row comes last.
  for (const WorkErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(*this), c.expected);
    // After each call the work error must already have been taken and no box may be pending; gtest
    // builds the message only when the expectation fails, so front() is never reached on an empty
    // list.
    EXPECT_EQ(PeekWorkError(kTask), 0) << "the export takes the work error";
    EXPECT_TRUE(env_.boxes().empty()) << "nothing left pending to be shown: " << env_.boxes().front().text;
    env_.Clear();
  }
  // What the successful rows did.
  EXPECT_EQ(IdxRead(kTask, file, rec("0004")), idxResOk);
  // The last row returned -1 and still stored version 3, and the record count of 4 includes the
  // record that rewrite-write added.
  EXPECT_EQ(IdxGetFileVers(kTask, file), 3);
  EXPECT_EQ(IdxGetRecCount(kTask, file), 4);
}

// ---- an exception inside every export ----

namespace {

// Which exception the hook raises.
enum class Raise { kVornixs, kInvalidIdent, kInvalidTask, kForeign, kNoMemory };

struct ExportRowCase {
  const char* name;
  // For a procedure the call returns nullopt, and the loop checks only that nothing escapes and
  // that the fault point was reached.
  std::function<std::optional<int32_t>()> call;  // nothing for a procedure
  // Results for an EVornixs, an EVornixsInvalidIdentNo and an
  // EVornixsInvalidTaskNo raised inside the export.
  int32_t on_exception = 0;
  int32_t on_invalid_ident = 0;
  int32_t on_invalid_task = 0;
};

}  // namespace

TEST_F(FrameTest, AnExceptionInsideAnyExportBecomesItsResult) {
  ASSERT_EQ(CreateStandard("SHR.DAT"), idxResOk);
  ASSERT_EQ(CreateStandard("LOC.DAT"), idxResOk);
  const int32_t t = kTask;
  const int32_t f = Open("ADR.DAT");
  std::string rec = Rec("0001");
  ASSERT_EQ(IdxWrite(t, f, rec.data()), idxResOk);
  const std::string lock_path = LockFile();
  const char* lock = lock_path.c_str();
  const std::string adr = Path("ADR.DAT"), shr = Path("SHR.DAT"), loc = Path("LOC.DAT");
  int32_t pos = 0, a = 0, c = 0;
  char text[32];
  GetIdxDataRec header{};
  auto R = [&]() -> void* {
    rec = Rec("0001");
    return rec.data();
  };
  using O = std::optional<int32_t>;
  // Short names keep the rows on one line each: X is the general exception result, H the invalid
  // handle, TK the invalid task.
  constexpr int32_t X = idxResException, H = idxResInvalidHandle, TK = idxResInvalidTask;
  // clang-format off
  const std::vector<ExportRowCase> rows = {
      {"IdxClearFilters", [&]() -> O { return IdxClearFilters(t, f); }, X, H, H},
      {"IdxSetFilter", [&]() -> O { return IdxSetFilter(t, f, 1, "AA", "AA", 4, 2, 'A'); }, X, H, H},
      {"IdxOpen", [&]() -> O { return IdxOpen(t, adr.c_str()); }, idxResOpenFailed, idxResOpenFailed, TK},
      {"IdxCreate", [&]() -> O { return IdxCreate(t, shr.c_str()); }, X, H, H},
      {"IdxClose", [&]() -> O { return IdxClose(t, IdxOpen(t, adr.c_str())); }, X, H, H},
      {"IdxRead", [&]() -> O { return IdxRead(t, f, R()); }, X, H, H},
      {"IdxWrite", [&]() -> O { return IdxWrite(t, f, R()); }, X, H, H},
      {"IdxRewrite", [&]() -> O { return IdxRewrite(t, f, R()); }, X, H, H},
      {"IdxDelete", [&]() -> O { return IdxDelete(t, f, R()); }, X, H, H},
      {"IdxStartGroesser", [&]() -> O { return IdxStartGroesser(t, f, R(), 1); }, X, H, H},
      {"IdxStartGleich", [&]() -> O { return IdxStartGleich(t, f, R(), 1); }, X, H, H},
      {"IdxStartGroeGleich", [&]() -> O { return IdxStartGroeGleich(t, f, R(), 1); }, X, H, H},
      {"IdxReadNext", [&]() -> O { return IdxReadNext(t, f, R()); }, X, H, H},
      {"IdxReadPrev", [&]() -> O { return IdxReadPrev(t, f, R()); }, X, H, H},
      {"IdxLockRec", [&]() -> O { return IdxLockRec(t, f, R()); }, X, H, H},
      {"IdxUnlockRec", [&]() -> O { return IdxUnlockRec(t, f, R()); }, X, H, H},
      {"IdxGetRecLength", [&]() -> O { return IdxGetRecLength(t, f); }, X, H, H},
      {"IdxGetFileNo", [&]() -> O { return IdxGetFileNo(t, f); }, X, H, H},
      {"IdxSetFileNo", [&]() -> O { return IdxSetFileNo(t, f, 3); }, X, H, H},
      {"IdxGetFileNoAsLongInt", [&]() -> O { return IdxGetFileNoAsLongInt(t, f); }, X, H, H},
      {"IdxSetFileNoAsLongInt", [&]() -> O { return IdxSetFileNoAsLongInt(t, f, 7); }, X, H, H},
      {"IdxNetworkIsInstalled", [&]() -> O { return IdxNetworkIsInstalled(); }, 0, 0, 0},
      {"IdxGetNetworkName", [&]() -> O { IdxGetNetworkName(text, sizeof text); return std::nullopt; }},
      {"IdxGetNetworkId", [&]() -> O { return IdxGetNetworkId(); }, idxResFailed, idxResFailed, idxResFailed},
      {"IdxSetRetries", [&]() -> O { IdxSetRetries(t, 3); return std::nullopt; }},
      {"IdxSetMaxCachePages", [&]() -> O { IdxSetMaxCachePages(t, 20); return std::nullopt; }},
      {"IdxGetMaxCachePages", [&]() -> O { return IdxGetMaxCachePages(t); }, X, X, TK},
      {"IdxCloseTemp", [&]() -> O { IdxCloseTemp(t); return std::nullopt; }},
      {"IdxSetUseCommandQueue", [&]() -> O { return IdxSetUseCommandQueue(t, f, 1); }, 0, 0, 0},
      {"IdxDangerUnLockFileExclusiv", [&]() -> O { IdxDangerUnLockFileExclusiv(t, f); return std::nullopt; }},
      {"InitIdxForProcess", [&]() -> O { return InitIdxForProcess(81, lock, 0); }, idxResFailed, idxResFailed, idxResFailed},
      {"QuitIdxForProcess", [&]() -> O { return QuitIdxForProcess(81); }, 0, 0, 0},
      {"IdxGetRecCount", [&]() -> O { return IdxGetRecCount(t, f); }, X, H, H},
      {"IdxGetRecCountInRange", [&]() -> O { return IdxGetRecCountInRange(t, f, 1, R(), "9999"); }, X, H, H},
      {"IdxReadNextAbsolute", [&]() -> O { return IdxReadNextAbsolute(t, f, 1, 1, R()); }, X, H, H},
      {"IdxLockFileExclusiv", [&]() -> O { return IdxLockFileExclusiv(t, f); }, -1, -1, -1},
      {"IdxUnLockFileExclusiv", [&]() -> O { IdxUnLockFileExclusiv(t, f); return std::nullopt; }},
      {"IdxWriteNewFileNo", [&]() -> O { return IdxWriteNewFileNo(t, f, 9); }, X, H, H},
      {"IdxChangeKey", [&]() -> O { return IdxChangeKey(t, f, 2, "BB", R()); }, X, H, H},
      {"IdxSetNetworkIsInstalled", [&]() -> O { IdxSetNetworkIsInstalled(0, 0, 0); return std::nullopt; }},
      {"IdxDangerLockFileExclusiv", [&]() -> O { return IdxDangerLockFileExclusiv(t, f, 1); }, 0, 0, 0},
      {"IdxGetHeaderRecord", [&]() -> O { return IdxGetHeaderRecord(t, f, &header); }, X, H, H},
      {"IdxGetFileSize", [&]() -> O { return IdxGetFileSize(t, f); }, X, H, H},
      {"GetDLLVersion", [&]() -> O { return GetDLLVersion(); }, X, H, H},
      {"IdxGetFileVers", [&]() -> O { return IdxGetFileVers(t, f); }, X, H, H},
      {"IdxSetFileVers", [&]() -> O { return IdxSetFileVers(t, f, 2); }, X, H, H},
      {"ConvertHeader", [&]() -> O { return ConvertHeader(Path("ADR.IDX").c_str()); }, 0, 0, 0},
      {"IdxFlushAllData", [&]() -> O { IdxFlushAllData(t); return std::nullopt; }},
      {"SetShowWrite", [&]() -> O { return SetShowWrite(1); }, 0, 0, 0},
      {"SetOnlyOneApp", [&]() -> O { return SetOnlyOneApp(t); }, 0, 0, 0},
      {"FreeTaskLockFile", [&]() -> O { return FreeTaskLockFile(t, "TLF"); }, 0, 0, 0},
      {"CreateTaskLockFile", [&]() -> O { return CreateTaskLockFile(t, "TLF"); }, 0, 0, 0},
      {"ClearOnlyOneApp", [&]() -> O { return ClearOnlyOneApp(t); }, 0, 0, 0},
      {"CreateNewLockFile", [&]() -> O { return CreateNewLockFile(t); }, 0, 0, 0},
      {"GetAnzActiveApp", [&]() -> O { return GetAnzActiveApp(t); }, -1, -1, -1},
      {"LockDLLBrisko", [&]() -> O { return LockDLLBrisko(t); }, 0, 0, 0},
      {"ClearDLLBrisko", [&]() -> O { return ClearDLLBrisko(t); }, 0, 0, 0},
      {"AddSemaphorVal", [&]() -> O { return AddSemaphorVal(t, "CNT", 1); }, 0, 0, 0},
      {"GetSemaphorVal", [&]() -> O { return GetSemaphorVal(t, "VORNIXS.APP"); }, -1, -1, -1},
      {"IdxNewFilter", [&]() -> O { return IdxNewFilter(t, f); }, 0, 0, 0},
      {"IdxSetOldFilter", [&]() -> O { IdxSetOldFilter(t, f, 1); return std::nullopt; }},
      {"IdxExtTableInitFunc", [&]() -> O { return IdxExtTableInitFunc(t, f, 1, R(), "0001", "9999", 5, &a, &c); }, X, H, H},
      {"IdxLinkedOpen", [&]() -> O { return IdxLinkedOpen(t, shr.c_str(), loc.c_str()); }, idxResOpenFailed, idxResOpenFailed, TK},
      {"IdxOpenLinkFile", [&]() -> O { return IdxOpenLinkFile(t, f, loc.c_str()); }, H, H, TK},
      {"IdxGetLastReadWasCD", [&]() -> O { return IdxGetLastReadWasCD(t, f); }, X, H, H},
      {"IdxGetIsLokalOpen", [&]() -> O { return IdxGetIsLokalOpen(t, f); }, X, H, H},
      {"IdxShowSameFiles", [&]() -> O { IdxShowSameFiles(t, f); return std::nullopt; }},
      {"IdxCloseTempExt", [&]() -> O { IdxCloseTempExt(t, 1); return std::nullopt; }},
      {"IdxBoostEnd", [&]() -> O { IdxBoostEnd(t, 0); return std::nullopt; }},
      {"IdxBoostStart", [&]() -> O { return IdxBoostStart(t, f, 1, R(), "9999"); }, X, H, H},
      {"IdxGetLastReadFileVersion", [&]() -> O { return IdxGetLastReadFileVersion(t, f); }, X, H, H},
      {"IdxReCreate", [&]() -> O { return IdxReCreate(t, f); }, X, H, H},
      {"IdxReadExt", [&]() -> O { return IdxReadExt(t, f, R(), &pos); }, X, H, H},
      {"IdxReadNextExt", [&]() -> O { return IdxReadNextExt(t, f, R(), &pos); }, X, H, H},
      {"IdxReadPrevExt", [&]() -> O { return IdxReadPrevExt(t, f, R(), 0, &pos); }, X, H, H},
      {"IdxGetRecCountInRangeExt", [&]() -> O { return IdxGetRecCountInRangeExt(t, f, 1, R(), "9999", -1, &a); }, X, H, H},
      {"IdxWriteExt", [&]() -> O { return IdxWriteExt(t, f, R(), &pos); }, X, H, H},
      {"IdxRewriteExt", [&]() -> O { return IdxRewriteExt(t, f, R(), &pos); }, X, H, H},
      {"IdxReadNextAbsoluteExt", [&]() -> O { return IdxReadNextAbsoluteExt(t, f, 1, 1, R(), &pos); }, X, H, H},
      {"IdxLockFileExclusivExt", [&]() -> O { return IdxLockFileExclusivExt(t, f, 100); }, -1, -1, -1},
      {"IdxEndBurstMode", [&]() -> O { IdxEndBurstMode(t, f); return std::nullopt; }},
      {"IdxStartBurstMode", [&]() -> O { return IdxStartBurstMode(t, f, 1); }, -1, -1, -1},
      {"IdxVorxSetDoMsgBoxLogSilent", [&]() -> O { return IdxVorxSetDoMsgBoxLogSilent(0); }, 0, 0, 0},
      {"IdxGetCachedHeaderRecord", [&]() -> O { return IdxGetCachedHeaderRecord(t, f, &header); }, X, H, H},
      {"InitIdxForProcessExt", [&]() -> O { return InitIdxForProcessExt(81, lock, 0, "U", "C", "P"); }, idxResFailed, idxResFailed, idxResFailed},
      {"IdxReWriteWrite", [&]() -> O { return IdxReWriteWrite(t, f, R(), &pos); }, X, H, H},
      {"IdxGetVersionsInfo", [&]() -> O { return IdxGetVersionsInfo(text, sizeof text); }, 6, 6, 6},
      {"IdxGetIsMultiThreadVornixs", [&]() -> O { return IdxGetIsMultiThreadVornixs(); }, 0, 0, 0},
      {"IdxFlushCommandQueue", [&]() -> O { return IdxFlushCommandQueue(t, f); }, 0, 0, 0},
      {"IdxReInitThreadData", [&]() -> O { IdxReInitThreadData(); return std::nullopt; }},
      {"IdxSetCheckCmdQueueErr", [&]() -> O { IdxSetCheckCmdQueueErr(1, 2, 3); return std::nullopt; }},
      {"IdxGetRecCountInBurstList", [&]() -> O { return IdxGetRecCountInBurstList(t, f); }, 0, 0, 0},
      {"TestDublNo", [&]() -> O { TestDublNo(t); return std::nullopt; }},
  };
  // clang-format on

  // Every export of the engine has its row.
  std::set<std::string> names, engine_names;
  for (const ExportRowCase& row : rows) names.insert(row.name);
  // Only rows flagged as exported by the engine take part; a missing or surplus row makes the sets
  // differ.
  for (const vornix32::ExportRow& row : vornix32::ExportTable())
    if (row.exporters & vornix32::kExportedByEngine) engine_names.insert(std::string(row.name));
  EXPECT_EQ(names, engine_names);
  // The set would fold a duplicated row into one, so the row count catches duplicates too.
  EXPECT_EQ(rows.size(), 93u);

  // Silent mode keeps the injected faults from showing boxes.
  SetEngineSilent(true);
  for (const ExportRowCase& row : rows) {
    for (Raise raise :
         {Raise::kVornixs, Raise::kInvalidIdent, Raise::kInvalidTask, Raise::kForeign, Raise::kNoMemory}) {
      SCOPED_TRACE(std::string(row.name) + " raise " + std::to_string(static_cast<int>(raise)));
      int reached = 0;
      // The hook throws only at the fault point carrying the row's name, and counts how often that
      // point is passed.
      vorx_test::SetExportFaultHook([&](const char* name) {
        if (std::strcmp(name, row.name) != 0) return;
        ++reached;
        switch (raise) {
          case Raise::kVornixs:
            throw EVornixs(u"injected");
          case Raise::kInvalidIdent:
            throw EVornixsInvalidIdentNo(u"injected");
          case Raise::kInvalidTask:
            throw EVornixsInvalidTaskNo(u"injected");
          case Raise::kForeign:
            throw 42;
          case Raise::kNoMemory:
            throw std::bad_alloc();
        }
      });
      env_.Clear();
      std::optional<int32_t> result;
      // No exception may leave an export; each one must be turned into a result.
      EXPECT_NO_THROW(result = row.call());
      vorx_test::SetExportFaultHook(nullptr);
      EXPECT_GE(reached, 1) << "the export passes its fault point";
      // A thrown int and std::bad_alloc carry no "injected" text, so only the engine's own
      // exceptions are checked for it in the log.
      EXPECT_TRUE(env_.Logged("error", "injected") || raise == Raise::kForeign || raise == Raise::kNoMemory)
          << "the exception is logged";
      if (!result.has_value()) continue;
      // A foreign exception and bad_alloc fall back on the same result as a plain EVornixs.
      const int32_t expected = raise == Raise::kInvalidIdent  ? row.on_invalid_ident
                               : raise == Raise::kInvalidTask ? row.on_invalid_task
                                                              : row.on_exception;
      EXPECT_EQ(*result, expected);
    }
  }
  // The table is intact afterwards: the file answers, the tasks are there.
  EXPECT_EQ(IdxRead(t, f, R()), idxResOk);
  EXPECT_EQ(IdxGetRecLength(t, f), kRecLen);
  // No row may leave task 81 registered, though InitIdxForProcess and InitIdxForProcessExt both
  // try to register it.
  EXPECT_EQ(cTaskList::Instance().FindTask(81), nullptr);
}

TEST_F(FrameTest, AnExceptionWhileOpeningOrClosingLeavesNoElementAndFreesTheNumber) {
  vorx_test::SetExportFaultHook([](const char* name) {
    // The fault point inside the open is passed after the number was taken, so the number has to
    // go back when the open fails.
    if (std::strcmp(name, "IdxOpen.Open") == 0) throw EVornixs(u"injected");
  });
  EXPECT_EQ(Open("ADR.DAT"), idxResOpenFailed);
  vorx_test::SetExportFaultHook(nullptr);
  EXPECT_EQ(cHandleList::Instance().Count(), 0u);
  const int32_t file = Open("ADR.DAT");
  EXPECT_EQ(file, 1) << "the number went back";
  vorx_test::SetExportFaultHook([](const char* name) {
    if (std::strcmp(name, "IdxClose") == 0) throw EVornixs(u"injected");
  });
  // A close that throws still answers with the exception result, yet it removes the element and
  // frees its number, which the open below then receives again.
  EXPECT_EQ(IdxClose(kTask, file), idxResException);
  vorx_test::SetExportFaultHook(nullptr);
  EXPECT_EQ(cHandleList::Instance().Count(), 0u) << "the element is removed in any case";
  EXPECT_EQ(Open("ADR.DAT"), 1);
}

TEST_F(FrameTest, TheMappingLogsTheClassAndPlaceAndWin32Numbers) {
  vorx_test::SetExportFaultHook([](const char* name) {
    if (std::strcmp(name, "IdxRewrite") == 0) throw EVornixsFatal(u"kaputt");
  });
  const int32_t file = Open("ADR.DAT");
  std::string r = Rec("0001");
  // The log names the exception's class, and its place reads "internalRewrite" rather than the
  // export's name.
  EXPECT_EQ(IdxRewrite(kTask, file, r.data()), idxResException);
  vorx_test::SetExportFaultHook(nullptr);
  EXPECT_TRUE(env_.Logged("error", "EVornixsFatal"));
  EXPECT_TRUE(env_.Logged("error", "kaputt-internalRewrite")) << "the rewrites log as internalRewrite";
  // The mapping itself: class results, no logger (a box), no exception.
  const EVornixsInvalidTaskNo task_error(u"t");
  // An exception of the given class yields the class result, here -102, and an invalid task counts
  // as an invalid handle too, giving -2 below.
  EXPECT_EQ(vorx::MapExceptionToResult(vorx::Log(), &task_error, "P", -3, -102, vorx::ExceptionClass::kInvalidTaskNo),
            -102);
  EXPECT_EQ(vorx::MapExceptionToResult(vorx::Log(), &task_error, "P", -105, -2, vorx::ExceptionClass::kInvalidHandle),
            -2);
  const EVornixsInvalidIdentNo ident_error(u"i");
  // An invalid ident does not match the task class, so the general result -3 comes back.
  EXPECT_EQ(vorx::MapExceptionToResult(vorx::Log(), &ident_error, "P", -3, -102, vorx::ExceptionClass::kInvalidTaskNo),
            -3);
  env_.Clear();
  // With neither a logger nor an exception, the mapping shows a box naming the place and returns
  // the general result.
  EXPECT_EQ(vorx::MapExceptionToResult(nullptr, nullptr, "Ort", -105, -2, vorx::ExceptionClass::kNone), -105);
  ASSERT_EQ(env_.boxes().size(), 1u);
  EXPECT_EQ(env_.boxes()[0].text, "Falscher Aufruf: Keine Exception übergeben");
  EXPECT_EQ(env_.boxes()[0].caption, "Ort");
  const EWin32File file_error(u"ReadFile", u"X.DAT", 33);
  // A Win32 file error is no class match and gives the general result, but its Win32 number, 33,
  // is logged.
  EXPECT_EQ(vorx::MapExceptionToResult(vorx::Log(), &file_error, "P", -105, -2, vorx::ExceptionClass::kInvalidHandle),
            -105);
  EXPECT_TRUE(env_.Logged("win32", "33"));
  const EVornixs long_error(std::u16string(2000, u'x'));
  // The text of a 2000-character message is cut down to kMaxExceptionText.
  EXPECT_LE(vorx::ExceptionText(&long_error).size(), vorx::kMaxExceptionText);
}

// ---- switches, texts and sizes ----

TEST_F(FrameTest, TheSilentSwitchKeepsBoxesAwayAndReportsItsPreviousSetting) {
  // The unsupported export answers -1 and, while not silent, shows a box captioned with its own
  // name.
  EXPECT_EQ(IdxSetFileNo(kTask, 1, 2), -1);
  ASSERT_EQ(env_.boxes().size(), 1u);
  EXPECT_EQ(env_.boxes()[0].text, "SetFileNo wird nicht mehr unterstützt !");
  EXPECT_EQ(env_.boxes()[0].caption, "IdxSetFileNo");
  // The switch returns the previous setting, here 0 because it was off.
  EXPECT_EQ(IdxVorxSetDoMsgBoxLogSilent(1), 0);
  env_.Clear();
  EXPECT_EQ(IdxSetFileNo(kTask, 1, 2), -1);
  EXPECT_TRUE(env_.boxes().empty());
  EXPECT_TRUE(env_.Logged("fatal", "SetFileNo wird nicht mehr unterst"));
  // Any value other than 0 turns it on, and a previous setting of on is reported as -1: 7 then 0
  // both answer -1, and the second 0 answers 0.
  EXPECT_EQ(IdxVorxSetDoMsgBoxLogSilent(7), -1);
  EXPECT_EQ(IdxVorxSetDoMsgBoxLogSilent(0), -1);
  EXPECT_EQ(IdxVorxSetDoMsgBoxLogSilent(0), 0);
  env_.Clear();
  // The silent switch is off again, so TestDublNo's message shows up as a box.
  TestDublNo(kTask);
  ASSERT_EQ(env_.boxes().size(), 1u);
  EXPECT_EQ(env_.boxes()[0].caption, "Open (TestDublNo)");
}

TEST_F(FrameTest, TextExportsNeverWriteBeyondTheCallersSize) {
  struct Case {
    int32_t size;
    std::string expected;  // the 10-byte buffer afterwards ('#' untouched)
  } cases[] = {{7, std::string("direkt\0###", 10)},
               {6, std::string("direk\0####", 10)},
               {1, std::string("\0#########", 10)},
               {0, "##########"},
               {-5, "##########"},
               {10, std::string("direkt\0###", 10)}};
  // The six-character version text fits with its NUL from a size of 7 up; a size of 6 keeps five
  // characters and the NUL, 1 keeps only the NUL, and 0 or a negative size leaves every byte
  // alone.
  for (const Case& c : cases) {
    char buffer[10];
    std::memset(buffer, '#', sizeof buffer);
    // The return value is always the full text length of 6, whatever the buffer allows.
    EXPECT_EQ(IdxGetVersionsInfo(buffer, c.size), 6) << c.size;
    EXPECT_EQ(std::string(buffer, sizeof buffer), c.expected) << c.size;
  }
  EXPECT_EQ(IdxGetVersionsInfo(nullptr, 10), 6);
  const AnsiString name = NetworkRecord::Instance().UserName();
  for (int32_t size : {-1, 0, 1, 2, 3, 64}) {
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    IdxGetNetworkName(buffer, size);
    const std::string got(buffer, sizeof buffer);
    if (size <= 0) {
      EXPECT_EQ(got, std::string(80, '#')) << size;
      continue;
    }
    // A name that does not fit in size - 1 bytes keeps size - 2 characters: with size 3 and a
    // longer name, one character and then the NUL at index 1. Bytes from index size onwards stay
    // untouched.
    const size_t kept =
        name.size() > static_cast<size_t>(size - 1) ? static_cast<size_t>(std::max(0, size - 2)) : name.size();
    EXPECT_EQ(got.substr(0, kept), name.substr(0, kept)) << size;
    EXPECT_EQ(got[kept], '\0') << size;
    EXPECT_EQ(got.substr(static_cast<size_t>(size)), std::string(80 - static_cast<size_t>(size), '#')) << size;
  }
  // A null buffer with a positive size must return without a crash.
  IdxGetNetworkName(nullptr, 20);
}

TEST_F(FrameTest, FixedAnswersOfTheVersionAndTheIgnoredExports) {
  const int32_t file = Open("ADR.DAT");
  // Constant answers: the version number, and 0 for the switches that are accepted but ignored.
  EXPECT_EQ(GetDLLVersion(), 65541);
  EXPECT_EQ(IdxGetIsMultiThreadVornixs(), 0);
  EXPECT_EQ(SetShowWrite(1), 0);
  EXPECT_EQ(IdxSetUseCommandQueue(kTask, file, 1), 0);
  EXPECT_EQ(IdxFlushCommandQueue(kTask, file), 0);
  // Burst mode and the exclusive lock are refused with -1, and no call here shows a box.
  EXPECT_EQ(IdxStartBurstMode(kTask, file, 1), -1);
  EXPECT_EQ(IdxGetRecCountInBurstList(kTask, file), 0);
  EXPECT_EQ(IdxLockFileExclusiv(kTask, file), -1);
  EXPECT_EQ(IdxLockFileExclusivExt(kTask, file, 10), -1);
  IdxUnLockFileExclusiv(kTask, file);
  IdxEndBurstMode(kTask, file);
  IdxSetRetries(kTask, 5);
  IdxFlushAllData(kTask);
  IdxReInitThreadData();
  IdxSetCheckCmdQueueErr(1, 2, 3);
  EXPECT_EQ(IdxNetworkIsInstalled(), 0);
  // The second argument turns the installed flag on, which IdxNetworkIsInstalled reports as -1.
  IdxSetNetworkIsInstalled(0, 1, 0);
  EXPECT_EQ(IdxNetworkIsInstalled(), -1);
  IdxSetNetworkIsInstalled(0, 0, 0);
  EXPECT_EQ(IdxGetNetworkId(), 0);
  IdxSetMaxCachePages(kTask, 30);
  // The cache page limit is stored for the task and read back unchanged.
  EXPECT_EQ(IdxGetMaxCachePages(kTask), 30);
  EXPECT_TRUE(env_.boxes().empty());
}

// ---- header values and file numbers ----

TEST_F(FrameTest, ANewFileNumberReachesEveryOpeningOfTheFile) {
  ASSERT_EQ(Register(kOtherTask), idxResOk);
  const int32_t mine = Open("ADR.DAT");
  const int32_t theirs = Open("ADR.DAT", kOtherTask);
  ASSERT_EQ(CreateStandard("ART.DAT"), idxResOk);
  const int32_t other_file = Open("ART.DAT");
  // The standard file is created with file number 7.
  EXPECT_EQ(IdxGetFileNo(kTask, mine), 7);
  EXPECT_EQ(IdxWriteNewFileNo(kTask, mine, 4711), idxResOk);
  EXPECT_EQ(IdxGetFileNoAsLongInt(kTask, mine), 4711);
  // The new number is written to the file, so the other task's opening of ADR.DAT sees 4711 too,
  // while ART.DAT keeps its own 7.
  EXPECT_EQ(IdxGetFileNoAsLongInt(kOtherTask, theirs), 4711);
  EXPECT_EQ(IdxGetFileNo(kTask, other_file), 7) << "another file of the old number keeps it";
  GetIdxDataRec header{};
  EXPECT_EQ(IdxGetHeaderRecord(kOtherTask, theirs, &header), idxResOk);
  // Packed fields are copied out (int32_t{...}): gtest binds its arguments to references.
  EXPECT_EQ(int32_t{header.FileNo}, 4711);
  EXPECT_EQ(int32_t{header.RecLaenge}, kRecLen);
  EXPECT_EQ(header.MaxKeys, 3);
  EXPECT_EQ(header.FileType, 'I');
  EXPECT_EQ(header.KeyData[2].art, kaNumerisch);
  // In memory only.
  EXPECT_EQ(IdxSetFileNoAsLongInt(kTask, other_file, 99), idxResOk);
  EXPECT_EQ(IdxGetFileNo(kTask, other_file), 99);
  GetIdxDataRec cached{};
  EXPECT_EQ(IdxGetCachedHeaderRecord(kTask, other_file, &cached), idxResOk);
  EXPECT_EQ(int32_t{cached.FileNo}, 7);
  EXPECT_EQ(IdxGetFileSize(kTask, mine), 0);
  EXPECT_EQ(IdxGetLastReadFileVersion(kTask, mine), 1);
  // IdxSetFileVers answers -1 but stores the version, which IdxGetFileVers returns;
  // IdxGetLastReadFileVersion keeps the 1 it first read.
  EXPECT_EQ(IdxSetFileVers(kTask, mine, 5), -1);
  EXPECT_EQ(IdxGetLastReadFileVersion(kTask, mine), 1) << "the first answer is kept";
  EXPECT_EQ(IdxGetFileVers(kTask, mine), 5);
  EXPECT_EQ(IdxGetIsLokalOpen(kTask, mine), 1);
  EXPECT_EQ(IdxGetLastReadWasCD(kTask, mine), 0);
}

// ---- boost mode ----

TEST_F(FrameTest, BoostCountsTheRangeAndEndsForEveryFileOfTheTask) {
  const int32_t file = Open("ADR.DAT");
  for (int i = 1; i <= 30; ++i) {
    std::string r = Rec(NumberKey(i, 4));
    ASSERT_EQ(IdxWrite(kTask, file, r.data()), idxResOk);
  }
  std::string start = Rec("0005");
  // With keys 0001 to 0030, the range from 0005 to 0014 holds 10 records, and that count is what
  // IdxBoostStart returns.
  EXPECT_EQ(IdxBoostStart(kTask, file, 1, start.data(), "0014"), 10);
  std::string buffer = Rec("0010");
  EXPECT_EQ(IdxRead(kTask, file, buffer.data()), idxResOk);
  // Ending the boost for the task, with 0 as the file, ends it for all of its files, so the write
  // below is accepted again.
  IdxBoostEnd(kTask, 0);
  std::string more = Rec("0031");
  EXPECT_EQ(IdxWrite(kTask, file, more.data()), idxResOk) << "writes work again after the boost";
  EXPECT_EQ(IdxGetRecCount(kTask, file), 31);
}

// ---- unload ----

TEST_F(FrameTest, TheUnloadFreesTheFilesFirstAndThenEndsTheTasks) {
  const AnsiString lock = Utf8ToAnsi(LockFile());
  // The fixture's task already counts once in VORNIXS.APP, and registering the other task raises
  // it to 2.
  ASSERT_EQ(cSemaphors::Read(lock, "VORNIXS.APP"), 1);
  ASSERT_EQ(Register(kOtherTask), idxResOk);
  EXPECT_EQ(cSemaphors::Read(lock, "VORNIXS.APP"), 2);
  const int32_t file = Open("ADR.DAT", kOtherTask);
  std::string r = Rec("0001");
  ASSERT_EQ(IdxWrite(kOtherTask, file, r.data()), idxResOk);
  ASSERT_EQ(IdxLockRec(kOtherTask, file, r.data()), idxResOk);
  // The unload runs while the other task still holds a record lock, and it must free the files
  // before it ends the tasks.
  EngineLibraryUnload();
  EXPECT_EQ(cHandleList::Existing(), nullptr);
  EXPECT_EQ(cSemaphors::Read(lock, "VORNIXS.APP"), 0) << "both tasks counted off";
  // Both tasks log out of curusers.lok, leaving it empty.
  EXPECT_EQ(qeltest::ReadFileBytes(Path("curusers.lok")), "") << "both users logged out";
  // A second unload finds no tables left and must simply return.
  EngineLibraryUnload();  // again: nothing left to do
}

TEST_F(FrameTest, ALoadAfterAnUnloadStartsFromScratchAndTheUnloadLetsGoOfTheLockTable) {
  const AnsiString lock = Utf8ToAnsi(LockFile());
  for (int cycle = 1; cycle <= 2; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    // The first cycle's unload ends the fixture's task; the second ends the task registered in
    // cycle 1.
    EngineLibraryUnload();  // ends the task of the fixture, then the previous cycle's
    std::string held;
    for (const std::string& line : LockTableHandles()) held += "\n  " + line;
    // Every descriptor or mapping of the lock table must be released by the unload.
    EXPECT_EQ(held, "") << "descriptors or mappings of the lock table left after the unload";
    EXPECT_EQ(cSemaphors::Read(lock, "VORNIXS.APP"), 0);

    EngineLibraryLoad();
    ASSERT_EQ(Register(kTask), idxResOk);
    EXPECT_EQ(cSemaphors::Read(lock, "VORNIXS.APP"), 1);
    const int32_t file = Open("ADR.DAT");
    // A load after an unload starts a new handle table, so the first open gets ident 1 again.
    EXPECT_EQ(file, 1) << "a fresh handle table";
    std::string r = Rec("000" + std::to_string(cycle));
    ASSERT_EQ(IdxWrite(kTask, file, r.data()), idxResOk) << "a transaction under the lock table";
    // Records stay on disk across cycles, so the count equals the cycle number: 0001 from cycle 1,
    // then 0002 as well.
    EXPECT_EQ(IdxGetRecCount(kTask, file), cycle);
    EXPECT_FALSE(LockTableHandles().empty()) << "the write used the lock table";
  }
  EngineLibraryUnload();
  // The final unload releases the lock table, counts the task off and empties the user file.
  EXPECT_TRUE(LockTableHandles().empty());
  EXPECT_EQ(cSemaphors::Read(lock, "VORNIXS.APP"), 0);
  EXPECT_EQ(qeltest::ReadFileBytes(Path("curusers.lok")), "");
}
