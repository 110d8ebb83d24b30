// The proxy's forwarders as a list for the tests, and a driver that calls an
// export with arguments made from its declared types: distinct integers
// (negative at odd places), bytes above 127, and pointers into a block of
// slots that the caller owns.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "include/vornix32.h"
#include "tests/proxy/support/test_engine_record.h"

// The 87 forwarders.
#define QEL_PROXY_FORWARDERS(X)                                                                                     \
  X(IdxClearFilters) X(IdxSetFilter) X(IdxOpen) X(IdxCreate) X(IdxClose) X(IdxRead) X(IdxWrite) X(IdxRewrite)      \
  X(IdxDelete) X(IdxStartGroesser) X(IdxStartGleich) X(IdxStartGroeGleich) X(IdxReadNext) X(IdxReadPrev)          \
  X(IdxLockRec) X(IdxUnlockRec) X(IdxGetRecLength) X(IdxGetFileNo) X(IdxSetFileNo) X(IdxGetFileNoAsLongInt)        \
  X(IdxSetFileNoAsLongInt) X(IdxNetworkIsInstalled) X(IdxGetNetworkName) X(IdxGetNetworkId) X(IdxSetRetries)      \
  X(IdxSetMaxCachePages) X(IdxGetMaxCachePages) X(IdxCloseTemp) X(IdxSetUseCommandQueue)                          \
  X(IdxDangerUnLockFileExclusiv) X(InitIdxForProcess) X(QuitIdxForProcess) X(IdxGetRecCount)                      \
  X(IdxGetRecCountInRange) X(IdxReadNextAbsolute) X(IdxWriteNewFileNo) X(IdxChangeKey)                            \
  X(IdxSetNetworkIsInstalled) X(IdxDangerLockFileExclusiv) X(IdxGetHeaderRecord) X(IdxGetFileSize)                \
  X(IdxGetFileVers) X(IdxSetFileVers) X(ConvertHeader) X(IdxFlushAllData) X(SetShowWrite) X(SetOnlyOneApp)        \
  X(FreeTaskLockFile) X(CreateTaskLockFile) X(ClearOnlyOneApp) X(CreateNewLockFile) X(GetAnzActiveApp)            \
  X(LockDLLBrisko) X(ClearDLLBrisko) X(AddSemaphorVal) X(GetSemaphorVal) X(IdxNewFilter) X(IdxSetOldFilter)       \
  X(IdxExtTableInitFunc) X(IdxLinkedOpen) X(IdxOpenLinkFile) X(IdxGetLastReadWasCD) X(IdxGetIsLokalOpen)          \
  X(IdxCloseTempExt) X(IdxBoostEnd) X(IdxBoostStart) X(IdxGetLastReadFileVersion) X(IdxReCreate) X(IdxReadExt)    \
  X(IdxReadNextExt) X(IdxReadPrevExt) X(IdxGetRecCountInRangeExt) X(IdxWriteExt) X(IdxRewriteExt)                 \
  X(IdxReadNextAbsoluteExt) X(IdxEndBurstMode) X(IdxStartBurstMode) X(IdxVorxSetDoMsgBoxLogSilent)                \
  X(IdxGetCachedHeaderRecord) X(InitIdxForProcessExt) X(IdxReWriteWrite) X(IdxGetIsMultiThreadVornixs)            \
  X(IdxFlushCommandQueue) X(IdxReInitThreadData) X(IdxSetCheckCmdQueueErr) X(IdxGetRecCountInBurstList)           \
  X(TestDublNo)

namespace enginetest {

// Memory the made pointers point into (a header record fits in each slot).
struct Slots {
  alignas(8) unsigned char bytes[10][1024];
  explicit Slots(unsigned char fill) { std::memset(bytes, fill, sizeof bytes); }
};

template <typename T>
T MakeArgument(int ordinal, int index, Slots& slots) {
  if constexpr (std::is_same_v<T, uint8_t>)
    return static_cast<uint8_t>(0xC0 + ordinal % 32 + index);
  else if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(slots.bytes[index]);
  else
    return index % 2 != 0 ? -(ordinal * 100 + index) : ordinal * 100 + index;
}

template <typename T>
int64_t AsRecorded(T value) {
  if constexpr (std::is_pointer_v<T>)
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(value));
  else
    return static_cast<int64_t>(value);
}

struct Outcome {
  bool hasResult = false;
  int32_t result = 0;
  std::vector<int64_t> arguments;  // as a test engine records them
};

