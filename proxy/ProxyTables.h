// The proxy's tables as data: the engine names it binds (in binding order,
// which is also the index of each bound entry point) and the result each
// forwarder answers when the engine or its entry point is missing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/api/vornix32.h"

namespace vorxproxy {

// The 90 names looked up in a loaded engine, in this order. The three
// lock-exclusive names are bound, but the proxy has no forwarder for them.
inline constexpr std::array<std::string_view, 90> kBindNames = {
    "IdxClearFilters",        "IdxSetFilter",
    "IdxNewFilter",           "IdxSetOldFilter",
    "IdxOpen",                "IdxLinkedOpen",
    "IdxOpenLinkFile",        "IdxCreate",
    "IdxGetHeaderRecord",     "IdxGetCachedHeaderRecord",
    "IdxGetFileSize",         "IdxClose",
    "IdxRead",                "IdxWrite",
    "IdxRewrite",             "IdxChangeKey",
    "IdxDelete",              "IdxStartGroesser",
    "IdxStartGleich",         "IdxStartGroeGleich",
    "IdxReadNext",            "IdxReadPrev",
    "IdxLockFileExclusiv",    "IdxLockFileExclusivExt",
    "IdxUnLockFileExclusiv",  "IdxLockRec",
    "IdxUnlockRec",           "IdxGetRecLength",
    "IdxGetFileNo",           "IdxSetFileNo",
    "IdxGetFileNoAsLongInt",  "IdxSetFileNoAsLongInt",
    "IdxWriteNewFileNo",      "IdxSetFileVers",
    "IdxGetFileVers",         "IdxNetworkIsInstalled",
    "IdxSetNetworkIsInstalled", "IdxGetNetworkName",
    "IdxGetNetworkId",        "IdxSetRetries",
    "IdxSetMaxCachePages",    "IdxGetMaxCachePages",
    "InitIdxForProcess",      "InitIdxForProcessExt",
    "QuitIdxForProcess",      "IdxCloseTemp",
    "IdxCloseTempExt",        "IdxGetRecCount",
    "IdxGetRecCountInRange",  "IdxExtTableInitFunc",
    "IdxReadNextAbsolute",    "IdxReadNextAbsoluteExt",
    "ConvertHeader",          "IdxFlushAllData",
    "TestDublNo",             "SetShowWrite",
    "IdxBoostEnd",            "IdxBoostStart",
    "SetOnlyOneApp",          "ClearOnlyOneApp",
    "FreeTaskLockFile",       "CreateTaskLockFile",
    "CreateNewLockFile",      "GetAnzActiveApp",
    "LockDLLBrisko",          "ClearDLLBrisko",
    "AddSemaphorVal",         "GetSemaphorVal",
    "IdxGetLastReadFileVersion", "IdxGetLastReadWasCD",
    "IdxReCreate",            "IdxReadExt",
    "IdxReadNextExt",         "IdxReadPrevExt",
    "IdxGetRecCountInRangeExt", "IdxWriteExt",
    "IdxRewriteExt",          "IdxReWriteWrite",
    "IdxGetIsLokalOpen",      "IdxVorxSetDoMsgBoxLogSilent",
    "IdxDangerLockFileExclusiv", "IdxDangerUnLockFileExclusiv",
    "IdxStartBurstMode",      "IdxEndBurstMode",
    "IdxSetUseCommandQueue",  "IdxSetCheckCmdQueueErr",
    "IdxGetRecCountInBurstList", "IdxGetIsMultiThreadVornixs",
    "IdxReInitThreadData",    "IdxFlushCommandQueue",
};

// What a forwarder answers without engine: a result, or nothing for the
// forwarders without a result (procedure).
struct Fallback {
  std::string_view name;
  int32_t result;
  bool procedure;
};

inline constexpr int32_t kNoEngine = idxResNoEngine;  // -120

// One row per forwarder (87).
inline constexpr std::array<Fallback, 87> kFallbacks = {{
    {"IdxClearFilters", kNoEngine, false},
    {"IdxSetFilter", kNoEngine, false},
    {"IdxOpen", kNoEngine, false},
    {"IdxLinkedOpen", kNoEngine, false},
    {"IdxOpenLinkFile", kNoEngine, false},
    {"IdxCreate", kNoEngine, false},
    {"IdxReCreate", kNoEngine, false},
    {"IdxClose", kNoEngine, false},
    {"IdxGetHeaderRecord", kNoEngine, false},
    {"IdxGetCachedHeaderRecord", kNoEngine, false},
    {"IdxGetFileSize", kNoEngine, false},
    {"IdxRead", kNoEngine, false},
    {"IdxReadExt", kNoEngine, false},
    {"IdxWrite", kNoEngine, false},
    {"IdxWriteExt", kNoEngine, false},
    {"IdxRewrite", kNoEngine, false},
    {"IdxRewriteExt", kNoEngine, false},
    {"IdxReWriteWrite", kNoEngine, false},
    {"IdxChangeKey", kNoEngine, false},
    {"IdxDelete", kNoEngine, false},
    {"IdxStartGroesser", kNoEngine, false},
    {"IdxStartGleich", kNoEngine, false},
    {"IdxStartGroeGleich", kNoEngine, false},
    {"IdxReadNext", kNoEngine, false},
    {"IdxReadNextExt", kNoEngine, false},
    {"IdxReadPrev", kNoEngine, false},
    {"IdxReadPrevExt", kNoEngine, false},
    {"IdxReadNextAbsolute", kNoEngine, false},
    {"IdxReadNextAbsoluteExt", kNoEngine, false},
    {"IdxLockRec", kNoEngine, false},
    {"IdxUnlockRec", kNoEngine, false},
    {"IdxGetRecLength", kNoEngine, false},
    {"IdxGetFileNo", kNoEngine, false},
    {"IdxGetFileNoAsLongInt", kNoEngine, false},
    {"IdxSetFileNo", kNoEngine, false},
    {"IdxSetFileNoAsLongInt", kNoEngine, false},
    {"IdxWriteNewFileNo", kNoEngine, false},
    {"IdxGetFileVers", kNoEngine, false},
    {"IdxSetFileVers", kNoEngine, false},
    {"IdxGetLastReadFileVersion", kNoEngine, false},
    {"IdxGetLastReadWasCD", kNoEngine, false},
    {"IdxGetIsLokalOpen", kNoEngine, false},
    {"IdxGetNetworkId", kNoEngine, false},
    {"IdxGetMaxCachePages", kNoEngine, false},
    {"InitIdxForProcess", kNoEngine, false},
    {"InitIdxForProcessExt", kNoEngine, false},
    {"QuitIdxForProcess", kNoEngine, false},
    {"IdxGetRecCount", kNoEngine, false},
    {"IdxGetRecCountInRange", kNoEngine, false},
    {"IdxGetRecCountInRangeExt", kNoEngine, false},
    {"IdxExtTableInitFunc", kNoEngine, false},
    {"IdxBoostStart", kNoEngine, false},
    {"GetAnzActiveApp", kNoEngine, false},
    {"GetSemaphorVal", kNoEngine, false},
    {"IdxFlushCommandQueue", kNoEngine, false},
    {"IdxNewFilter", 0, false},
    {"ConvertHeader", 0, false},
    {"SetShowWrite", 0, false},
    {"SetOnlyOneApp", 0, false},
    {"ClearOnlyOneApp", 0, false},
    {"LockDLLBrisko", 0, false},
    {"ClearDLLBrisko", 0, false},
    {"CreateTaskLockFile", 0, false},
    {"FreeTaskLockFile", 0, false},
    {"CreateNewLockFile", 0, false},
    {"AddSemaphorVal", 0, false},
    {"IdxDangerLockFileExclusiv", 0, false},
    {"IdxStartBurstMode", 0, false},
    {"IdxSetUseCommandQueue", 0, false},
    {"IdxNetworkIsInstalled", 0, false},
    {"IdxGetIsMultiThreadVornixs", 0, false},
    {"IdxVorxSetDoMsgBoxLogSilent", 0, false},
    {"IdxGetRecCountInBurstList", -1, false},
    {"IdxGetNetworkName", 0, true},
    {"IdxSetNetworkIsInstalled", 0, true},
    {"IdxSetRetries", 0, true},
    {"IdxSetMaxCachePages", 0, true},
    {"IdxCloseTemp", 0, true},
    {"IdxCloseTempExt", 0, true},
    {"IdxFlushAllData", 0, true},
    {"IdxSetOldFilter", 0, true},
    {"IdxBoostEnd", 0, true},
    {"IdxEndBurstMode", 0, true},
    {"IdxDangerUnLockFileExclusiv", 0, true},
    {"IdxReInitThreadData", 0, true},
    {"IdxSetCheckCmdQueueErr", 0, true},
    {"TestDublNo", 0, true},
}};

// The index of a bound name; the size of kBindNames when it is not bound.
constexpr size_t BindSlot(std::string_view name) {
  for (size_t i = 0; i < kBindNames.size(); ++i)
    if (kBindNames[i] == name) return i;
  return kBindNames.size();
}

// The fallback row of a forwarder; nullptr when there is none.
constexpr const Fallback* FindFallback(std::string_view name) {
  for (const Fallback& f : kFallbacks)
    if (f.name == name) return &f;
  return nullptr;
}

// Every forwarder has a bound entry point and a fallback row.
constexpr bool EveryForwarderIsBound() {
  for (const Fallback& f : kFallbacks)
    if (BindSlot(f.name) == kBindNames.size()) return false;
  return true;
}
static_assert(EveryForwarderIsBound());

}  // namespace vorxproxy
