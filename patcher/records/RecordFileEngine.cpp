#include "patcher/records/RecordFileEngine.h"

#include <atomic>

#include "core/text/codec.h"
#include "engine/api/export_binder.h"

namespace recordfile {

namespace {

std::atomic<const EngineEntries*> g_entries{nullptr};
std::atomic<int32_t> g_handle{0};

// Calls the entry point with the layer's handle first; -120 without it.
template <typename Fn, typename... A>
int32_t Call(Fn EngineEntries::*entry, A... args) {
  const EngineEntries* entries = g_entries.load();
  if (entries == nullptr || entries->*entry == nullptr) return idxResNoEngine;
  return (entries->*entry)(g_handle.load(), args...);
}

// The name as Windows-1252 text; false when it cannot be held.
bool AnsiName(const String& name, AnsiString* ansi) {
  bool lossy = false;
  *ansi = UnicodeToAnsi(name, &lossy);
  return !lossy;
}

}  // namespace

bool BindEngineEntries(platform::ModuleHandle module, EngineEntries* e) {
  vornix32::ExportBinder bind(module);
  bind(e->IdxOpen, "IdxOpen");
  bind(e->IdxLinkedOpen, "IdxLinkedOpen");
  bind(e->IdxClose, "IdxClose");
  bind(e->IdxCreate, "IdxCreate");
  bind(e->IdxGetRecLength, "IdxGetRecLength");
  bind(e->IdxGetHeaderRecord, "IdxGetHeaderRecord");
  bind(e->IdxGetFileNoAsLongInt, "IdxGetFileNoAsLongInt");
  bind(e->IdxWriteNewFileNo, "IdxWriteNewFileNo");
  bind(e->IdxRead, "IdxRead");
  bind(e->IdxWrite, "IdxWrite");
  bind(e->IdxRewrite, "IdxRewrite");
  bind(e->IdxReWriteWrite, "IdxReWriteWrite");
  bind(e->IdxDelete, "IdxDelete");
  bind(e->IdxStartGroesser, "IdxStartGroesser");
  bind(e->IdxStartGroeGleich, "IdxStartGroeGleich");
  bind(e->IdxReadNext, "IdxReadNext");
  bind(e->IdxReadPrev, "IdxReadPrev");
  bind(e->IdxReadNextAbsolute, "IdxReadNextAbsolute");
  bind(e->IdxSetFilter, "IdxSetFilter");
  bind(e->IdxClearFilters, "IdxClearFilters");
  bind(e->IdxGetRecCount, "IdxGetRecCount");
  bind(e->IdxGetRecCountInRange, "IdxGetRecCountInRange");
  bind(e->IdxStartBurstMode, "IdxStartBurstMode");
  bind(e->IdxEndBurstMode, "IdxEndBurstMode");
  bind(e->IdxSetUseCommandQueue, "IdxSetUseCommandQueue");
  bind(e->QuitIdxForProcess, "QuitIdxForProcess");
  return bind.Complete();
}

const EngineEntries* SetEngineEntries(const EngineEntries* entries) { return g_entries.exchange(entries); }

int32_t EngineHandle() { return g_handle.load(); }

int32_t ExchangeEngineHandle(int32_t handle) { return g_handle.exchange(handle); }

int32_t Open(const String& name) {
  AnsiString ansi;
  if (!AnsiName(name, &ansi)) return idxResOpenFailed;
  return Call(&EngineEntries::IdxOpen, ansi.c_str());
}

int32_t LinkedOpen(const String& sharedName, const String& localName) {
  AnsiString shared, local;
  if (!AnsiName(sharedName, &shared) || !AnsiName(localName, &local)) return idxResOpenFailed;
  return Call(&EngineEntries::IdxLinkedOpen, shared.c_str(), local.c_str());
}

int32_t Close(int32_t file) { return Call(&EngineEntries::IdxClose, file); }

int32_t Create(const String& name) {
  AnsiString ansi;
  if (!AnsiName(name, &ansi)) return idxResCreateFailed;
  return Call(&EngineEntries::IdxCreate, ansi.c_str());
}

int32_t GetRecLength(int32_t file) { return Call(&EngineEntries::IdxGetRecLength, file); }

int32_t GetHeaderRecord(int32_t file, GetIdxDataRec* header) {
  return Call(&EngineEntries::IdxGetHeaderRecord, file, header);
}

int32_t GetFileNo(int32_t file) { return Call(&EngineEntries::IdxGetFileNoAsLongInt, file); }

int32_t WriteNewFileNo(int32_t file, int32_t fileNo) { return Call(&EngineEntries::IdxWriteNewFileNo, file, fileNo); }

int32_t Read(int32_t file, void* buffer) { return Call(&EngineEntries::IdxRead, file, buffer); }

int32_t Write(int32_t file, void* buffer) { return Call(&EngineEntries::IdxWrite, file, buffer); }

int32_t Rewrite(int32_t file, void* buffer) { return Call(&EngineEntries::IdxRewrite, file, buffer); }

int32_t ReWriteWrite(int32_t file, void* buffer, int32_t* position) {
  return Call(&EngineEntries::IdxReWriteWrite, file, buffer, position);
}

int32_t Delete(int32_t file, void* buffer) { return Call(&EngineEntries::IdxDelete, file, buffer); }

int32_t StartGroesser(int32_t file, void* buffer, int32_t keyNo) {
  return Call(&EngineEntries::IdxStartGroesser, file, buffer, keyNo);
}

int32_t StartGroeGleich(int32_t file, void* buffer, int32_t keyNo) {
  return Call(&EngineEntries::IdxStartGroeGleich, file, buffer, keyNo);
}

int32_t ReadNext(int32_t file, void* buffer) { return Call(&EngineEntries::IdxReadNext, file, buffer); }

int32_t ReadPrev(int32_t file, void* buffer) { return Call(&EngineEntries::IdxReadPrev, file, buffer); }

int32_t ReadNextAbsolute(int32_t file, int32_t keyNo, int32_t n, void* buffer) {
  return Call(&EngineEntries::IdxReadNextAbsolute, file, keyNo, n, buffer);
}

int32_t SetFilter(int32_t file, int32_t filterNo, const void* startValue, const void* endValue, int32_t offset,
                  int32_t length, uint8_t kind) {
  return Call(&EngineEntries::IdxSetFilter, file, filterNo, startValue, endValue, offset, length, kind);
}

int32_t ClearFilters(int32_t file) { return Call(&EngineEntries::IdxClearFilters, file); }

int32_t GetRecCount(int32_t file) { return Call(&EngineEntries::IdxGetRecCount, file); }

int32_t GetRecCountInRange(int32_t file, int32_t keyNo, void* startRecord, const void* endKey) {
  return Call(&EngineEntries::IdxGetRecCountInRange, file, keyNo, startRecord, endKey);
}

int32_t StartBurstMode(int32_t file, int32_t mode) { return Call(&EngineEntries::IdxStartBurstMode, file, mode); }

void EndBurstMode(int32_t file) {
  const EngineEntries* entries = g_entries.load();
  if (entries != nullptr && entries->IdxEndBurstMode != nullptr) entries->IdxEndBurstMode(g_handle.load(), file);
}

int32_t SetUseCommandQueue(int32_t file, int32_t on) { return Call(&EngineEntries::IdxSetUseCommandQueue, file, on); }

int32_t QuitForProcess() { return Call(&EngineEntries::QuitIdxForProcess); }

}  // namespace recordfile
