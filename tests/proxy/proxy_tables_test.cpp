// The proxy's tables (bind order, fallbacks) and its exported names, against
// the interface written out here a second time.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/api/export_table.h"
#include "proxy/ProxyTables.h"
#include "tests/testsupport/export_names.h"

namespace {

// The names the proxy looks up, in order.
const char* const kBindOrder =
    "IdxClearFilters, IdxSetFilter, IdxNewFilter, IdxSetOldFilter, IdxOpen, IdxLinkedOpen, IdxOpenLinkFile, "
    "IdxCreate, IdxGetHeaderRecord, IdxGetCachedHeaderRecord, IdxGetFileSize, IdxClose, IdxRead, IdxWrite, "
    "IdxRewrite, IdxChangeKey, IdxDelete, IdxStartGroesser, IdxStartGleich, IdxStartGroeGleich, IdxReadNext, "
    "IdxReadPrev, IdxLockFileExclusiv, IdxLockFileExclusivExt, IdxUnLockFileExclusiv, IdxLockRec, IdxUnlockRec, "
    "IdxGetRecLength, IdxGetFileNo, IdxSetFileNo, IdxGetFileNoAsLongInt, IdxSetFileNoAsLongInt, "
    "IdxWriteNewFileNo, IdxSetFileVers, IdxGetFileVers, IdxNetworkIsInstalled, IdxSetNetworkIsInstalled, "
    "IdxGetNetworkName, IdxGetNetworkId, IdxSetRetries, IdxSetMaxCachePages, IdxGetMaxCachePages, "
    "InitIdxForProcess, InitIdxForProcessExt, QuitIdxForProcess, IdxCloseTemp, IdxCloseTempExt, IdxGetRecCount, "
    "IdxGetRecCountInRange, IdxExtTableInitFunc, IdxReadNextAbsolute, IdxReadNextAbsoluteExt, ConvertHeader, "
    "IdxFlushAllData, TestDublNo, SetShowWrite, IdxBoostEnd, IdxBoostStart, SetOnlyOneApp, ClearOnlyOneApp, "
    "FreeTaskLockFile, CreateTaskLockFile, CreateNewLockFile, GetAnzActiveApp, LockDLLBrisko, ClearDLLBrisko, "
    "AddSemaphorVal, GetSemaphorVal, IdxGetLastReadFileVersion, IdxGetLastReadWasCD, IdxReCreate, IdxReadExt, "
    "IdxReadNextExt, IdxReadPrevExt, IdxGetRecCountInRangeExt, IdxWriteExt, IdxRewriteExt, IdxReWriteWrite, "
    "IdxGetIsLokalOpen, IdxVorxSetDoMsgBoxLogSilent, IdxDangerLockFileExclusiv, IdxDangerUnLockFileExclusiv, "
    "IdxStartBurstMode, IdxEndBurstMode, IdxSetUseCommandQueue, IdxSetCheckCmdQueueErr, "
    "IdxGetRecCountInBurstList, IdxGetIsMultiThreadVornixs, IdxReInitThreadData, IdxFlushCommandQueue";

// Fallbacks without engine, by group; "nothing" is a forwarder without result.
const char* const kMinus120 =
    "IdxClearFilters, IdxSetFilter, IdxOpen, IdxLinkedOpen, IdxOpenLinkFile, IdxCreate, IdxReCreate, IdxClose, "
    "IdxGetHeaderRecord, IdxGetCachedHeaderRecord, IdxGetFileSize, IdxRead, IdxReadExt, IdxWrite, IdxWriteExt, "
    "IdxRewrite, IdxRewriteExt, IdxReWriteWrite, IdxChangeKey, IdxDelete, IdxStartGroesser, IdxStartGleich, "
    "IdxStartGroeGleich, IdxReadNext, IdxReadNextExt, IdxReadPrev, IdxReadPrevExt, IdxReadNextAbsolute, "
    "IdxReadNextAbsoluteExt, IdxLockRec, IdxUnlockRec, IdxGetRecLength, IdxGetFileNo, IdxGetFileNoAsLongInt, "
    "IdxSetFileNo, IdxSetFileNoAsLongInt, IdxWriteNewFileNo, IdxGetFileVers, IdxSetFileVers, "
    "IdxGetLastReadFileVersion, IdxGetLastReadWasCD, IdxGetIsLokalOpen, IdxGetNetworkId, IdxGetMaxCachePages, "
    "InitIdxForProcess, InitIdxForProcessExt, QuitIdxForProcess, IdxGetRecCount, IdxGetRecCountInRange, "
    "IdxGetRecCountInRangeExt, IdxExtTableInitFunc, IdxBoostStart, GetAnzActiveApp, GetSemaphorVal, "
    "IdxFlushCommandQueue";
// Forwarders whose fallback result is 0. They are kept apart from kNothing, whose entries also
// carry 0, because only these have that 0 compared.
const char* const kZero =
    "IdxNewFilter, ConvertHeader, SetShowWrite, SetOnlyOneApp, ClearOnlyOneApp, LockDLLBrisko, ClearDLLBrisko, "
    "CreateTaskLockFile, FreeTaskLockFile, CreateNewLockFile, AddSemaphorVal, IdxDangerLockFileExclusiv, "
    "IdxStartBurstMode, IdxSetUseCommandQueue, IdxNetworkIsInstalled, IdxGetIsMultiThreadVornixs, "
    "IdxVorxSetDoMsgBoxLogSilent";
// The only forwarder whose fallback result is -1.
const char* const kMinusOne = "IdxGetRecCountInBurstList";
// Forwarders without a result. FallbackPerForwarder checks only that their row is marked as a
// procedure and never looks at its result field.
const char* const kNothing =
    "IdxGetNetworkName, IdxSetNetworkIsInstalled, IdxSetRetries, IdxSetMaxCachePages, IdxCloseTemp, "
    "IdxCloseTempExt, IdxFlushAllData, IdxSetOldFilter, IdxBoostEnd, IdxEndBurstMode, "
    "IdxDangerUnLockFileExclusiv, IdxReInitThreadData, IdxSetCheckCmdQueueErr, TestDublNo";

// Compares the proxy's bind table slot by slot with kBindOrder, so a reordering fails even when
// the set of names is unchanged. The 90 is asserted on the expected list first, so a broken
// literal fails there rather than as a size mismatch.
TEST(ProxyTables, BindsTheNinetyNamesInOrder) {
  const std::vector<std::string> expected = qeltest::Words(kBindOrder);
  ASSERT_EQ(expected.size(), 90u);
  ASSERT_EQ(vorxproxy::kBindNames.size(), expected.size());
  // The streamed index puts the first differing slot in the failure message.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(vorxproxy::kBindNames[i], expected[i]) << i;
}

// Builds each name's expected fallback from the four groups. It then walks the proxy's fallback
// table once, checking that each row appears once and belongs to a group. Each row must also have
// that group's kind and result, be exported by the proxy and have a bind slot.
TEST(ProxyTables, FallbackPerForwarder) {
  // Maps each name to its expected result and whether it is a procedure.
  std::map<std::string, std::pair<int32_t, bool>> expected;  // result, procedure
  for (const std::string& n : qeltest::Words(kMinus120)) expected[n] = {-120, false};
  for (const std::string& n : qeltest::Words(kZero)) expected[n] = {0, false};
  for (const std::string& n : qeltest::Words(kMinusOne)) expected[n] = {-1, false};
  // The 0 paired with procedures is never compared, because a row's result is checked only when
  // f.procedure is false.
  for (const std::string& n : qeltest::Words(kNothing)) expected[n] = {0, true};
  // The groups hold 55, 17, 1 and 14 names, which make 87. A name listed in two groups would
  // collapse into one map entry, leave the count short, and keep the later group's fallback.
  ASSERT_EQ(expected.size(), 87u);

  // Collects the names met so far. insert answers false in its second member on a repeat, which
  // flags a name present twice in kFallbacks.
  std::set<std::string> seen;
  for (const vorxproxy::Fallback& f : vorxproxy::kFallbacks) {
    const std::string name(f.name);
    EXPECT_TRUE(seen.insert(name).second) << name;
    auto it = expected.find(name);
    // Stops at a row whose name is in no group, because it->second below must not be read through
    // the end iterator.
    ASSERT_NE(it, expected.end()) << name;
    EXPECT_EQ(f.procedure, it->second.second) << name;
    if (!f.procedure) {
      EXPECT_EQ(f.result, it->second.first) << name;
    }
    // Every forwarder is an engine export the proxy exports, and is bound.
    const vornix32::ExportRow* row = vornix32::FindExport(name);
    // Stops before row is dereferenced when the forwarder's name is missing from the engine's
    // export table.
    ASSERT_NE(row, nullptr) << name;
    // kExportedByProxy is a bit of the row's exporters mask, so the test looks at that bit alone.
    EXPECT_TRUE(row->exporters & vornix32::kExportedByProxy) << name;
    // The answer must fall below kBindNames.size(), so each forwarder has a real slot of the bind
    // order.
    EXPECT_LT(vorxproxy::BindSlot(name), vorxproxy::kBindNames.size()) << name;
  }
  // Every row is distinct and every name was found in the 87-entry map. This count therefore makes
  // the table hold each group name exactly once.
  EXPECT_EQ(seen.size(), 87u);
}

// Reads the defined dynamic symbols of the built proxy library and compares them, as a set, with
// the export table rows marked kExportedByProxy.
TEST(ProxyLibrary, ExportsExactlyItsForwardersAndItsOwnFunction) {
  const std::set<std::string> exported = qeltest::DefinedDynamicSymbols(QEL_PROXY_FILE);
  std::set<std::string> expected;
  for (const vornix32::ExportRow& row : vornix32::ExportTable())
    if (row.exporters & vornix32::kExportedByProxy) expected.insert(std::string(row.name));
  // 88 is one more than the 87 forwarders; the test's name gives the extra entry to the library's
  // own function.
  EXPECT_EQ(expected.size(), 88u);
  // Set equality fails on an extra symbol of the library as well as on a missing one.
  EXPECT_EQ(exported, expected);
}

}  // namespace
