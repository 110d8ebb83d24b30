// The engine's file layer: work errors and their show rules, the open-file
// table with its shared handles, the handle limit per task, and the Windows
// lock and share semantics as the engine sees them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineMessages.h"
#include "engine/io/FileErrors.h"
#include "engine/io/MulDosFile.h"
#include "platform/file.h"
#include "tests/engine/support/engine_env.h"
#include "tests/testsupport/temp_dir.h"

using enginetest::EngineEnv;

namespace {

// Task number for the openings below; the tests use kTask + 1 as a second task, which keeps
// handles and pending errors of its own.
constexpr int32_t kTask = 11;

// Reads up to n bytes from the opening's current position and trims the buffer to the count
// MulBlockRead answers. A negative answer becomes an empty string, so a refused read and a read at
// the end both compare equal to "".
std::string Read(DosFileVar& var, int32_t n) {
  std::string buffer(static_cast<size_t>(n), '\0');
  int32_t got = MulBlockRead(var, n, buffer.data());
  buffer.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return buffer;
}

// Like Read, but at an absolute position through MulReadAt; a test below shows that this leaves
// the opening's own position where it was.
std::string ReadAt(DosFileVar& var, int32_t pos, int32_t n) {
  std::string buffer(static_cast<size_t>(n), '\0');
  int32_t got = MulReadAt(var, pos, n, buffer.data());
  buffer.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return buffer;
}

}  // namespace

TEST(WorkErrors, WindowsErrorsMapToWorkErrors) {
  const std::pair<uint32_t, int32_t> table[] = {{0, 0},  {1, 4},   {2, 5},   {3, 6},  {4, 7},   {5, 8},
                                                {6, 10}, {12, 9},  {33, 16}, {255, 2}, {32, 3}, {112, 3}};
  // Each pair is checked on its own, and the streamed Windows code names the entry that fails.
  for (auto [windows, work] : table) EXPECT_EQ(MapDosError(windows), work) << windows;
}

// Only codes in the two-to-thirty range carry a text after the number. Codes 1 and 33 get the
// number and the function alone, and WorkErrorText(31) is empty.
TEST(WorkErrors, MessagesCarryTheTextOnlyForTwoToThirty) {
  EXPECT_EQ(WorkErrorMessage(5, 3), "Vornixs->Fehler :    5  Datei nicht gefunden !  Func :    3");
  EXPECT_EQ(WorkErrorMessage(1, 5), "Vornixs->Fehler :    1 Func :    5");
  EXPECT_EQ(WorkErrorMessage(33, 56), "Vornixs->Fehler :   33 Func :   56");
  EXPECT_EQ(WorkErrorMessage(28, 48), "Vornixs->Fehler :   28  IndexFile ist zerst\xF6rt ! Func :   48");
  EXPECT_EQ(WorkErrorText(16), "Datei ist gelockt !");
  EXPECT_EQ(WorkErrorText(31), "");
}

// With the show argument off, SetFileError only records the error. The next file operation to
// start, here MulReset, shows it with the name as caption and the function number. It also logs
// the error as fatal and clears it, so PeekWorkError reads 0 afterwards.
TEST(WorkErrors, APendingErrorIsShownWhenTheNextFileOperationStartsWhichStartsClean) {
  EngineEnv env;
  qeltest::WriteFileBytes(env.file("A.DAT"), "abc");
  SetFileError(kTask, "X.IDX", false, kWeNotFound, 43);
  EXPECT_TRUE(env.boxes().empty()) << "show argument off: not shown at once";
  EXPECT_EQ(PeekWorkError(kTask), kWeNotFound);

  DosFileVar var;
  // A.DAT exists, so this reset succeeds; the box comes from the pending error and not from the
  // reset.
  ASSERT_TRUE(MulReset(var, kTask, env.file("A.DAT"), false));
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].text, "Vornixs->Fehler :   21  Record nicht gefunden ! Func :   43");
  EXPECT_EQ(env.boxes()[0].caption, "X.IDX");
  EXPECT_TRUE(env.Logged("fatal", "Record nicht gefunden"));
  EXPECT_EQ(PeekWorkError(kTask), 0);
  MulClose(var);
}

