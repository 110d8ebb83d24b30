// The engine's entry points as the programs bind them at run time, as data:
// the one source of the menu's binding (core/binding/FileUseTables.h) and of
// the proxy (proxy/ProxyTables.h).
//
// One row per name the binding looks up, in its lookup order (the index of a
// name among those a user binds is the slot of its bound address; the proxy
// binds the same names in the same order, leaving out those it does not
// bind). Each row says what a caller answers when the library or the entry
// point is missing: a result, or nothing (procedure). Without engine the
// status functions answer -120, the -1/0 functions and switches 0 (false),
// IdxGetRecCountInBurstList -1; the lock functions that the engine accepts
// and ignores answer -120 like the other status functions, and
// IdxGetVersionsInfo copies an empty text and answers its length 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "include/vornix32.h"

namespace engine_entries {

// Who binds a name and who answers for it.
enum Use : uint8_t {
  kForwarded,    // the binding and the proxy bind it; each has an entry point with the row's answer
  kProxyBinds,   // both bind it; only the binding has an entry point (the proxy no forwarder)
  kBindingOnly,  // only the binding binds it and has an entry point
  kLookupOnly,   // only the binding looks it up, for its derived entry points; no answer
};

struct Entry {
  std::string_view name;
  int32_t result;
  bool procedure;
  Use use;
};

// What an entry point answers without library or entry point: a result, or
// nothing for those without a result.
struct Fallback {
  std::string_view name;
  int32_t result;
  bool procedure;
};

inline constexpr int32_t kNoEngine = idxResNoEngine;  // -120

inline constexpr std::array<Entry, 95> kEntries = {{
    {"IdxClearFilters", kNoEngine, false, kForwarded},
    {"IdxSetFilter", kNoEngine, false, kForwarded},
    {"IdxNewFilter", 0, false, kForwarded},
    {"IdxSetOldFilter", 0, true, kForwarded},
    {"IdxOpen", kNoEngine, false, kForwarded},
    {"IdxLinkedOpen", kNoEngine, false, kForwarded},
    {"IdxOpenLinkFile", kNoEngine, false, kForwarded},
    {"IdxCreate", kNoEngine, false, kForwarded},
    {"IdxGetHeaderRecord", kNoEngine, false, kForwarded},
    {"IdxGetCachedHeaderRecord", kNoEngine, false, kForwarded},
    {"IdxGetFileSize", kNoEngine, false, kForwarded},
    {"IdxGetFileSize64", 0, false, kLookupOnly},
    {"IdxClose", kNoEngine, false, kForwarded},
    {"IdxRead", kNoEngine, false, kForwarded},
    {"IdxWrite", kNoEngine, false, kForwarded},
    {"IdxRewrite", kNoEngine, false, kForwarded},
    {"IdxChangeKey", kNoEngine, false, kForwarded},
    {"IdxDelete", kNoEngine, false, kForwarded},
    {"IdxStartGroesser", kNoEngine, false, kForwarded},
    {"IdxStartGleich", kNoEngine, false, kForwarded},
    {"IdxStartGroeGleich", kNoEngine, false, kForwarded},
    {"IdxReadNext", kNoEngine, false, kForwarded},
    {"IdxReadPrev", kNoEngine, false, kForwarded},
    {"IdxLockFileExclusiv", kNoEngine, false, kProxyBinds},
    {"IdxLockFileExclusivExt", kNoEngine, false, kProxyBinds},
    {"IdxUnLockFileExclusiv", 0, true, kProxyBinds},
    {"IdxLockRec", kNoEngine, false, kForwarded},
    {"IdxUnlockRec", kNoEngine, false, kForwarded},
    {"IdxGetRecLength", kNoEngine, false, kForwarded},
    {"IdxGetFileNo", kNoEngine, false, kForwarded},
    {"IdxSetFileNo", kNoEngine, false, kForwarded},
    {"IdxGetFileNoAsLongInt", kNoEngine, false, kForwarded},
    {"IdxSetFileNoAsLongInt", kNoEngine, false, kForwarded},
    {"IdxWriteNewFileNo", kNoEngine, false, kForwarded},
    {"IdxSetFileVers", kNoEngine, false, kForwarded},
    {"IdxGetFileVers", kNoEngine, false, kForwarded},
    {"IdxNetworkIsInstalled", 0, false, kForwarded},
    {"IdxSetNetworkIsInstalled", 0, true, kForwarded},
    {"IdxGetNetworkName", 0, true, kForwarded},
    {"IdxGetNetworkId", kNoEngine, false, kForwarded},
    {"IdxSetRetries", 0, true, kForwarded},
    {"IdxSetMaxCachePages", 0, true, kForwarded},
    {"IdxGetMaxCachePages", kNoEngine, false, kForwarded},
    {"InitIdxForProcess", kNoEngine, false, kForwarded},
    {"InitIdxForProcessExt", kNoEngine, false, kForwarded},
    {"QuitIdxForProcess", kNoEngine, false, kForwarded},
    {"IdxCloseTemp", 0, true, kForwarded},
    {"IdxCloseTempExt", 0, true, kForwarded},
    {"IdxGetRecCount", kNoEngine, false, kForwarded},
    {"IdxGetRecCountInRange", kNoEngine, false, kForwarded},
    {"IdxExtTableInitFunc", kNoEngine, false, kForwarded},
    {"IdxReadNextAbsolute", kNoEngine, false, kForwarded},
    {"IdxReadNextAbsoluteExt", kNoEngine, false, kForwarded},
    {"ConvertHeader", 0, false, kForwarded},
    {"IdxFlushAllData", 0, true, kForwarded},
    {"TestDublNo", 0, true, kForwarded},
    {"SetShowWrite", 0, false, kForwarded},
    {"IdxBoostEnd", 0, true, kForwarded},
    {"IdxBoostStart", kNoEngine, false, kForwarded},
    {"SetOnlyOneApp", 0, false, kForwarded},
    {"ClearOnlyOneApp", 0, false, kForwarded},
    {"FreeTaskLockFile", 0, false, kForwarded},
    {"CreateTaskLockFile", 0, false, kForwarded},
    {"CreateNewLockFile", 0, false, kForwarded},
    {"GetAnzActiveApp", kNoEngine, false, kForwarded},
    {"LockDLLBrisko", 0, false, kForwarded},
    {"ClearDLLBrisko", 0, false, kForwarded},
    {"AddSemaphorVal", 0, false, kForwarded},
    {"GetSemaphorVal", kNoEngine, false, kForwarded},
    {"IdxGetLastReadFileVersion", kNoEngine, false, kForwarded},
    {"IdxGetLastReadWasCD", kNoEngine, false, kForwarded},
    {"IdxReCreate", kNoEngine, false, kForwarded},
    {"IdxReadExt", kNoEngine, false, kForwarded},
    {"IdxReadNextExt", kNoEngine, false, kForwarded},
    {"IdxReadPrevExt", kNoEngine, false, kForwarded},
    {"IdxGetRecCountInRangeExt", kNoEngine, false, kForwarded},
    {"IdxWriteExt", kNoEngine, false, kForwarded},
    {"IdxRewriteExt", kNoEngine, false, kForwarded},
    {"IdxReWriteWrite", kNoEngine, false, kForwarded},
    {"IdxGetIsLokalOpen", kNoEngine, false, kForwarded},
    {"IdxVorxSetDoMsgBoxLogSilent", 0, false, kForwarded},
    {"IdxDangerLockFileExclusiv", 0, false, kForwarded},
    {"IdxDangerUnLockFileExclusiv", 0, true, kForwarded},
    {"IdxStartBurstMode", 0, false, kForwarded},
    {"IdxEndBurstMode", 0, true, kForwarded},
    {"IdxSetUseCommandQueue", 0, false, kForwarded},
    {"IdxSetCheckCmdQueueErr", 0, true, kForwarded},
    {"IdxGetRecCountInBurstList", -1, false, kForwarded},
    {"IdxGetIsMultiThreadVornixs", 0, false, kForwarded},
    {"IdxReInitThreadData", 0, true, kForwarded},
    {"IdxFlushCommandQueue", kNoEngine, false, kForwarded},
    {"IdxGetVersionsInfo", 0, false, kBindingOnly},
    {"IdxBoostStartExt", 0, false, kLookupOnly},
    {"IdxPreFetchExt", 0, false, kLookupOnly},
    {"IdxStartBurstModeExt", 0, false, kLookupOnly},
}};

constexpr bool BoundByBinding(const Entry&) { return true; }
constexpr bool AnsweredByBinding(const Entry& e) { return e.use != kLookupOnly; }
constexpr bool BoundByProxy(const Entry& e) { return e.use == kForwarded || e.use == kProxyBinds; }
constexpr bool ForwardedByProxy(const Entry& e) { return e.use == kForwarded; }

// The names of the rows a user binds, in order; N must be their count.
template <size_t N>
consteval std::array<std::string_view, N> NamesOf(bool (*selected)(const Entry&)) {
  std::array<std::string_view, N> out{};
  size_t n = 0;
  for (const Entry& e : kEntries)
    if (selected(e)) {
      if (n == N) throw "more rows than the table holds";
      out[n++] = e.name;
    }
  if (n != N) throw "fewer rows than the table holds";
  return out;
}

// The answers of the rows a user answers for, in order; N must be their count.
template <size_t N>
consteval std::array<Fallback, N> FallbacksOf(bool (*selected)(const Entry&)) {
  std::array<Fallback, N> out{};
  size_t n = 0;
  for (const Entry& e : kEntries)
    if (selected(e)) {
      if (n == N) throw "more rows than the table holds";
      out[n++] = Fallback{e.name, e.result, e.procedure};
    }
  if (n != N) throw "fewer rows than the table holds";
  return out;
}

// The index of a name in a user's list of bound names; the list's size when
// it is not there.
template <size_t N>
constexpr size_t IndexOf(const std::array<std::string_view, N>& names, std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return i;
  return N;
}

// The row of a name in a user's fallbacks; nullptr when there is none.
template <size_t N>
constexpr const Fallback* FindIn(const std::array<Fallback, N>& fallbacks, std::string_view name) {
  for (const Fallback& f : fallbacks)
    if (f.name == name) return &f;
  return nullptr;
}

}  // namespace engine_entries
