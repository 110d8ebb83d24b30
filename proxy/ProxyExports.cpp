// The exports of the proxy VORNIX32: 87 forwarders under the engine's names
// and its own IdxSetExternDLLPathExt.
//
// A forwarder runs the one-time search (proxy/VorxProxy.h) when it has not
// run, then calls the engine's entry point of the same name with its
// arguments unchanged (the three byte arguments stay bytes) and returns the
// engine's result unchanged; without engine or entry point it answers the
// fallback of proxy/ProxyTables.h. Nothing here raises or shows anything.
//
// The engine's IdxLockFileExclusiv, IdxUnLockFileExclusiv, GetDLLVersion,
// IdxShowSameFiles, IdxLockFileExclusivExt and IdxGetVersionsInfo have no
// forwarder.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "include/vornix32.h"
#include "proxy/ProxyTables.h"
#include "proxy/VorxProxy.h"

namespace {

// Because the function is consteval, a name missing from the bind table throws during constant
// evaluation, which fails the build. A misspelled export name therefore never compiles, and it can
// never reach the run-time slot kBindNames.size().
consteval size_t SlotOf(std::string_view name) {
  const size_t slot = vorxproxy::BindSlot(name);
  if (slot == vorxproxy::kBindNames.size()) throw "name is not bound";
  return slot;
}

// Takes the forwarder's result without an engine from its row in the fallback table. An export
// without a row is a compile error.
consteval int32_t FallbackOf(std::string_view name) {
  const vorxproxy::Fallback* fallback = vorxproxy::FindFallback(name);
  if (fallback == nullptr) throw "forwarder without fallback";
  return fallback->result;
}

// Reads the same row's procedure flag. QEL_FORWARD compares this flag at compile time with whether
// the declared export returns void.
consteval bool IsProcedure(std::string_view name) {
  const vorxproxy::Fallback* fallback = vorxproxy::FindFallback(name);
  if (fallback == nullptr) throw "forwarder without fallback";
  return fallback->procedure;
}

// Calls the bound entry point with the declared type of the export, or
// answers the fallback.
template <typename R, typename... P>
R Forward(R (*)(P...), size_t slot, int32_t fallback, std::type_identity_t<P>... args) {
  // This is the engine's entry point for this slot. It is null when there is no engine or the
  // engine lacks that entry point.
  void* entry = vorxproxy::EngineEntry(slot);
  // The entry is called through the export's own declared function type. The engine's entry point
  // must therefore have exactly this signature, because the arguments pass through unconverted.
  if (entry != nullptr) return reinterpret_cast<R (*)(P...)>(entry)(args...);
  // For a void export the fallback value is ignored, and if constexpr keeps the static_cast out of
  // that instantiation, where it could not compile.
  if constexpr (std::is_void_v<R>)
    return;
  else
    return static_cast<R>(fallback);
}

}  // namespace

