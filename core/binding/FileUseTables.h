// The run-time binding's tables as data: the 95 names it looks up (in this
// order; the index is the slot of the bound address) and what each
// menu-side entry point answers when the library or its entry point is
// missing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/api/vornix32.h"

namespace FileUse {

inline constexpr std::array<std::string_view, 95> kBindNames = {
    "IdxClearFilters",        "IdxSetFilter",           "IdxNewFilter",
    "IdxSetOldFilter",        "IdxOpen",                "IdxLinkedOpen",
    "IdxOpenLinkFile",        "IdxCreate",              "IdxGetHeaderRecord",
    "IdxGetCachedHeaderRecord", "IdxGetFileSize",       "IdxGetFileSize64",
    "IdxClose",               "IdxRead",                "IdxWrite",
    "IdxRewrite",             "IdxChangeKey",           "IdxDelete",
    "IdxStartGroesser",       "IdxStartGleich",         "IdxStartGroeGleich",
    "IdxReadNext",            "IdxReadPrev",            "IdxLockFileExclusiv",
    "IdxLockFileExclusivExt", "IdxUnLockFileExclusiv",  "IdxLockRec",
    "IdxUnlockRec",           "IdxGetRecLength",        "IdxGetFileNo",
    "IdxSetFileNo",           "IdxGetFileNoAsLongInt",  "IdxSetFileNoAsLongInt",
    "IdxWriteNewFileNo",      "IdxSetFileVers",         "IdxGetFileVers",
    "IdxNetworkIsInstalled",  "IdxSetNetworkIsInstalled", "IdxGetNetworkName",
    "IdxGetNetworkId",        "IdxSetRetries",          "IdxSetMaxCachePages",
    "IdxGetMaxCachePages",    "InitIdxForProcess",      "InitIdxForProcessExt",
    "QuitIdxForProcess",      "IdxCloseTemp",           "IdxCloseTempExt",
    "IdxGetRecCount",         "IdxGetRecCountInRange",  "IdxExtTableInitFunc",
    "IdxReadNextAbsolute",    "IdxReadNextAbsoluteExt", "ConvertHeader",
    "IdxFlushAllData",        "TestDublNo",             "SetShowWrite",
    "IdxBoostEnd",            "IdxBoostStart",          "SetOnlyOneApp",
    "ClearOnlyOneApp",        "FreeTaskLockFile",       "CreateTaskLockFile",
    "CreateNewLockFile",      "GetAnzActiveApp",        "LockDLLBrisko",
    "ClearDLLBrisko",         "AddSemaphorVal",         "GetSemaphorVal",
    "IdxGetLastReadFileVersion", "IdxGetLastReadWasCD", "IdxReCreate",
    "IdxReadExt",             "IdxReadNextExt",         "IdxReadPrevExt",
    "IdxGetRecCountInRangeExt", "IdxWriteExt",          "IdxRewriteExt",
    "IdxReWriteWrite",        "IdxGetIsLokalOpen",      "IdxVorxSetDoMsgBoxLogSilent",
    "IdxDangerLockFileExclusiv", "IdxDangerUnLockFileExclusiv", "IdxStartBurstMode",
    "IdxEndBurstMode",        "IdxSetUseCommandQueue",  "IdxSetCheckCmdQueueErr",
    "IdxGetRecCountInBurstList", "IdxGetIsMultiThreadVornixs", "IdxReInitThreadData",
    "IdxFlushCommandQueue",   "IdxGetVersionsInfo",     "IdxBoostStartExt",
    "IdxPreFetchExt",         "IdxStartBurstModeExt",
};

// What an entry point answers without library or entry point: a result, or
// nothing for those without a result.
struct Fallback {
  std::string_view name;
  int32_t result;
  bool procedure;
};

inline constexpr int32_t kNoEngine = idxResNoEngine;  // -120

// One row per entry point of an engine export (91: every bound engine name).
// Without engine, the status functions answer -120 and the -1/0 functions
// and switches 0 (false); IdxGetRecCountInBurstList answers -1. The lock
// functions that the engine accepts and ignores answer -120 like the other
// status functions, and IdxGetVersionsInfo copies an empty text and answers
// its length 0.
inline constexpr std::array<Fallback, 91> kFallbacks = {{
    {"IdxClearFilters", kNoEngine, false},
    {"IdxSetFilter", kNoEngine, false},
    {"IdxNewFilter", 0, false},
    {"IdxSetOldFilter", 0, true},
    {"IdxOpen", kNoEngine, false},
    {"IdxLinkedOpen", kNoEngine, false},
    {"IdxOpenLinkFile", kNoEngine, false},
    {"IdxCreate", kNoEngine, false},
    {"IdxGetHeaderRecord", kNoEngine, false},
    {"IdxGetCachedHeaderRecord", kNoEngine, false},
    {"IdxGetFileSize", kNoEngine, false},
    {"IdxClose", kNoEngine, false},
    {"IdxRead", kNoEngine, false},
    {"IdxWrite", kNoEngine, false},
    {"IdxRewrite", kNoEngine, false},
    {"IdxChangeKey", kNoEngine, false},
    {"IdxDelete", kNoEngine, false},
    {"IdxStartGroesser", kNoEngine, false},
    {"IdxStartGleich", kNoEngine, false},
    {"IdxStartGroeGleich", kNoEngine, false},
    {"IdxReadNext", kNoEngine, false},
    {"IdxReadPrev", kNoEngine, false},
    {"IdxLockFileExclusiv", kNoEngine, false},
    {"IdxLockFileExclusivExt", kNoEngine, false},
    {"IdxUnLockFileExclusiv", 0, true},
    {"IdxLockRec", kNoEngine, false},
    {"IdxUnlockRec", kNoEngine, false},
    {"IdxGetRecLength", kNoEngine, false},
    {"IdxGetFileNo", kNoEngine, false},
    {"IdxSetFileNo", kNoEngine, false},
    {"IdxGetFileNoAsLongInt", kNoEngine, false},
    {"IdxSetFileNoAsLongInt", kNoEngine, false},
    {"IdxWriteNewFileNo", kNoEngine, false},
    {"IdxSetFileVers", kNoEngine, false},
    {"IdxGetFileVers", kNoEngine, false},
    {"IdxNetworkIsInstalled", 0, false},
    {"IdxSetNetworkIsInstalled", 0, true},
    {"IdxGetNetworkName", 0, true},
    {"IdxGetNetworkId", kNoEngine, false},
    {"IdxSetRetries", 0, true},
    {"IdxSetMaxCachePages", 0, true},
    {"IdxGetMaxCachePages", kNoEngine, false},
    {"InitIdxForProcess", kNoEngine, false},
    {"InitIdxForProcessExt", kNoEngine, false},
    {"QuitIdxForProcess", kNoEngine, false},
    {"IdxCloseTemp", 0, true},
    {"IdxCloseTempExt", 0, true},
    {"IdxGetRecCount", kNoEngine, false},
    {"IdxGetRecCountInRange", kNoEngine, false},
    {"IdxExtTableInitFunc", kNoEngine, false},
    {"IdxReadNextAbsolute", kNoEngine, false},
    {"IdxReadNextAbsoluteExt", kNoEngine, false},
    {"ConvertHeader", 0, false},
    {"IdxFlushAllData", 0, true},
    {"TestDublNo", 0, true},
    {"SetShowWrite", 0, false},
    {"IdxBoostEnd", 0, true},
    {"IdxBoostStart", kNoEngine, false},
    {"SetOnlyOneApp", 0, false},
    {"ClearOnlyOneApp", 0, false},
    {"FreeTaskLockFile", 0, false},
    {"CreateTaskLockFile", 0, false},
    {"CreateNewLockFile", 0, false},
    {"GetAnzActiveApp", kNoEngine, false},
    {"LockDLLBrisko", 0, false},
    {"ClearDLLBrisko", 0, false},
    {"AddSemaphorVal", 0, false},
    {"GetSemaphorVal", kNoEngine, false},
    {"IdxGetLastReadFileVersion", kNoEngine, false},
    {"IdxGetLastReadWasCD", kNoEngine, false},
    {"IdxReCreate", kNoEngine, false},
    {"IdxReadExt", kNoEngine, false},
    {"IdxReadNextExt", kNoEngine, false},
    {"IdxReadPrevExt", kNoEngine, false},
    {"IdxGetRecCountInRangeExt", kNoEngine, false},
    {"IdxWriteExt", kNoEngine, false},
    {"IdxRewriteExt", kNoEngine, false},
    {"IdxReWriteWrite", kNoEngine, false},
    {"IdxGetIsLokalOpen", kNoEngine, false},
    {"IdxVorxSetDoMsgBoxLogSilent", 0, false},
    {"IdxDangerLockFileExclusiv", 0, false},
    {"IdxDangerUnLockFileExclusiv", 0, true},
    {"IdxStartBurstMode", 0, false},
    {"IdxEndBurstMode", 0, true},
    {"IdxSetUseCommandQueue", 0, false},
    {"IdxSetCheckCmdQueueErr", 0, true},
    {"IdxGetRecCountInBurstList", -1, false},
    {"IdxGetIsMultiThreadVornixs", 0, false},
    {"IdxReInitThreadData", 0, true},
    {"IdxFlushCommandQueue", kNoEngine, false},
    {"IdxGetVersionsInfo", 0, false},
}};

// The slot of a bound name; kBindNames.size() when it is none.
constexpr size_t BindSlot(std::string_view name) {
  for (size_t i = 0; i < kBindNames.size(); ++i)
    if (kBindNames[i] == name) return i;
  return kBindNames.size();
}

constexpr const Fallback* FindFallback(std::string_view name) {
  for (const Fallback& f : kFallbacks)
    if (f.name == name) return &f;
  return nullptr;
}

}  // namespace FileUse
