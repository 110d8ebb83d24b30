/*
 * Holds the engine's export table as one constexpr array of rows, checks it at compile time, and
 * answers lookups over it. The static_asserts prove that ordinals strictly ascend, so none
 * repeats, and that the engine and proxy bits are set on 93 and 88 rows. ExportTable hands out the
 * whole array as a span. FindExport and FindExportByOrdinal scan it linearly and return a pointer
 * into the static array, or nullptr when nothing matches.
 */
#include "engine/api/export_table.h"

#include <algorithm>
#include <array>

namespace vornix32 {

namespace {

// Short aliases keep each row on one line; EP sets both bits, so its rows are counted for the
// engine and for the proxy alike.
constexpr uint8_t E = kExportedByEngine;
constexpr uint8_t EP = kExportedByEngine | kExportedByProxy;
constexpr uint8_t P = kExportedByProxy;

// By ordinal. The engine's exports that the proxy does not forward: 36, 37,
// 44, 67, 80 and 87.
constexpr std::array<ExportRow, 94> kRows = {{
    {"IdxClearFilters", 1, 8, EP},
    {"IdxSetFilter", 2, 32, EP},
    {"IdxOpen", 3, 8, EP},
    {"IdxCreate", 4, 8, EP},
    {"IdxClose", 5, 8, EP},
    {"IdxRead", 6, 12, EP},
    {"IdxWrite", 7, 12, EP},
    {"IdxRewrite", 8, 12, EP},
    {"IdxDelete", 9, 12, EP},
    {"IdxStartGroesser", 10, 16, EP},
    {"IdxStartGleich", 11, 16, EP},
    {"IdxStartGroeGleich", 12, 16, EP},
    {"IdxReadNext", 13, 12, EP},
    {"IdxReadPrev", 14, 12, EP},
    {"IdxLockRec", 15, 12, EP},
    {"IdxUnlockRec", 16, 12, EP},
    {"IdxGetRecLength", 17, 8, EP},
    {"IdxGetFileNo", 18, 8, EP},
    {"IdxSetFileNo", 19, 12, EP},
    {"IdxGetFileNoAsLongInt", 20, 8, EP},
    {"IdxSetFileNoAsLongInt", 21, 12, EP},
    {"IdxNetworkIsInstalled", 22, 0, EP},
    {"IdxGetNetworkName", 23, 8, EP},
    {"IdxGetNetworkId", 24, 0, EP},
    {"IdxSetRetries", 25, 8, EP},
    {"IdxSetMaxCachePages", 26, 8, EP},
    {"IdxGetMaxCachePages", 27, 4, EP},
    {"IdxCloseTemp", 28, 4, EP},
    {"IdxSetUseCommandQueue", 29, 12, EP},
    {"IdxDangerUnLockFileExclusiv", 30, 8, EP},
    {"InitIdxForProcess", 31, 12, EP},
    {"QuitIdxForProcess", 32, 4, EP},
    {"IdxGetRecCount", 33, 8, EP},
    {"IdxGetRecCountInRange", 34, 20, EP},
    {"IdxReadNextAbsolute", 35, 20, EP},
    {"IdxLockFileExclusiv", 36, 8, E},
    {"IdxUnLockFileExclusiv", 37, 8, E},
    {"IdxWriteNewFileNo", 38, 12, EP},
    {"IdxChangeKey", 39, 20, EP},
    {"IdxSetNetworkIsInstalled", 40, 12, EP},
    {"IdxDangerLockFileExclusiv", 41, 12, EP},
    {"IdxGetHeaderRecord", 42, 12, EP},
    {"IdxGetFileSize", 43, 8, EP},
    {"GetDLLVersion", 44, 0, E},
    {"IdxGetFileVers", 45, 8, EP},
    {"IdxSetFileVers", 46, 12, EP},
    {"ConvertHeader", 47, 4, EP},
    {"IdxFlushAllData", 48, 4, EP},
    {"SetShowWrite", 49, 4, EP},
    {"SetOnlyOneApp", 50, 4, EP},
    {"FreeTaskLockFile", 51, 8, EP},
    {"CreateTaskLockFile", 52, 8, EP},
    {"ClearOnlyOneApp", 53, 4, EP},
    {"CreateNewLockFile", 54, 4, EP},
    {"GetAnzActiveApp", 55, 4, EP},
    {"LockDLLBrisko", 56, 4, EP},
    {"ClearDLLBrisko", 57, 4, EP},
    {"AddSemaphorVal", 58, 12, EP},
    {"GetSemaphorVal", 59, 8, EP},
    {"IdxNewFilter", 60, 8, EP},
    {"IdxSetOldFilter", 61, 12, EP},
    {"IdxExtTableInitFunc", 62, 36, EP},
    {"IdxLinkedOpen", 63, 12, EP},
    {"IdxOpenLinkFile", 64, 12, EP},
    {"IdxGetLastReadWasCD", 65, 8, EP},
    {"IdxGetIsLokalOpen", 66, 8, EP},
    {"IdxShowSameFiles", 67, 8, E},
    {"IdxCloseTempExt", 68, 8, EP},
    {"IdxBoostEnd", 69, 8, EP},
    {"IdxBoostStart", 70, 20, EP},
    {"IdxGetLastReadFileVersion", 71, 8, EP},
    {"IdxReCreate", 72, 8, EP},
    {"IdxReadExt", 73, 16, EP},
    {"IdxReadNextExt", 74, 16, EP},
    {"IdxReadPrevExt", 75, 20, EP},
    {"IdxGetRecCountInRangeExt", 76, 28, EP},
    {"IdxWriteExt", 77, 16, EP},
    {"IdxRewriteExt", 78, 16, EP},
    {"IdxReadNextAbsoluteExt", 79, 24, EP},
    {"IdxLockFileExclusivExt", 80, 12, E},
    {"IdxEndBurstMode", 81, 8, EP},
    {"IdxStartBurstMode", 82, 12, EP},
    {"IdxVorxSetDoMsgBoxLogSilent", 83, 4, EP},
    {"IdxGetCachedHeaderRecord", 84, 12, EP},
    {"InitIdxForProcessExt", 85, 24, EP},
    {"IdxReWriteWrite", 86, 16, EP},
    {"IdxGetVersionsInfo", 87, 8, E},
    {"IdxGetIsMultiThreadVornixs", 88, 0, EP},
    {"IdxFlushCommandQueue", 89, 8, EP},
    {"IdxReInitThreadData", 90, 0, EP},
    {"IdxSetCheckCmdQueueErr", 91, 12, EP},
    {"IdxGetRecCountInBurstList", 92, 8, EP},
    {"TestDublNo", 100, 4, EP},
    {"IdxSetExternDLLPathExt", 101, 12, P},
}};

// The loop starts at 1, so an empty or one-row array passes. Using >= rather than > also rejects
// repeats: ordinals 92, 100, 101 pass, while two rows of 100 fail.
constexpr bool OrderedByOrdinal() {
  for (size_t i = 1; i < kRows.size(); ++i)
    if (kRows[i - 1].ordinal >= kRows[i].ordinal) return false;
  return true;
}
// Since each ordinal appears once, the first match that FindExportByOrdinal finds is the only one.
static_assert(OrderedByOrdinal(), "rows ascend by ordinal, each ordinal once");

// Counts the rows that share any bit with exporter; passing both bits together would count rows of
// either exporter.
constexpr size_t CountWith(uint8_t exporter) {
  size_t n = 0;
  for (const ExportRow& row : kRows) n += (row.exporters & exporter) != 0 ? 1 : 0;
  return n;
}
// 87 rows marked EP plus the 6 engine-only rows (36, 37, 44, 67, 80, 87) make 93.
static_assert(CountWith(kExportedByEngine) == 93, "the engine exports 93 names");
// 87 rows marked EP plus the single proxy-only row (101) make 88.
static_assert(CountWith(kExportedByProxy) == 88, "the proxy exports 87 forwarders and its own function");

}  // namespace

// The span refers to static storage, so it stays valid for the program's whole run.
std::span<const ExportRow> ExportTable() { return kRows; }

// Linear scan of the 94 rows with an exact, case-sensitive compare, so "idxopen" finds nothing.
// The result points into kRows and is never freed.
const ExportRow* FindExport(std::string_view name) {
  auto it = std::find_if(kRows.begin(), kRows.end(), [&](const ExportRow& row) { return row.name == name; });
  return it == kRows.end() ? nullptr : &*it;
}

// Any ordinal absent from the table, such as 0, a negative number or 93 to 99, yields nullptr.
const ExportRow* FindExportByOrdinal(int32_t ordinal) {
  auto it = std::find_if(kRows.begin(), kRows.end(), [&](const ExportRow& row) { return row.ordinal == ordinal; });
  return it == kRows.end() ? nullptr : &*it;
}

}  // namespace vornix32