// Forwards the export `name` with the arguments given. The table row must
// agree with the declaration on whether the export has a result.
#define QEL_FORWARD(name, ...)                                                                   \
  static_assert(IsProcedure(#name) == std::is_void_v<decltype(::name(__VA_ARGS__))>, #name);     \
  return Forward(&::name, SlotOf(#name), FallbackOf(#name) __VA_OPT__(, ) __VA_ARGS__)

extern "C" {

// ---- Process and tasks ----

int32_t InitIdxForProcess(int32_t task, const char* lockFile, int32_t network) {
  // Each forwarder body is one QEL_FORWARD. The macro's decltype of a call to ::name checks at
  // compile time that the argument list fits the declaration in include/vornix32.h, and it also
  // checks the name against both tables.
  QEL_FORWARD(InitIdxForProcess, task, lockFile, network);
}
int32_t InitIdxForProcessExt(int32_t task, const char* lockFile, int32_t network, const char* userName,
                             const char* computerName, const char* programName) {
  // The three text pointers are passed on as they are. The engine receives the caller's own
  // strings, which must stay valid for the duration of the call.
  QEL_FORWARD(InitIdxForProcessExt, task, lockFile, network, userName, computerName, programName);
}
int32_t QuitIdxForProcess(int32_t task) { QEL_FORWARD(QuitIdxForProcess, task); }

// ---- Files ----

int32_t IdxOpen(int32_t task, const char* fileName) { QEL_FORWARD(IdxOpen, task, fileName); }
int32_t IdxLinkedOpen(int32_t task, const char* sharedFileName, const char* localFileName) {
  QEL_FORWARD(IdxLinkedOpen, task, sharedFileName, localFileName);
}
int32_t IdxOpenLinkFile(int32_t task, int32_t file, const char* localFileName) {
  QEL_FORWARD(IdxOpenLinkFile, task, file, localFileName);
}
int32_t IdxCreate(int32_t task, const char* fileName) { QEL_FORWARD(IdxCreate, task, fileName); }
int32_t IdxReCreate(int32_t task, int32_t file) { QEL_FORWARD(IdxReCreate, task, file); }
int32_t IdxClose(int32_t task, int32_t file) { QEL_FORWARD(IdxClose, task, file); }
// This is one of the few entry points without a task argument; the engine gets only the index file
// name.
int32_t ConvertHeader(const char* indexFileName) { QEL_FORWARD(ConvertHeader, indexFileName); }

// ---- Records ----

int32_t IdxRead(int32_t task, int32_t file, void* buffer) { QEL_FORWARD(IdxRead, task, file, buffer); }
int32_t IdxReadExt(int32_t task, int32_t file, void* buffer, int32_t* position) {
  QEL_FORWARD(IdxReadExt, task, file, buffer, position);
}
int32_t IdxWrite(int32_t task, int32_t file, void* buffer) { QEL_FORWARD(IdxWrite, task, file, buffer); }
int32_t IdxWriteExt(int32_t task, int32_t file, void* buffer, int32_t* position) {
  QEL_FORWARD(IdxWriteExt, task, file, buffer, position);
}
int32_t IdxRewrite(int32_t task, int32_t file, void* buffer) { QEL_FORWARD(IdxRewrite, task, file, buffer); }
int32_t IdxRewriteExt(int32_t task, int32_t file, void* buffer, int32_t* position) {
  QEL_FORWARD(IdxRewriteExt, task, file, buffer, position);
}
int32_t IdxReWriteWrite(int32_t task, int32_t file, void* buffer, int32_t* position) {
  QEL_FORWARD(IdxReWriteWrite, task, file, buffer, position);
}
int32_t IdxDelete(int32_t task, int32_t file, void* buffer) { QEL_FORWARD(IdxDelete, task, file, buffer); }
int32_t IdxChangeKey(int32_t task, int32_t file, int32_t keyNo, const void* newKeyValue, void* buffer) {
  QEL_FORWARD(IdxChangeKey, task, file, keyNo, newKeyValue, buffer);
}

// ---- Key positioning and reading ----

int32_t IdxStartGroesser(int32_t task, int32_t file, void* buffer, int32_t keyNo) {
  QEL_FORWARD(IdxStartGroesser, task, file, buffer, keyNo);
}
int32_t IdxStartGleich(int32_t task, int32_t file, void* buffer, int32_t keyNo) {
  QEL_FORWARD(IdxStartGleich, task, file, buffer, keyNo);
}
int32_t IdxStartGroeGleich(int32_t task, int32_t file, void* buffer, int32_t keyNo) {
  QEL_FORWARD(IdxStartGroeGleich, task, file, buffer, keyNo);
}
int32_t IdxReadNext(int32_t task, int32_t file, void* buffer) { QEL_FORWARD(IdxReadNext, task, file, buffer); }
int32_t IdxReadNextExt(int32_t task, int32_t file, void* buffer, int32_t* position) {
  QEL_FORWARD(IdxReadNextExt, task, file, buffer, position);
}
int32_t IdxReadPrev(int32_t task, int32_t file, void* buffer) { QEL_FORWARD(IdxReadPrev, task, file, buffer); }
int32_t IdxReadPrevExt(int32_t task, int32_t file, void* buffer, uint8_t flag, int32_t* position) {
  // The flag stays a uint8_t, since the first parameter of Forward fixes the parameter types to
  // the declaration's.
  QEL_FORWARD(IdxReadPrevExt, task, file, buffer, flag, position);
}
int32_t IdxReadNextAbsolute(int32_t task, int32_t file, int32_t keyNo, int32_t n, void* buffer) {
  QEL_FORWARD(IdxReadNextAbsolute, task, file, keyNo, n, buffer);
}
int32_t IdxReadNextAbsoluteExt(int32_t task, int32_t file, int32_t keyNo, int32_t n, void* buffer,
                               int32_t* position) {
  QEL_FORWARD(IdxReadNextAbsoluteExt, task, file, keyNo, n, buffer, position);
}
int32_t IdxExtTableInitFunc(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* currentKey,
                            const void* endKey, int32_t capacity, int32_t* currentOrdinal, int32_t* topOrdinal) {
  // This is the widest forwarder, with nine arguments. The ordinals come back through the caller's
  // pointers, and only the engine fills them.
  QEL_FORWARD(IdxExtTableInitFunc, task, file, keyNo, startRecord, currentKey, endKey, capacity, currentOrdinal,
              topOrdinal);
}

// ---- Counts and boost mode ----

int32_t IdxGetRecCount(int32_t task, int32_t file) { QEL_FORWARD(IdxGetRecCount, task, file); }
int32_t IdxGetRecCountInRange(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* endKey) {
  QEL_FORWARD(IdxGetRecCountInRange, task, file, keyNo, startRecord, endKey);
}
int32_t IdxGetRecCountInRangeExt(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* endKey,
                                 int32_t position, int32_t* ordinal) {
  QEL_FORWARD(IdxGetRecCountInRangeExt, task, file, keyNo, startRecord, endKey, position, ordinal);
}
int32_t IdxBoostStart(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* endKey) {
  QEL_FORWARD(IdxBoostStart, task, file, keyNo, startRecord, endKey);
}
// This export is void, so without an engine the call does nothing and its table row only needs to
// be marked as a procedure.
void IdxBoostEnd(int32_t task, int32_t unused) { QEL_FORWARD(IdxBoostEnd, task, unused); }

// ---- Filters ----

int32_t IdxSetFilter(int32_t task, int32_t file, int32_t filterNo, const void* startValue, const void* endValue,
                     int32_t offset, int32_t length, uint8_t kind) {
  // The filter kind is one of the byte arguments and is forwarded without widening.
  QEL_FORWARD(IdxSetFilter, task, file, filterNo, startValue, endValue, offset, length, kind);
}
int32_t IdxClearFilters(int32_t task, int32_t file) { QEL_FORWARD(IdxClearFilters, task, file); }
int32_t IdxNewFilter(int32_t task, int32_t file) { QEL_FORWARD(IdxNewFilter, task, file); }
void IdxSetOldFilter(int32_t task, int32_t file, int32_t filterHandle) {
  QEL_FORWARD(IdxSetOldFilter, task, file, filterHandle);
}

// ---- Locks ----

int32_t IdxLockRec(int32_t task, int32_t file, void* buffer) { QEL_FORWARD(IdxLockRec, task, file, buffer); }
int32_t IdxUnlockRec(int32_t task, int32_t file, void* buffer) { QEL_FORWARD(IdxUnlockRec, task, file, buffer); }
int32_t IdxDangerLockFileExclusiv(int32_t task, int32_t file, int32_t forWrite) {
  QEL_FORWARD(IdxDangerLockFileExclusiv, task, file, forWrite);
}
void IdxDangerUnLockFileExclusiv(int32_t task, int32_t file) {
  // Without an engine this void export does nothing, so no file gets unlocked here.
  QEL_FORWARD(IdxDangerUnLockFileExclusiv, task, file);
}
int32_t CreateNewLockFile(int32_t task) { QEL_FORWARD(CreateNewLockFile, task); }

// ---- Header values and file numbers ----

int32_t IdxGetRecLength(int32_t task, int32_t file) { QEL_FORWARD(IdxGetRecLength, task, file); }
int32_t IdxGetFileNo(int32_t task, int32_t file) { QEL_FORWARD(IdxGetFileNo, task, file); }
int32_t IdxGetFileNoAsLongInt(int32_t task, int32_t file) { QEL_FORWARD(IdxGetFileNoAsLongInt, task, file); }
int32_t IdxGetFileVers(int32_t task, int32_t file) { QEL_FORWARD(IdxGetFileVers, task, file); }
int32_t IdxGetLastReadFileVersion(int32_t task, int32_t file) {
  QEL_FORWARD(IdxGetLastReadFileVersion, task, file);
}
int32_t IdxGetFileSize(int32_t task, int32_t file) { QEL_FORWARD(IdxGetFileSize, task, file); }
int32_t IdxGetIsLokalOpen(int32_t task, int32_t file) { QEL_FORWARD(IdxGetIsLokalOpen, task, file); }
int32_t IdxGetLastReadWasCD(int32_t task, int32_t file) { QEL_FORWARD(IdxGetLastReadWasCD, task, file); }
int32_t IdxGetHeaderRecord(int32_t task, int32_t file, GetIdxDataRec* header) {
  QEL_FORWARD(IdxGetHeaderRecord, task, file, header);
}
int32_t IdxGetCachedHeaderRecord(int32_t task, int32_t file, GetIdxDataRec* header) {
  QEL_FORWARD(IdxGetCachedHeaderRecord, task, file, header);
}
int32_t IdxSetFileVers(int32_t task, int32_t file, int32_t version) {
  QEL_FORWARD(IdxSetFileVers, task, file, version);
}
int32_t IdxSetFileNoAsLongInt(int32_t task, int32_t file, int32_t fileNo) {
  QEL_FORWARD(IdxSetFileNoAsLongInt, task, file, fileNo);
}
int32_t IdxWriteNewFileNo(int32_t task, int32_t file, int32_t fileNo) {
  QEL_FORWARD(IdxWriteNewFileNo, task, file, fileNo);
}
int32_t IdxSetFileNo(int32_t task, int32_t file, int32_t fileNo) { QEL_FORWARD(IdxSetFileNo, task, file, fileNo); }

// ---- Network ----

int32_t IdxNetworkIsInstalled(void) { QEL_FORWARD(IdxNetworkIsInstalled); }
// The two unused arguments are still forwarded, because the engine's entry point takes all three.
void IdxSetNetworkIsInstalled(int32_t unused1, int32_t on, int32_t unused2) {
  QEL_FORWARD(IdxSetNetworkIsInstalled, unused1, on, unused2);
}
// Without engine the buffer receives an empty text (when it has room for
// the terminating zero), so a caller never shows what was in it before.
void IdxGetNetworkName(char* buffer, int32_t size) {
  // This forwarder is written out by hand, because QEL_FORWARD would just return for a void export
  // and leave the caller's buffer untouched. The assertion still ties it to a procedure row in the
  // table.
  static_assert(IsProcedure("IdxGetNetworkName"));
  // SlotOf is consteval, so the name is checked at compile time here too, even outside the macro.
  void* entry = vorxproxy::EngineEntry(SlotOf("IdxGetNetworkName"));
  if (entry != nullptr) {
    reinterpret_cast<decltype(&::IdxGetNetworkName)>(entry)(buffer, size);
    return;
  }
  // A null buffer, or a size of 0 or less, is left alone, because it has no room for even the
  // terminating zero.
  if (buffer != nullptr && size >= 1) buffer[0] = '\0';
}
int32_t IdxGetNetworkId(void) { QEL_FORWARD(IdxGetNetworkId); }

// ---- Index cache ----

void IdxSetMaxCachePages(int32_t task, int32_t pages) { QEL_FORWARD(IdxSetMaxCachePages, task, pages); }
// Without an engine this returns the fallback from its table row, not a cache size that was set
// earlier, because nothing here stores IdxSetMaxCachePages' value.
int32_t IdxGetMaxCachePages(int32_t task) { QEL_FORWARD(IdxGetMaxCachePages, task); }
void IdxCloseTemp(int32_t task) { QEL_FORWARD(IdxCloseTemp, task); }
void IdxCloseTempExt(int32_t task, int32_t flag) { QEL_FORWARD(IdxCloseTempExt, task, flag); }

// ---- Semaphores, applications and task lock files ----

int32_t GetSemaphorVal(int32_t task, const char* name) { QEL_FORWARD(GetSemaphorVal, task, name); }
int32_t AddSemaphorVal(int32_t task, const char* name, int32_t delta) {
  QEL_FORWARD(AddSemaphorVal, task, name, delta);
}
int32_t GetAnzActiveApp(int32_t task) { QEL_FORWARD(GetAnzActiveApp, task); }
int32_t SetOnlyOneApp(int32_t task) { QEL_FORWARD(SetOnlyOneApp, task); }
int32_t ClearOnlyOneApp(int32_t task) { QEL_FORWARD(ClearOnlyOneApp, task); }
int32_t LockDLLBrisko(int32_t task) { QEL_FORWARD(LockDLLBrisko, task); }
int32_t ClearDLLBrisko(int32_t task) { QEL_FORWARD(ClearDLLBrisko, task); }
int32_t CreateTaskLockFile(int32_t task, const char* name) { QEL_FORWARD(CreateTaskLockFile, task, name); }
int32_t FreeTaskLockFile(int32_t task, const char* name) { QEL_FORWARD(FreeTaskLockFile, task, name); }

// ---- Switches and diagnostics ----

int32_t IdxVorxSetDoMsgBoxLogSilent(uint8_t flag) { QEL_FORWARD(IdxVorxSetDoMsgBoxLogSilent, flag); }
// This forwarder has no arguments, so the macro's __VA_OPT__ drops the comma after the fallback.
int32_t IdxGetIsMultiThreadVornixs(void) { QEL_FORWARD(IdxGetIsMultiThreadVornixs); }
void TestDublNo(int32_t task) { QEL_FORWARD(TestDublNo, task); }

// ---- Accepted and ignored by the engine ----

void IdxSetRetries(int32_t task, int32_t count) { QEL_FORWARD(IdxSetRetries, task, count); }
void IdxFlushAllData(int32_t task) { QEL_FORWARD(IdxFlushAllData, task); }
// Calls in this group still go to the engine when it is present. Without one, SetShowWrite and the
// other calls with a result answer their table fallbacks.
int32_t SetShowWrite(int32_t value) { QEL_FORWARD(SetShowWrite, value); }
void IdxReInitThreadData(void) { QEL_FORWARD(IdxReInitThreadData); }
int32_t IdxSetUseCommandQueue(int32_t task, int32_t file, int32_t on) {
  QEL_FORWARD(IdxSetUseCommandQueue, task, file, on);
}
int32_t IdxFlushCommandQueue(int32_t task, int32_t file) { QEL_FORWARD(IdxFlushCommandQueue, task, file); }
void IdxSetCheckCmdQueueErr(int32_t value1, int32_t value2, int32_t value3) {
  QEL_FORWARD(IdxSetCheckCmdQueueErr, value1, value2, value3);
}
int32_t IdxStartBurstMode(int32_t task, int32_t file, int32_t mode) {
  QEL_FORWARD(IdxStartBurstMode, task, file, mode);
}
void IdxEndBurstMode(int32_t task, int32_t file) { QEL_FORWARD(IdxEndBurstMode, task, file); }
int32_t IdxGetRecCountInBurstList(int32_t task, int32_t file) { QEL_FORWARD(IdxGetRecCountInBurstList, task, file); }

// ---- The proxy's own ----

uint8_t IdxSetExternDLLPathExt(const char* folder, const char* libraryFileName, uint8_t copy) {
  // Null pointers become empty strings and any non-zero copy byte becomes true before the call. An
  // exception must not cross this C export, so it is caught here.
  try {
    vorxproxy::SetExternDLLPath(folder != nullptr ? folder : "", libraryFileName != nullptr ? libraryFileName : "",
                                copy != 0);
  } catch (...) {
    // Out of memory: the values stay as they were.
  }
  // The byte comes back exactly as given, whether or not the values were stored. Example: passing
  // 2 returns 2, so the result tells nothing about success.
  return copy;
}

}  // extern "C"
