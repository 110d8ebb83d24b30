// A stand-in engine for the proxy and binding tests: every export of
// include/vornix32.h, each recording its arguments and answering a value
// of its own (tests/proxy/support/test_engine_record.h). Built complete;
// with QEL_TEST_ENGINE_WITHOUT_REWRITEWRITE without IdxReWriteWrite; with
// QEL_TEST_ENGINE_WITH_EXTENSIONS also with two names that only the
// run-time binding knows; with QEL_TEST_ENGINE_REENTRANT calling one of its
// exports while it is being loaded.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>

#include "include/vornix32.h"
#include "platform/path.h"
#include "tests/proxy/support/test_engine_record.h"

namespace {

// The single record this engine shares with the tests through QelTestEngineGetRecord. It has
// static storage, so it starts zeroed and every counter begins at 0 in each process that loads the
// engine.
QelTestEngineRecord g_record;

// Turns an argument into the int64_t kept in the record: pointers by address, integers and bytes
// by value. This matches AsRecorded in the forwarders helper, so the two can be compared element
// by element.
template <typename T>
int64_t AsValue(T value) {
  if constexpr (std::is_pointer_v<T>)
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(value));
  else
    return static_cast<int64_t>(value);
}

// Appends one line per call to the file named by QEL_TEST_ENGINE_LOG. A missing or empty variable
// turns logging off, so the file is never opened.
void Log(const char* name) {
  const char* log = std::getenv("QEL_TEST_ENGINE_LOG");
  if (log == nullptr || *log == '\0') return;
  std::ofstream out(log, std::ios::app);
  // The address handed over lies inside this engine's own image, so the line can name the engine
  // file that took the call even when several engines are installed.
  out << platform::ModuleFilePath(reinterpret_cast<const void*>(&g_record)) << ' ' << name << '\n';
}

// Stores one call as g_record.last, writes the outputs of int32_t* arguments, then counts the call
// and logs it.
template <typename... A>
void Record(const char* name, int32_t ordinal, A... args) {
  QelTestEngineCall& call = g_record.last;
  // Clearing first keeps the args and texts of an earlier, longer call from surviving into a
  // shorter one. It also zero-terminates any text that strncpy cuts.
  call = QelTestEngineCall{};
  call.ordinal = ordinal;
  // args has 9 slots, which IdxExtTableInitFunc, the export here with the most parameters (9),
  // fills exactly.
  call.argc = static_cast<int32_t>(sizeof...(A));
  // The fold over the comma operator runs left to right, so index is each argument's position for
  // both its args slot and TestEngineOutput. For IdxReadPrevExt, position is at index 4 and
  // receives 7000 + 75*10 + 4 = 7754.
  int index = 0;
  int texts = 0;
  ((call.args[index] = AsValue(args),
    [&] {
      if constexpr (std::is_same_v<A, int32_t*>) {
        // Null output pointers are skipped, so such a call is only recorded.
        if (args != nullptr) *args = TestEngineOutput(ordinal, index);
      } else if constexpr (std::is_same_v<A, const char*>) {
        // Only the first two texts are copied, at most 63 bytes each. Later texts still advance
        // the counter but are dropped.
        if (args != nullptr && texts < 2) std::strncpy(call.texts[texts], args, sizeof call.texts[texts] - 1);
        ++texts;
      }
    }(),
    ++index),
   ...);
  // perOrdinal has 128 entries, and every ordinal used here (1 to 111, and 120 written at load)
  // fits.
  ++g_record.perOrdinal[ordinal];
  ++g_record.calls;
  Log(name);
}

// Records the call and answers TestEngineAnswer(ordinal). For ordinal 3 (IdxOpen) that is -1003;
// for ordinal 4 (IdxCreate) it is 1004.
template <typename... A>
int32_t Answer(const char* name, int32_t ordinal, A... args) {
  Record(name, ordinal, args...);
  return TestEngineAnswer(ordinal);
}

// Copies only when the text fits with its terminating zero. "netname" has 7 characters, so size
// must be at least 8; otherwise the buffer stays untouched.
void CopyText(char* buffer, int32_t size, const char* text) {
  if (buffer != nullptr && size > static_cast<int32_t>(std::strlen(text))) std::strcpy(buffer, text);
}

}  // namespace