// Three layers decide what is shown. A true show argument shows the error at once. A
// ScopedShowFlag of false mutes it for its scope. SetEngineSilent keeps the error out of boxes but
// still logs it, which is why the box count stays at one.
TEST(WorkErrors, ShowFlagAndSilentSwitchDecideWhatIsShown) {
  EngineEnv env;
  SetFileError(kTask, "F", true, kWeLocked, 28);
  EXPECT_EQ(env.boxes().size(), 1u) << "shown at once";
  // The first take answers the error and clears it, so a second take answers 0.
  EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  EXPECT_EQ(TakeWorkError(kTask), 0);
  {
    ScopedShowFlag quiet(kTask, false);
    SetFileError(kTask, "F", true, kWeLocked, 28);
    EXPECT_EQ(env.boxes().size(), 1u) << "show flag cleared";
    // The error is taken so that it is not left pending for the next part of the test.
    TakeWorkError(kTask);
  }
  SetEngineSilent(true);
  SetFileError(kTask, "F", true, kWeLocked, 28);
  EXPECT_EQ(env.boxes().size(), 1u) << "silent: logged only";
  EXPECT_TRUE(env.Logged("fatal", "Datei ist gelockt"));
  SetEngineSilent(false);
  TakeWorkError(kTask);
}

// SetErrorSilently takes the function first and the error second. GetErrorPair answers them the
// other way round, as {error, function}: (49, kWeDuplicateMainKey) comes back as
// {kWeDuplicateMainKey, 49}.
TEST(WorkErrors, PairsAreSavedAndRestoredWithoutShowing) {
  EngineEnv env;
  SetErrorSilently(kTask, 49, kWeDuplicateMainKey);
  ErrorPair saved = GetErrorPair(kTask);
  SetErrorSilently(kTask, 0, 0);
  // This step overwrites the pair without a box, so only SetErrorPair brings the saved pair back.
  SetFileError(kTask, "", false, 0, 16);  // an undo step
  SetErrorPair(kTask, saved);
  EXPECT_EQ(GetErrorPair(kTask), (ErrorPair{kWeDuplicateMainKey, 49}));
  EXPECT_TRUE(env.boxes().empty());
  TakeWorkError(kTask);
}

// Both openings share one task handle, so the count is 1, yet each keeps its own position. Opening
// a reads 0..2. Opening b seeks to 5 and reads "56". Opening a then goes on at 3 with "34".
TEST(OpenFileTable, TwoOpeningsOfAFileHaveTheirOwnPositionsOverOneHandle) {
  EngineEnv env;
  qeltest::WriteFileBytes(env.file("ADR.DAT"), "0123456789");
  DosFileVar a, b;
  ASSERT_TRUE(MulReset(a, kTask, env.file("ADR.DAT"), false));
  ASSERT_TRUE(MulReset(b, kTask, env.file("ADR.DAT"), false));
  EXPECT_EQ(MulTaskHandleCount(kTask), 1);
  EXPECT_EQ(Read(a, 3), "012");
  EXPECT_EQ(MulSeek(b, SeekMethod::kBegin, 5), 5);
  EXPECT_EQ(Read(b, 2), "56");
  EXPECT_EQ(Read(a, 2), "34");
  // A read of 5 bytes at 8 in a 10-byte file gets only "89".
  EXPECT_EQ(ReadAt(a, 8, 5), "89") << "short read at the end";
  EXPECT_EQ(a.Position(), 5) << "a positioned read leaves the opening's position";
  // Opening b stands at 7 after "56", so a step of -1 from the current position gives 6; a seek of
  // 0 from the end gives the size, 10.
  EXPECT_EQ(MulSeek(b, SeekMethod::kCurrent, -1), 6);
  EXPECT_EQ(MulSeek(b, SeekMethod::kEnd, 0), 10);

  // Closing a keeps the shared handle for b, so the count stays 1. Opening b is at 10 and reads
  // nothing.
  EXPECT_TRUE(MulClose(a));
  EXPECT_EQ(Read(b, 10), "");
  EXPECT_EQ(ReadAt(b, 0, 2), "01") << "the other opening stays usable";
  EXPECT_EQ(MulTaskHandleCount(kTask), 1);
  EXPECT_TRUE(MulClose(b));
  EXPECT_EQ(MulTaskHandleCount(kTask), 0);

  // A second close of the same opening fails with kWeFileNotOpen, and a size query on it answers
  // -1 with the same error.
  EXPECT_FALSE(MulClose(b));
  EXPECT_EQ(TakeWorkError(kTask), kWeFileNotOpen);
  EXPECT_EQ(MulFileSize(b), -1);
  EXPECT_EQ(TakeWorkError(kTask), kWeFileNotOpen);
}

