// Forwarding through the proxy: arguments and results unchanged, fallbacks
// without engine or entry point, and one search per process.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "engine/api/export_table.h"
#include "tests/proxy/support/forwarders.h"
#include "tests/proxy/support/proxy_fixture.h"

namespace {

using enginetest::Slots;

// The ordinal comes from the engine's export table. It indexes the record's per-ordinal counters
// and tells CallWithMadeArguments which signature to call with. A name not in the table gives -1.
int OrdinalOf(const char* name) {
  const vornix32::ExportRow* row = vornix32::FindExport(name);
  return row != nullptr ? row->ordinal : -1;
}

// What every forwarder answers without engine (the fallback table written
// out once more, by name).
std::map<std::string, int32_t> ExpectedFallbacks() {
  std::map<std::string, int32_t> m;
  // These forwarders answer -120 when no engine function is bound.
  for (const char* n :
       {"IdxClearFilters", "IdxSetFilter", "IdxOpen", "IdxLinkedOpen", "IdxOpenLinkFile", "IdxCreate", "IdxReCreate",
        "IdxClose", "IdxGetHeaderRecord", "IdxGetCachedHeaderRecord", "IdxGetFileSize", "IdxRead", "IdxReadExt",
        "IdxWrite", "IdxWriteExt", "IdxRewrite", "IdxRewriteExt", "IdxReWriteWrite", "IdxChangeKey", "IdxDelete",
        "IdxStartGroesser", "IdxStartGleich", "IdxStartGroeGleich", "IdxReadNext", "IdxReadNextExt", "IdxReadPrev",
        "IdxReadPrevExt", "IdxReadNextAbsolute", "IdxReadNextAbsoluteExt", "IdxLockRec", "IdxUnlockRec",
        "IdxGetRecLength", "IdxGetFileNo", "IdxGetFileNoAsLongInt", "IdxSetFileNo", "IdxSetFileNoAsLongInt",
        "IdxWriteNewFileNo", "IdxGetFileVers", "IdxSetFileVers", "IdxGetLastReadFileVersion", "IdxGetLastReadWasCD",
        "IdxGetIsLokalOpen", "IdxGetNetworkId", "IdxGetMaxCachePages", "InitIdxForProcess", "InitIdxForProcessExt",
        "QuitIdxForProcess", "IdxGetRecCount", "IdxGetRecCountInRange", "IdxGetRecCountInRangeExt",
        "IdxExtTableInitFunc", "IdxBoostStart", "GetAnzActiveApp", "GetSemaphorVal", "IdxFlushCommandQueue"})
    m[n] = -120;
  // These forwarders answer 0 without an engine.
  for (const char* n : {"IdxNewFilter", "ConvertHeader", "SetShowWrite", "SetOnlyOneApp", "ClearOnlyOneApp",
                        "LockDLLBrisko", "ClearDLLBrisko", "CreateTaskLockFile", "FreeTaskLockFile",
                        "CreateNewLockFile", "AddSemaphorVal", "IdxDangerLockFileExclusiv", "IdxStartBurstMode",
                        "IdxSetUseCommandQueue", "IdxNetworkIsInstalled", "IdxGetIsMultiThreadVornixs",
                        "IdxVorxSetDoMsgBoxLogSilent"})
    m[n] = 0;
  // This is the only forwarder whose fallback is -1. A forwarder in none of the three lists must
  // return no result at all, which ExpectEveryFallback checks through hasResult.
  m["IdxGetRecCountInBurstList"] = -1;
  return m;
}

class ProxyForwarding : public ProxyTest {
 protected:
  // Calls every forwarder once with made arguments and checks that the
  // engine at enginePath received exactly those and that its results and
  // outputs came back; `missing` names a forwarder the engine lacks.
  void ExpectEveryForwarderReaches(const std::string& enginePath, const std::string& missing = "") {
    // The record holds the calls received by the engine file at this path, counted per ordinal,
    // together with the arguments of the last call.
    QelTestEngineRecord* record = enginetest::EngineRecord(enginePath);
    ASSERT_NE(record, nullptr);
    // The count goes up once per expansion of QEL_CHECK, so the final check ties the forwarder
    // list to exactly 87 entries.
    int forwarders = 0;
// The counter for this ordinal is read before the call, so only this call's effect is measured.
// The argument slots start at zero. A missing entry point must leave the counter unchanged and
// answer -120. Every other forwarder must deliver the made arguments and hand back the engine's
// results and outputs.
#define QEL_CHECK(name)                                                                                    \
  {                                                                                                        \
    ++forwarders;                                                                                          \
    auto fn = PROXY_EXPORT(name);                                                                          \
    ASSERT_NE(fn, nullptr) << #name;                                                                       \
    const int ordinal = OrdinalOf(#name);                                                                  \
    const int before = record->perOrdinal[ordinal];                                                        \
    Slots slots(0);                                                                                        \
    enginetest::Outcome outcome = enginetest::CallWithMadeArguments(fn, ordinal, slots);                   \
    if (missing == #name) {                                                                                \
      EXPECT_EQ(record->perOrdinal[ordinal], before) << #name;                                             \
      EXPECT_EQ(outcome.result, -120) << #name;                                                            \
    } else {                                                                                               \
      enginetest::ExpectCallReached(*record, #name, ordinal, before, outcome);                              \
      enginetest::ExpectEngineOutputs(#name, fn, ordinal, slots);                                          \
    }                                                                                                      \
  }
    // This expands QEL_CHECK once for each name in the proxy's forwarder list.
    QEL_PROXY_FORWARDERS(QEL_CHECK)
#undef QEL_CHECK
    EXPECT_EQ(forwarders, 87);
  }

  // Calls every forwarder without engine: the fallbacks, and nothing
  // written into the caller's memory.
  void ExpectEveryFallback() {
    const std::map<std::string, int32_t> expected = ExpectedFallbacks();
// The slots are filled with 0x5A before the call. A fallback that wrote any output byte would
// break the memcmp against a fresh 0x5A-filled Slots.
#define QEL_CHECK(name)                                                                             \
  {                                                                                                 \
    auto fn = PROXY_EXPORT(name);                                                                   \
    ASSERT_NE(fn, nullptr) << #name;                                                                \
    Slots slots(0x5A);                                                                              \
    enginetest::Outcome outcome = enginetest::CallWithMadeArguments(fn, OrdinalOf(#name), slots);  \
    auto it = expected.find(#name);                                                                 \
    EXPECT_EQ(outcome.hasResult, it != expected.end()) << #name;                                    \
    if (it != expected.end()) {                                                                     \
      EXPECT_EQ(outcome.result, it->second) << #name;                                               \
    }                                                                                               \
    const Slots untouched(0x5A);                                                                    \
    EXPECT_EQ(std::memcmp(slots.bytes, untouched.bytes, sizeof slots.bytes), 0) << #name;           \
  }
    // This expands the fallback check once for each forwarder.
    QEL_PROXY_FORWARDERS(QEL_CHECK)
#undef QEL_CHECK
  }
};

TEST_F(ProxyForwarding, EveryForwarderPassesArgumentsAndResultsUnchanged) {
  const std::string engine = InstallEngine("full", "engine");
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  ExpectEveryForwarderReaches(engine);
}

TEST_F(ProxyForwarding, ByteArgumentsArriveAsTheBytesGiven) {
  const std::string engine = InstallEngine("full", "engine");
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  QelTestEngineRecord* record = enginetest::EngineRecord(engine);
  ASSERT_NE(record, nullptr);
  // The bytes cover both ends and both sides of 0x7F/0x80. Each byte must arrive unchanged in the
  // byte argument of all three forwarders: argument 7, 3 and 0 respectively.
  for (uint8_t b : {uint8_t{0}, uint8_t{1}, uint8_t{'N'}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
    PROXY_EXPORT(IdxSetFilter)(1, 2, 3, "a", "b", 4, 5, b);
    EXPECT_EQ(record->last.args[7], b);
    int32_t position = 0;
    PROXY_EXPORT(IdxReadPrevExt)(1, 2, nullptr, b, &position);
    EXPECT_EQ(record->last.args[3], b);
    PROXY_EXPORT(IdxVorxSetDoMsgBoxLogSilent)(b);
    EXPECT_EQ(record->last.args[0], b);
  }
}

TEST_F(ProxyForwarding, TextBuffersComeBackFromTheEngine) {
  InstallEngine("full", "engine");
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  // The buffer starts with other text, so the comparison proves that the engine's "netname" was
  // written through the proxy.
  char name[32] = "previous";
  PROXY_EXPORT(IdxGetNetworkName)(name, sizeof name);
  EXPECT_STREQ(name, "netname");
  GetIdxDataRec header{};
  // The header is filled by the engine through the caller's pointer; 4242 is the FileNo the test
  // engine writes.
  EXPECT_EQ(PROXY_EXPORT(IdxGetHeaderRecord)(1, 2, &header), TestEngineAnswer(42));
  // Packed fields are copied out (int32_t{...}): gtest binds its arguments to references.
  EXPECT_EQ(int32_t{header.FileNo}, 4242);
}

// These names are engine exports for which the proxy has no forwarder. The proxy module must not
// export them at all.
TEST_F(ProxyForwarding, TheEngineExportsWithoutForwarderAreNotExported) {
  LoadProxy();
  for (const char* name : {"IdxLockFileExclusiv", "IdxUnLockFileExclusiv", "GetDLLVersion", "IdxShowSameFiles",
                           "IdxLockFileExclusivExt", "IdxGetVersionsInfo"})
    EXPECT_EQ(platform::GetModuleSymbol(proxy_, name), nullptr) << name;
}

// There is neither a main ini file nor an engine, so every forwarder must take its fallback path.
TEST_F(ProxyForwarding, WithoutMainIniAndEngineEveryForwarderAnswersItsFallback) {
  LoadProxy();
  ExpectEveryFallback();
  // Without engine the network name is an empty text, not what the buffer
  // held; a buffer of size 0 is not touched.
  char name[8] = "garbage";
  PROXY_EXPORT(IdxGetNetworkName)(name, sizeof name);
  EXPECT_STREQ(name, "");
  char untouched[2] = {'x', 'y'};
  PROXY_EXPORT(IdxGetNetworkName)(untouched, 0);
  EXPECT_EQ(untouched[0], 'x');
  // IdxSetExternDLLPathExt answers 1 even without an engine.
  EXPECT_EQ(PROXY_EXPORT(IdxSetExternDLLPathExt)("/x", "y", 1), 1);
}

TEST_F(ProxyForwarding, TheSearchRunsOnceAndAFailedOneIsNotRepeated) {
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  // The first call runs the search. The folder named by EXEPfad is still empty, so the search
  // fails.
  EXPECT_EQ(PROXY_EXPORT(IdxOpen)(1, "A.DAT"), -120);
  // The engine appears, and the configuration points to it: still nothing.
  const std::string engine = InstallEngine("full", "engine");
  // The engine now exists where the configuration points, but the failed search is not repeated.
  EXPECT_EQ(PROXY_EXPORT(IdxOpen)(1, "A.DAT"), -120);
  // The other fallback values hold as well after a failed search.
  EXPECT_EQ(PROXY_EXPORT(IdxNewFilter)(1, 2), 0);
  EXPECT_EQ(PROXY_EXPORT(IdxGetRecCountInBurstList)(1, 2), -1);
  EXPECT_EQ(enginetest::CallsReceived(engine), 0);
}

TEST_F(ProxyForwarding, AnEngineFoundIsKeptAndNotSearchedAgain) {
  const std::string engine = InstallEngine("full", "engine");
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  EXPECT_EQ(PROXY_EXPORT(IdxOpen)(1, "A.DAT"), TestEngineAnswer(3));
  // The configuration changes to a folder without engine: the proxy keeps
  // the engine it has.
  enginetest::WriteMainIni(dir_.path() + "/data", LoginExePfad("elsewhere"));
  EXPECT_EQ(PROXY_EXPORT(IdxOpen)(1, "A.DAT"), TestEngineAnswer(3));
  // IdxOpen's counter in the record (ordinal 3) shows that both calls reached the engine kept from
  // the first search.
  EXPECT_EQ(enginetest::EngineRecord(engine)->perOrdinal[3], 2);
}

// The partial engine lacks IdxReWriteWrite. Every other forwarder is still bound to it, and only
// that one forwarder falls back.
TEST_F(ProxyForwarding, AnEngineWithoutOneExportServesAllOthers) {
  const std::string engine = InstallEngine("partial", "engine");
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  ExpectEveryForwarderReaches(engine, "IdxReWriteWrite");
  int32_t position = 5;
  // The fallback answers -120 and leaves position at 5; nothing is written through the pointer.
  EXPECT_EQ(PROXY_EXPORT(IdxReWriteWrite)(1, 2, nullptr, &position), -120);
  EXPECT_EQ(position, 5);
}

}  // namespace