// Both macros turn the export's name into text for the log. __VA_OPT__ drops the comma for exports
// without arguments, such as IdxNetworkIsInstalled.
#define ANSWER(ordinal, name, ...) return Answer(#name, ordinal __VA_OPT__(, ) __VA_ARGS__)
#define RECORD(ordinal, name, ...) Record(#name, ordinal __VA_OPT__(, ) __VA_ARGS__)

extern "C" {

// Each call answers the same address, so a test holding the pointer sees the counters change as
// later calls arrive.
QEL_EXPORT QelTestEngineRecord* QelTestEngineGetRecord() { return &g_record; }

// The first number in each ANSWER or RECORD is the export's ordinal. It is the index into
// perOrdinal and the input of TestEngineAnswer and TestEngineOutput.
int32_t IdxClearFilters(int32_t task, int32_t file) { ANSWER(1, IdxClearFilters, task, file); }
int32_t IdxSetFilter(int32_t task, int32_t file, int32_t filterNo, const void* startValue, const void* endValue,
                     int32_t offset, int32_t length, uint8_t kind) {
  ANSWER(2, IdxSetFilter, task, file, filterNo, startValue, endValue, offset, length, kind);
}
int32_t IdxOpen(int32_t task, const char* fileName) { ANSWER(3, IdxOpen, task, fileName); }
int32_t IdxCreate(int32_t task, const char* fileName) { ANSWER(4, IdxCreate, task, fileName); }
int32_t IdxClose(int32_t task, int32_t file) { ANSWER(5, IdxClose, task, file); }
int32_t IdxRead(int32_t task, int32_t file, void* buffer) { ANSWER(6, IdxRead, task, file, buffer); }
int32_t IdxWrite(int32_t task, int32_t file, void* buffer) { ANSWER(7, IdxWrite, task, file, buffer); }
int32_t IdxRewrite(int32_t task, int32_t file, void* buffer) { ANSWER(8, IdxRewrite, task, file, buffer); }
int32_t IdxDelete(int32_t task, int32_t file, void* buffer) { ANSWER(9, IdxDelete, task, file, buffer); }
int32_t IdxStartGroesser(int32_t task, int32_t file, void* buffer, int32_t keyNo) {
  ANSWER(10, IdxStartGroesser, task, file, buffer, keyNo);
}
int32_t IdxStartGleich(int32_t task, int32_t file, void* buffer, int32_t keyNo) {
  ANSWER(11, IdxStartGleich, task, file, buffer, keyNo);
}
int32_t IdxStartGroeGleich(int32_t task, int32_t file, void* buffer, int32_t keyNo) {
  ANSWER(12, IdxStartGroeGleich, task, file, buffer, keyNo);
}
int32_t IdxReadNext(int32_t task, int32_t file, void* buffer) { ANSWER(13, IdxReadNext, task, file, buffer); }
int32_t IdxReadPrev(int32_t task, int32_t file, void* buffer) { ANSWER(14, IdxReadPrev, task, file, buffer); }
int32_t IdxLockRec(int32_t task, int32_t file, void* buffer) { ANSWER(15, IdxLockRec, task, file, buffer); }
int32_t IdxUnlockRec(int32_t task, int32_t file, void* buffer) { ANSWER(16, IdxUnlockRec, task, file, buffer); }
int32_t IdxGetRecLength(int32_t task, int32_t file) { ANSWER(17, IdxGetRecLength, task, file); }
int32_t IdxGetFileNo(int32_t task, int32_t file) { ANSWER(18, IdxGetFileNo, task, file); }
int32_t IdxSetFileNo(int32_t task, int32_t file, int32_t fileNo) { ANSWER(19, IdxSetFileNo, task, file, fileNo); }
int32_t IdxGetFileNoAsLongInt(int32_t task, int32_t file) { ANSWER(20, IdxGetFileNoAsLongInt, task, file); }
int32_t IdxSetFileNoAsLongInt(int32_t task, int32_t file, int32_t fileNo) {
  ANSWER(21, IdxSetFileNoAsLongInt, task, file, fileNo);
}
int32_t IdxNetworkIsInstalled(void) { ANSWER(22, IdxNetworkIsInstalled); }
// A procedure: it records the call, then copies "netname" into a buffer of at least 8 bytes.
void IdxGetNetworkName(char* buffer, int32_t size) {
  RECORD(23, IdxGetNetworkName, buffer, size);
  CopyText(buffer, size, "netname");
}
int32_t IdxGetNetworkId(void) { ANSWER(24, IdxGetNetworkId); }
void IdxSetRetries(int32_t task, int32_t count) { RECORD(25, IdxSetRetries, task, count); }
void IdxSetMaxCachePages(int32_t task, int32_t pages) { RECORD(26, IdxSetMaxCachePages, task, pages); }
int32_t IdxGetMaxCachePages(int32_t task) { ANSWER(27, IdxGetMaxCachePages, task); }
void IdxCloseTemp(int32_t task) { RECORD(28, IdxCloseTemp, task); }
int32_t IdxSetUseCommandQueue(int32_t task, int32_t file, int32_t on) {
  ANSWER(29, IdxSetUseCommandQueue, task, file, on);
}
void IdxDangerUnLockFileExclusiv(int32_t task, int32_t file) { RECORD(30, IdxDangerUnLockFileExclusiv, task, file); }
int32_t InitIdxForProcess(int32_t task, const char* lockFile, int32_t network) {
  ANSWER(31, InitIdxForProcess, task, lockFile, network);
}
int32_t QuitIdxForProcess(int32_t task) { ANSWER(32, QuitIdxForProcess, task); }
int32_t IdxGetRecCount(int32_t task, int32_t file) { ANSWER(33, IdxGetRecCount, task, file); }
int32_t IdxGetRecCountInRange(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* endKey) {
  ANSWER(34, IdxGetRecCountInRange, task, file, keyNo, startRecord, endKey);
}
int32_t IdxReadNextAbsolute(int32_t task, int32_t file, int32_t keyNo, int32_t n, void* buffer) {
  ANSWER(35, IdxReadNextAbsolute, task, file, keyNo, n, buffer);
}
int32_t IdxLockFileExclusiv(int32_t task, int32_t file) { ANSWER(36, IdxLockFileExclusiv, task, file); }
void IdxUnLockFileExclusiv(int32_t task, int32_t file) { RECORD(37, IdxUnLockFileExclusiv, task, file); }
int32_t IdxWriteNewFileNo(int32_t task, int32_t file, int32_t fileNo) {
  ANSWER(38, IdxWriteNewFileNo, task, file, fileNo);
}
int32_t IdxChangeKey(int32_t task, int32_t file, int32_t keyNo, const void* newKeyValue, void* buffer) {
  ANSWER(39, IdxChangeKey, task, file, keyNo, newKeyValue, buffer);
}
void IdxSetNetworkIsInstalled(int32_t unused1, int32_t on, int32_t unused2) {
  RECORD(40, IdxSetNetworkIsInstalled, unused1, on, unused2);
}
int32_t IdxDangerLockFileExclusiv(int32_t task, int32_t file, int32_t forWrite) {
  ANSWER(41, IdxDangerLockFileExclusiv, task, file, forWrite);
}
int32_t IdxGetHeaderRecord(int32_t task, int32_t file, GetIdxDataRec* header) {
  // FileNo is written before the call is recorded. The tests read 4242 back from the caller's slot
  // to see that the header pointer was passed through.
  if (header != nullptr) header->FileNo = 4242;
  ANSWER(42, IdxGetHeaderRecord, task, file, header);
}
int32_t IdxGetFileSize(int32_t task, int32_t file) { ANSWER(43, IdxGetFileSize, task, file); }
// Ordinals 44 and 67 are exports that appear in neither the bind order nor the fallback lists of
// the proxy tables test.
int32_t GetDLLVersion(void) { ANSWER(44, GetDLLVersion); }
int32_t IdxGetFileVers(int32_t task, int32_t file) { ANSWER(45, IdxGetFileVers, task, file); }
int32_t IdxSetFileVers(int32_t task, int32_t file, int32_t version) {
  ANSWER(46, IdxSetFileVers, task, file, version);
}
int32_t ConvertHeader(const char* indexFileName) { ANSWER(47, ConvertHeader, indexFileName); }
void IdxFlushAllData(int32_t task) { RECORD(48, IdxFlushAllData, task); }
int32_t SetShowWrite(int32_t value) { ANSWER(49, SetShowWrite, value); }
int32_t SetOnlyOneApp(int32_t task) { ANSWER(50, SetOnlyOneApp, task); }
int32_t FreeTaskLockFile(int32_t task, const char* name) { ANSWER(51, FreeTaskLockFile, task, name); }
int32_t CreateTaskLockFile(int32_t task, const char* name) { ANSWER(52, CreateTaskLockFile, task, name); }
int32_t ClearOnlyOneApp(int32_t task) { ANSWER(53, ClearOnlyOneApp, task); }
int32_t CreateNewLockFile(int32_t task) { ANSWER(54, CreateNewLockFile, task); }
int32_t GetAnzActiveApp(int32_t task) { ANSWER(55, GetAnzActiveApp, task); }
int32_t LockDLLBrisko(int32_t task) { ANSWER(56, LockDLLBrisko, task); }
int32_t ClearDLLBrisko(int32_t task) { ANSWER(57, ClearDLLBrisko, task); }
int32_t AddSemaphorVal(int32_t task, const char* name, int32_t delta) {
  ANSWER(58, AddSemaphorVal, task, name, delta);
}
int32_t GetSemaphorVal(int32_t task, const char* name) { ANSWER(59, GetSemaphorVal, task, name); }
int32_t IdxNewFilter(int32_t task, int32_t file) { ANSWER(60, IdxNewFilter, task, file); }
void IdxSetOldFilter(int32_t task, int32_t file, int32_t filterHandle) {
  RECORD(61, IdxSetOldFilter, task, file, filterHandle);
}
int32_t IdxExtTableInitFunc(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* currentKey,
                            const void* endKey, int32_t capacity, int32_t* currentOrdinal, int32_t* topOrdinal) {
  ANSWER(62, IdxExtTableInitFunc, task, file, keyNo, startRecord, currentKey, endKey, capacity, currentOrdinal,
         topOrdinal);
}
int32_t IdxLinkedOpen(int32_t task, const char* sharedFileName, const char* localFileName) {
  ANSWER(63, IdxLinkedOpen, task, sharedFileName, localFileName);
}
int32_t IdxOpenLinkFile(int32_t task, int32_t file, const char* localFileName) {
  ANSWER(64, IdxOpenLinkFile, task, file, localFileName);
}
int32_t IdxGetLastReadWasCD(int32_t task, int32_t file) { ANSWER(65, IdxGetLastReadWasCD, task, file); }
int32_t IdxGetIsLokalOpen(int32_t task, int32_t file) { ANSWER(66, IdxGetIsLokalOpen, task, file); }
void IdxShowSameFiles(int32_t task, int32_t file) { RECORD(67, IdxShowSameFiles, task, file); }
void IdxCloseTempExt(int32_t task, int32_t flag) { RECORD(68, IdxCloseTempExt, task, flag); }
void IdxBoostEnd(int32_t task, int32_t unused) { RECORD(69, IdxBoostEnd, task, unused); }
int32_t IdxBoostStart(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* endKey) {
  ANSWER(70, IdxBoostStart, task, file, keyNo, startRecord, endKey);
}
int32_t IdxGetLastReadFileVersion(int32_t task, int32_t file) { ANSWER(71, IdxGetLastReadFileVersion, task, file); }
int32_t IdxReCreate(int32_t task, int32_t file) { ANSWER(72, IdxReCreate, task, file); }
int32_t IdxReadExt(int32_t task, int32_t file, void* buffer, int32_t* position) {
  ANSWER(73, IdxReadExt, task, file, buffer, position);
}
int32_t IdxReadNextExt(int32_t task, int32_t file, void* buffer, int32_t* position) {
  ANSWER(74, IdxReadNextExt, task, file, buffer, position);
}
int32_t IdxReadPrevExt(int32_t task, int32_t file, void* buffer, uint8_t flag, int32_t* position) {
  ANSWER(75, IdxReadPrevExt, task, file, buffer, flag, position);
}
int32_t IdxGetRecCountInRangeExt(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* endKey,
                                 int32_t position, int32_t* ordinal) {
  ANSWER(76, IdxGetRecCountInRangeExt, task, file, keyNo, startRecord, endKey, position, ordinal);
}
int32_t IdxWriteExt(int32_t task, int32_t file, void* buffer, int32_t* position) {
  ANSWER(77, IdxWriteExt, task, file, buffer, position);
}
int32_t IdxRewriteExt(int32_t task, int32_t file, void* buffer, int32_t* position) {
  ANSWER(78, IdxRewriteExt, task, file, buffer, position);
}
int32_t IdxReadNextAbsoluteExt(int32_t task, int32_t file, int32_t keyNo, int32_t n, void* buffer,
                               int32_t* position) {
  ANSWER(79, IdxReadNextAbsoluteExt, task, file, keyNo, n, buffer, position);
}
int32_t IdxLockFileExclusivExt(int32_t task, int32_t file, int32_t wait) {
  ANSWER(80, IdxLockFileExclusivExt, task, file, wait);
}
void IdxEndBurstMode(int32_t task, int32_t file) { RECORD(81, IdxEndBurstMode, task, file); }
int32_t IdxStartBurstMode(int32_t task, int32_t file, int32_t mode) { ANSWER(82, IdxStartBurstMode, task, file, mode); }
int32_t IdxVorxSetDoMsgBoxLogSilent(uint8_t flag) { ANSWER(83, IdxVorxSetDoMsgBoxLogSilent, flag); }
int32_t IdxGetCachedHeaderRecord(int32_t task, int32_t file, GetIdxDataRec* header) {
  if (header != nullptr) header->FileNo = 4242;
  ANSWER(84, IdxGetCachedHeaderRecord, task, file, header);
}
int32_t InitIdxForProcessExt(int32_t task, const char* lockFile, int32_t network, const char* userName,
                             const char* computerName, const char* programName) {
  ANSWER(85, InitIdxForProcessExt, task, lockFile, network, userName, computerName, programName);
}
#ifndef QEL_TEST_ENGINE_WITHOUT_REWRITEWRITE
// Left out when QEL_TEST_ENGINE_WITHOUT_REWRITEWRITE is defined. That gives the partial engine,
// whose perOrdinal[86] can never grow.
int32_t IdxReWriteWrite(int32_t task, int32_t file, void* buffer, int32_t* position) {
  ANSWER(86, IdxReWriteWrite, task, file, buffer, position);
}
#endif

#ifdef QEL_TEST_ENGINE_REENTRANT
// Start-up code that calls one of the engine's own exported names. Built
// without -Bsymbolic, the call goes to whatever the dynamic linker finds
// first under that name: a proxy that the program links comes before the
// engine itself. The answer is kept in the record (test ordinal 120).
__attribute__((constructor)) static void CallOwnExportAtLoad() {
  // Record never counts ordinal 120, so the slot holds only this answer. It is 1022 when the call
  // reached this engine's own IdxNetworkIsInstalled, which then also counts one call under ordinal
  // 22.
  g_record.perOrdinal[120] = IdxNetworkIsInstalled();
}
#endif
// Answers 6, the length of "direkt", rather than TestEngineAnswer(87); this is why
// ExpectCallReached skips the result check for ordinal 87. The text is copied only into a buffer
// of at least 7 bytes.
int32_t IdxGetVersionsInfo(char* buffer, int32_t size) {
  Record("IdxGetVersionsInfo", 87, buffer, size);
  CopyText(buffer, size, "direkt");
  return 6;
}
int32_t IdxGetIsMultiThreadVornixs(void) { ANSWER(88, IdxGetIsMultiThreadVornixs); }
int32_t IdxFlushCommandQueue(int32_t task, int32_t file) { ANSWER(89, IdxFlushCommandQueue, task, file); }
// An export without arguments records argc 0 and leaves every args slot zero.
void IdxReInitThreadData(void) { RECORD(90, IdxReInitThreadData); }
void IdxSetCheckCmdQueueErr(int32_t value1, int32_t value2, int32_t value3) {
  RECORD(91, IdxSetCheckCmdQueueErr, value1, value2, value3);
}
int32_t IdxGetRecCountInBurstList(int32_t task, int32_t file) { ANSWER(92, IdxGetRecCountInBurstList, task, file); }
// Ordinal 100 lies outside the run 1 to 92 used by the other exports.
void TestDublNo(int32_t task) { RECORD(100, TestDublNo, task); }

#ifdef QEL_TEST_ENGINE_WITH_EXTENSIONS
// Two of the names that only the run-time binding looks for (test ordinals
// 110 and 111).
QEL_EXPORT int32_t IdxStartBurstModeExt(int32_t task, int32_t file, int32_t mode, int32_t flag) {
  // Answers TestEngineAnswer(110) = 1110.
  ANSWER(110, IdxStartBurstModeExt, task, file, mode, flag);
}
QEL_EXPORT int64_t IdxGetFileSize64(int32_t task, int32_t file) {
  Record("IdxGetFileSize64", 111, task, file);
  // 2 to the 40th is 1099511627776. Its low 32 bits are all zero, so only a full 64-bit result
  // carries the value.
  return int64_t{1} << 40;
}
#endif

}  // extern "C"