// The last argument of MulReset (true) asks for a single opening. A second opening by the same
// task is then refused with kWeSingleOpen, and the first one stays readable.
TEST(OpenFileTable, SingleOpenRefusesASecondOpeningAndLeavesTheFirst) {
  EngineEnv env;
  qeltest::WriteFileBytes(env.file("S.DAT"), "xyz");
  DosFileVar a, b;
  ASSERT_TRUE(MulReset(a, kTask, env.file("S.DAT"), true));
  EXPECT_FALSE(MulReset(b, kTask, env.file("S.DAT"), false));
  EXPECT_EQ(TakeWorkError(kTask), kWeSingleOpen);
  EXPECT_EQ(ReadAt(a, 0, 3), "xyz");
  EXPECT_FALSE(MulReset(a, kTask, env.file("S.DAT"), false)) << "an opening that is open already";
  EXPECT_EQ(TakeWorkError(kTask), kWeAlreadyOpen);
  // Another task has its own handle.
  DosFileVar other;
  // The other task gets its own handle, so its single opening is not refused.
  EXPECT_TRUE(MulReset(other, kTask + 1, env.file("S.DAT"), true));
  MulClose(other);
  MulClose(a);
}

// MulRewrite creates the file. A second rewrite by the same task is refused while the file is
// open. Truncating to 2 leaves the position at 2, so the one-byte write gives "abZ".
TEST(OpenFileTable, RewriteCreatesEmptiesAndRefusesAFileTheTaskHasOpen) {
  EngineEnv env;
  DosFileVar a, b;
  ASSERT_TRUE(MulRewrite(a, kTask, env.file("N.DAT")));
  EXPECT_EQ(MulWriteAt(a, 0, 4, "abcd"), 4);
  EXPECT_EQ(MulFileSize(a), 4);
  EXPECT_FALSE(MulRewrite(b, kTask, env.file("N.DAT")));
  EXPECT_EQ(TakeWorkError(kTask), kWeAlreadyOpen);
  EXPECT_TRUE(MulTruncate(a, 2));
  EXPECT_EQ(a.Position(), 2);
  EXPECT_EQ(MulBlockWrite(a, 1, "Z"), 1);
  MulClose(a);
  EXPECT_EQ(qeltest::ReadFileBytes(env.file("N.DAT")), "abZ");
}

TEST(OpenFileTable, CreateWhileAnotherTaskHasTheFileOpenFailsAndKeepsTheContent) {
  EngineEnv env;
  qeltest::WriteFileBytes(env.file("K.DAT"), "keep me");
  DosFileVar holder, creator;
  ASSERT_TRUE(MulReset(holder, kTask, env.file("K.DAT"), false));
  // The other task's create fails with the generic work error, and the content shows that nothing
  // was emptied.
  EXPECT_FALSE(MulRewrite(creator, kTask + 1, env.file("K.DAT")));
  EXPECT_EQ(TakeWorkError(kTask + 1), kWeUnknownDosError);
  EXPECT_EQ(qeltest::ReadFileBytes(env.file("K.DAT")), "keep me");
  MulClose(holder);
}

TEST(OpenFileTable, AFileAnotherHandleHoldsForAMomentIsNotOpenedReadOnlyInstead) {
  // A handle that reads and lets nobody write: opening for writing is
  // refused. Opening for reading instead would succeed, but that handle
  // could not write and would itself keep every other program from writing.
  EngineEnv env;
  qeltest::WriteFileBytes(env.file("H.DAT"), "held");
  // This handle may only read and shares only reading, so an opening that needs write access is
  // refused.
  platform::FileHandle reader = platform::CreateFile(env.file("H.DAT"), platform::kGenericRead,
                                                     platform::kFileShareRead, platform::kOpenExisting, 0);
  ASSERT_NE(reader, platform::kInvalidFileHandle);
  DosFileVar var;
  EXPECT_FALSE(MulReset(var, kTask, env.file("H.DAT"), false));
  EXPECT_EQ(TakeWorkError(kTask), kWeUnknownDosError) << "the sharing violation, as it is";
  platform::CloseHandle(reader);
  // Once the foreign handle is closed, the same reset succeeds and the write reaches the file.
  ASSERT_TRUE(MulReset(var, kTask, env.file("H.DAT"), false));
  EXPECT_EQ(MulWriteAt(var, 0, 4, "HELD"), 4);
  MulClose(var);
  EXPECT_EQ(qeltest::ReadFileBytes(env.file("H.DAT")), "HELD");
}