// Calls `call` (a function or an entry-point object of the signature of
// `signature`, which only gives the types) with arguments made from the
// declared types.
template <typename F, typename R, typename... P, size_t... I>
Outcome CallWithMadeArguments(const F& call, R (*)(P...), [[maybe_unused]] int ordinal,
                              [[maybe_unused]] Slots& slots, std::index_sequence<I...>) {
  std::tuple<P...> args{MakeArgument<P>(ordinal, static_cast<int>(I), slots)...};
  Outcome outcome;
  outcome.arguments = {AsRecorded(std::get<I>(args))...};
  if constexpr (std::is_void_v<R>) {
    std::apply(call, args);
  } else {
    outcome.hasResult = true;
    outcome.result = std::apply(call, args);
  }
  return outcome;
}

template <typename F, typename R, typename... P>
Outcome CallWithMadeArguments(const F& call, R (*signature)(P...), int ordinal, Slots& slots) {
  return CallWithMadeArguments(call, signature, ordinal, slots, std::index_sequence_for<P...>{});
}

template <typename R, typename... P>
Outcome CallWithMadeArguments(R (*fn)(P...), int ordinal, Slots& slots) {
  return CallWithMadeArguments(fn, fn, ordinal, slots);
}

// The test engine received the call just made: one more call of that
// ordinal than `before`, its last call that one with the same arguments, and
// its answer came back (IdxGetVersionsInfo, 87, answers its text's length).
inline void ExpectCallReached(const QelTestEngineRecord& record, const char* name, int ordinal, int before,
                              const Outcome& outcome) {
  EXPECT_EQ(record.perOrdinal[ordinal], before + 1) << name;
  EXPECT_EQ(record.last.ordinal, ordinal) << name;
  EXPECT_EQ(record.last.argc, static_cast<int32_t>(outcome.arguments.size())) << name;
  for (size_t i = 0; i < outcome.arguments.size() && i < std::size(record.last.args); ++i)
    EXPECT_EQ(record.last.args[i], outcome.arguments[i]) << name << " argument " << i;
  if (outcome.hasResult && ordinal != 87) {
    EXPECT_EQ(outcome.result, TestEngineAnswer(ordinal)) << name;
  }
}

// The outputs a test engine writes were written back into the slots:
// int32_t* arguments and header records.
template <typename R, typename... P, size_t... I>
void ExpectEngineOutputs([[maybe_unused]] const char* name, R (*)(P...), [[maybe_unused]] int ordinal,
                         [[maybe_unused]] const Slots& slots, std::index_sequence<I...>) {
  (
      [&] {
        if constexpr (std::is_same_v<P, int32_t*>) {
          int32_t value;
          std::memcpy(&value, slots.bytes[I], sizeof value);
          EXPECT_EQ(value, TestEngineOutput(ordinal, static_cast<int>(I))) << name << " argument " << I;
        } else if constexpr (std::is_same_v<P, GetIdxDataRec*>) {
          GetIdxDataRec header;
          std::memcpy(&header, slots.bytes[I], sizeof header);
          EXPECT_EQ(int32_t{header.FileNo}, 4242) << name;  // a copy of the packed field
        }
      }(),
      ...);
}

template <typename R, typename... P>
void ExpectEngineOutputs(const char* name, R (*fn)(P...), int ordinal, const Slots& slots) {
  ExpectEngineOutputs(name, fn, ordinal, slots, std::index_sequence_for<P...>{});
}

// Calls an entry point (`call`, typed by `signature`) of a binding in front
// of a test engine with made arguments and checks that the engine received
// the call unchanged, that its answer came back and that its outputs reached
// the caller's memory.
template <typename F, typename R, typename... P>
void ExpectEntryReachesEngine(const QelTestEngineRecord& record, const char* name, const F& call,
                              R (*signature)(P...), int ordinal) {
  const int before = record.perOrdinal[ordinal];
  Slots slots(0);
  const Outcome outcome = CallWithMadeArguments(call, signature, ordinal, slots);
  ExpectCallReached(record, name, ordinal, before, outcome);
  ExpectEngineOutputs(name, signature, ordinal, slots);
}

// Calls an entry point (typed by `signature`) with made arguments where no
// engine answers, and checks its fixed answer: `result`, or none for a
// procedure.
template <typename F, typename R, typename... P>
void ExpectEntryAnswers(const char* name, const F& call, R (*signature)(P...), int ordinal, bool procedure,
                        int32_t result) {
  Slots slots(0x5A);
  const Outcome outcome = CallWithMadeArguments(call, signature, ordinal, slots);
  EXPECT_EQ(outcome.hasResult, !procedure) << name;
  if (outcome.hasResult) {
    EXPECT_EQ(outcome.result, result) << name;
  }
}

}  // namespace enginetest
