/*
 * Wraps each engine export that the record layer uses in a function that passes the layer's engine
 * handle as the first argument. The handle lives in two atomics: g_handle holds the value,
 * g_handleSet tells whether a value was ever stored. The first EngineHandle call without an
 * earlier exchange stores the module's task number. ExchangeEngineHandle stores a new handle and
 * answers the old one, or the module's task number when none was stored yet.
 */
#include "patcher/records/RecordFileEngine.h"

#include <atomic>

#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/cVornixs.h"

namespace recordfile {

namespace {

constexpr int32_t kUnset = 0;

// 0 until first use, when it becomes the module's instance number.
std::atomic<int32_t> g_handle{kUnset};
// The flag, not g_handle's value, decides whether a handle was stored, so a stored 0 still counts
// as set.
std::atomic<bool> g_handleSet{false};

}  // namespace

int32_t EngineHandle() {
  // Storing through the exchange means later calls find the flag set and skip ModuleTaskNumber.
  if (!g_handleSet.load()) ExchangeEngineHandle(ModuleTaskNumber());
  return g_handle.load();
}

int32_t ExchangeEngineHandle(int32_t handle) {
  // First call Exchange(7): the flag was false, so ModuleTaskNumber() is answered and 7 stored;
  // Exchange with that answer later puts it back and answers 7.
  const int32_t old = g_handleSet.exchange(true) ? g_handle.load() : ModuleTaskNumber();
  g_handle.store(handle);
  return old;
}

int32_t Open(const String& name) { return vorx::IdxOpenStr(EngineHandle(), name); }

int32_t LinkedOpen(const String& sharedName, const String& localName) {
  return vorx::IdxLinkedOpenStr(EngineHandle(), sharedName, localName);
}

int32_t Close(int32_t file) { return vorx::IdxClose(EngineHandle(), file); }

int32_t Create(const String& name) { return vorx::IdxCreateStr(EngineHandle(), name); }

int32_t GetRecLength(int32_t file) { return vorx::IdxGetRecLength(EngineHandle(), file); }

int32_t GetHeaderRecord(int32_t file, GetIdxDataRec* header) {
  return vorx::IdxGetHeaderRecord(EngineHandle(), file, header);
}

int32_t GetFileNo(int32_t file) { return vorx::IdxGetFileNoAsLongInt(EngineHandle(), file); }

int32_t WriteNewFileNo(int32_t file, int32_t fileNo) {
  return vorx::IdxWriteNewFileNo(EngineHandle(), file, fileNo);
}

int32_t Read(int32_t file, void* buffer) { return vorx::IdxRead(EngineHandle(), file, buffer); }

int32_t Write(int32_t file, void* buffer) { return vorx::IdxWrite(EngineHandle(), file, buffer); }

int32_t Rewrite(int32_t file, void* buffer) { return vorx::IdxRewrite(EngineHandle(), file, buffer); }

int32_t ReWriteWrite(int32_t file, void* buffer, int32_t* position) {
  return vorx::IdxReWriteWrite(EngineHandle(), file, buffer, position);
}

int32_t Delete(int32_t file, void* buffer) { return vorx::IdxDelete(EngineHandle(), file, buffer); }

int32_t StartGroesser(int32_t file, void* buffer, int32_t keyNo) {
  return vorx::IdxStartGroesser(EngineHandle(), file, buffer, keyNo);
}

int32_t StartGroeGleich(int32_t file, void* buffer, int32_t keyNo) {
  return vorx::IdxStartGroeGleich(EngineHandle(), file, buffer, keyNo);
}

int32_t ReadNext(int32_t file, void* buffer) { return vorx::IdxReadNext(EngineHandle(), file, buffer); }

int32_t ReadPrev(int32_t file, void* buffer) { return vorx::IdxReadPrev(EngineHandle(), file, buffer); }

int32_t ReadNextAbsolute(int32_t file, int32_t keyNo, int32_t n, void* buffer) {
  return vorx::IdxReadNextAbsolute(EngineHandle(), file, keyNo, n, buffer);
}

int32_t SetFilter(int32_t file, int32_t filterNo, const void* startValue, const void* endValue, int32_t offset,
                  int32_t length, uint8_t kind) {
  return vorx::IdxSetFilter(EngineHandle(), file, filterNo, startValue, endValue, offset, length, kind);
}

int32_t ClearFilters(int32_t file) { return vorx::IdxClearFilters(EngineHandle(), file); }

int32_t GetRecCount(int32_t file) { return vorx::IdxGetRecCount(EngineHandle(), file); }

int32_t GetRecCountInRange(int32_t file, int32_t keyNo, void* startRecord, const void* endKey) {
  return vorx::IdxGetRecCountInRange(EngineHandle(), file, keyNo, startRecord, endKey);
}

int32_t StartBurstMode(int32_t file, int32_t mode) { return vorx::IdxStartBurstMode(EngineHandle(), file, mode); }

// The engine's answer is dropped; callers cannot see whether ending burst mode failed.
void EndBurstMode(int32_t file) { vorx::IdxEndBurstMode(EngineHandle(), file); }

int32_t SetUseCommandQueue(int32_t file, int32_t on) {
  return vorx::IdxSetUseCommandQueue(EngineHandle(), file, on);
}

// This ends whichever task is in force now, which is the exchanged one during a run.
int32_t QuitForProcess() { return vorx::QuitIdxForProcess(EngineHandle()); }

}  // namespace recordfile