TEST(OpenFileTable, MissingFilesAndOverlongPathsAreWorkErrors) {
  EngineEnv env;
  DosFileVar var;
  EXPECT_FALSE(MulReset(var, kTask, env.file("NONE.DAT"), false));
  EXPECT_EQ(TakeWorkError(kTask), kWeFileNotFound);
  std::string deep = env.dir().path();
  while (deep.size() <= 300) deep += "/abcdefghij";
  EXPECT_FALSE(MulRewrite(var, kTask, deep + "/X.DAT"));
  EXPECT_EQ(TakeWorkError(kTask), kWePathNotFound) << "a full path is refused, never cut";
}

TEST(OpenFileTable, AReadInsideAnotherTasksExclusiveLockFailsWithSixteen) {
  EngineEnv env;
  qeltest::WriteFileBytes(env.file("L.DAT"), std::string(100, 'x'));
  DosFileVar a, b;
  ASSERT_TRUE(MulReset(a, kTask, env.file("L.DAT"), false));
  ASSERT_TRUE(MulReset(b, kTask + 1, env.file("L.DAT"), false));
  ASSERT_TRUE(MulLock(a, 10, 20, true));
  EXPECT_EQ(MulLockCount(a), 1);
  EXPECT_EQ(ReadAt(b, 15, 1), "");
  EXPECT_EQ(TakeWorkError(kTask + 1), kWeLocked);
  EXPECT_EQ(ReadAt(b, 0, 10), std::string(10, 'x'));
  EXPECT_EQ(MulWriteAt(b, 29, 1, "y"), 0);
  EXPECT_EQ(TakeWorkError(kTask + 1), kWeLocked);
  EXPECT_FALSE(MulLock(b, 0, 11, false)) << "overlaps the exclusive range";
  EXPECT_EQ(TakeWorkError(kTask + 1), kWeLocked);
  // The unlock of (10, 5) fails; its error belongs to kTask and is taken there.
  EXPECT_FALSE(MulUnlock(a, 10, 5)) << "an unlock names the exact range";
  TakeWorkError(kTask);
  EXPECT_TRUE(MulUnlock(a, 10, 20));
  EXPECT_EQ(ReadAt(b, 15, 1), "x");
  MulClose(a);
  MulClose(b);
}

// While an unchecked hold is on, b reads inside a's exclusive lock. The holds of b and b2 are
// counted on their shared handle, so the lock is felt again only after both are given back.
TEST(OpenFileTable, UncheckedHoldsSkipTheProbeForOthersLocksAndOutliveAReopen) {
  EngineEnv env;
  qeltest::WriteFileBytes(env.file("L.DAT"), std::string(100, 'x'));
  DosFileVar a, b, b2;
  ASSERT_TRUE(MulReset(a, kTask, env.file("L.DAT"), false));
  ASSERT_TRUE(MulReset(b, kTask + 1, env.file("L.DAT"), false));
  ASSERT_TRUE(MulReset(b2, kTask + 1, env.file("L.DAT"), false)) << "a second opening shares the handle";
  ASSERT_TRUE(MulLock(a, 10, 20, true));

  // Two holds of two openings on one handle: the probe is back only when both are given back.
  MulHoldUnchecked(b, true);
  MulHoldUnchecked(b2, true);
  EXPECT_EQ(ReadAt(b, 15, 1), "x");
  MulHoldUnchecked(b2, false);
  EXPECT_EQ(ReadAt(b, 15, 1), "x") << "one hold is still in force";
  EXPECT_EQ(TakeWorkError(kTask + 1), 0);
  MulHoldUnchecked(b, false);
  EXPECT_EQ(ReadAt(b, 15, 1), "");
  EXPECT_EQ(TakeWorkError(kTask + 1), kWeLocked);

  // The hold belongs to the engine's file, so a handle closed for room and reopened keeps it.
  MulHoldUnchecked(b, true);
  std::vector<std::unique_ptr<DosFileVar>> others;
  // These kMaxHandlesPerTask new openings of kTask + 1 go past the limit together with the handle
  // of b and b2. The test expects that handle to be the one closed for room.
  for (int i = 0; i < kMaxHandlesPerTask; ++i) {
    std::string name = env.file("F" + std::to_string(i) + ".DAT");
    qeltest::WriteFileBytes(name, "f");
    others.push_back(std::make_unique<DosFileVar>());
    ASSERT_TRUE(MulReset(*others.back(), kTask + 1, name, false)) << i;
  }
  EXPECT_FALSE(MulHandleIsOpen(b)) << "closed to make room";
  EXPECT_EQ(ReadAt(b, 15, 1), "x") << "reopened without the probe";
  EXPECT_EQ(TakeWorkError(kTask + 1), 0);
  MulHoldUnchecked(b, false);
  for (auto& v : others) MulClose(*v);
  MulClose(a);
  MulClose(b);
  MulClose(b2);
}

// The vector has kMaxHandlesPerTask + 1 entries; vars[100] is the last one, the opening past the
// limit.
TEST(OpenFileTable, AtOneHundredHandlesTheOldestIdleOneIsClosedAndReopenedOnUse) {
  EngineEnv env;
  std::vector<std::unique_ptr<DosFileVar>> vars;
  for (int i = 0; i <= kMaxHandlesPerTask; ++i) {
    std::string name = env.file("F" + std::to_string(i) + ".DAT");
    qeltest::WriteFileBytes(name, "file" + std::to_string(i) + "-content");
    vars.push_back(std::make_unique<DosFileVar>());
  }
  for (int i = 0; i < kMaxHandlesPerTask; ++i)
    ASSERT_TRUE(MulReset(*vars[i], kTask, env.file("F" + std::to_string(i) + ".DAT"), false)) << i;
  EXPECT_EQ(MulTaskHandleCount(kTask), kMaxHandlesPerTask);

  // File 0 holds a region lock: it is never closed. File 1 was read up to 5.
  ASSERT_TRUE(MulLock(*vars[0], 0, 1, true));
  EXPECT_EQ(Read(*vars[1], 5), "file1");

  // Opening one more file at the limit closes the oldest idle handle, file 1, so the count stays
  // at the limit.
  ASSERT_TRUE(MulReset(*vars[100], kTask, env.file("F100.DAT"), false));
  EXPECT_EQ(MulTaskHandleCount(kTask), kMaxHandlesPerTask);
  EXPECT_TRUE(MulHandleIsOpen(*vars[0]));
  EXPECT_FALSE(MulHandleIsOpen(*vars[1])) << "the oldest idle handle was closed";
  EXPECT_TRUE(MulHandleIsOpen(*vars[2]));

  // Using file 1 reopens its handle at position 5, which gives characters 5..7 of "file1-content".
  // File 2, the next idle handle, is closed to make room.
  EXPECT_EQ(Read(*vars[1], 3), "-co") << "reopened at the opening's position";
  EXPECT_TRUE(MulHandleIsOpen(*vars[1]));
  EXPECT_EQ(MulTaskHandleCount(kTask), kMaxHandlesPerTask);
  EXPECT_FALSE(MulHandleIsOpen(*vars[2])) << "the next idle one made room";
  EXPECT_TRUE(MulHandleIsOpen(*vars[0]));

  // Openings whose handle was closed for room also close cleanly, and the count goes back to 0.
  for (auto& v : vars) MulClose(*v);
  EXPECT_EQ(MulTaskHandleCount(kTask), 0);
}

// The opening goes out of scope without MulClose; a new single opening is still accepted.
TEST(OpenFileTable, AnOpeningDestroyedWhileOpenIsClosed) {
  EngineEnv env;
  qeltest::WriteFileBytes(env.file("D.DAT"), "d");
  {
    DosFileVar var;
    ASSERT_TRUE(MulReset(var, kTask, env.file("D.DAT"), true));
  }
  DosFileVar again;
  EXPECT_TRUE(MulReset(again, kTask, env.file("D.DAT"), true)) << "the single-open entry went with the opening";
  MulClose(again);
}
