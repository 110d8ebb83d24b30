// The menu's run-time binding of the engine: its tables, its answers without
// engine, where it loads the engine from, and the derived entry points. The
// load is attempted once per module lifetime, so each case is a test of its
// own, which unloads the engine before and after it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/binding/FileUse.h"
#include "core/config/QELInFGl.h"
#include "core/config/cQELRegConfig.h"
#include "core/text/codec.h"
#include "engine/api/export_table.h"
#include "platform/path.h"
#include "tests/proxy/support/engine_install.h"
#include "tests/proxy/support/forwarders.h"
#include "tests/testsupport/export_names.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/scoped_environment.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using enginetest::Slots;

// ---- Tables ----

const char* const kBindOrder =
    "IdxClearFilters, IdxSetFilter, IdxNewFilter, IdxSetOldFilter, IdxOpen, IdxLinkedOpen, IdxOpenLinkFile, "
    "IdxCreate, IdxGetHeaderRecord, IdxGetCachedHeaderRecord, IdxGetFileSize, IdxGetFileSize64, IdxClose, IdxRead, "
    "IdxWrite, IdxRewrite, IdxChangeKey, IdxDelete, IdxStartGroesser, IdxStartGleich, IdxStartGroeGleich, "
    "IdxReadNext, IdxReadPrev, IdxLockFileExclusiv, IdxLockFileExclusivExt, IdxUnLockFileExclusiv, IdxLockRec, "
    "IdxUnlockRec, IdxGetRecLength, IdxGetFileNo, IdxSetFileNo, IdxGetFileNoAsLongInt, IdxSetFileNoAsLongInt, "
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
    "IdxGetRecCountInBurstList, IdxGetIsMultiThreadVornixs, IdxReInitThreadData, IdxFlushCommandQueue, "
    "IdxGetVersionsInfo, IdxBoostStartExt, IdxPreFetchExt, IdxStartBurstModeExt";

// Answers without engine: the binding's own table ...
const char* const kBindingMinus120 =
    "IdxClearFilters, IdxSetFilter, IdxOpen, IdxGetCachedHeaderRecord, IdxClose, IdxDelete, IdxStartGroesser, "
    "IdxStartGleich, IdxStartGroeGleich, IdxReadNext, IdxReadPrev, IdxLockRec, IdxUnlockRec, InitIdxForProcess, "
    "QuitIdxForProcess, IdxReadNextAbsoluteExt, GetAnzActiveApp, IdxReadExt, IdxReadNextExt, IdxReadPrevExt, "
    "IdxGetRecCountInRangeExt, IdxWriteExt, IdxRewriteExt, IdxReWriteWrite";
// Engine names that answer 0 without an engine, from the binding's own table; ExpectedFallbacks
// marks them as functions, so their result is compared.
const char* const kBindingZero =
    "SetOnlyOneApp, ClearOnlyOneApp, IdxDangerLockFileExclusiv, IdxStartBurstMode, IdxSetUseCommandQueue";
// Procedures of the binding's own table: they return nothing, so ExpectedFallbacks gives them
// result 0 only as a placeholder, and FallbackOfEveryEntryPoint never compares it.
const char* const kBindingNothing = "IdxDangerUnLockFileExclusiv, IdxEndBurstMode, IdxSetCheckCmdQueueErr";
// ... completed by the proxy's answers for the same names ...
const char* const kProxyMinus120 =
    "IdxLinkedOpen, IdxOpenLinkFile, IdxCreate, IdxReCreate, IdxGetHeaderRecord, IdxGetFileSize, IdxRead, "
    "IdxWrite, IdxRewrite, IdxChangeKey, IdxReadNextAbsolute, IdxGetRecLength, IdxGetFileNo, "
    "IdxGetFileNoAsLongInt, IdxSetFileNo, IdxSetFileNoAsLongInt, IdxWriteNewFileNo, IdxGetFileVers, "
    "IdxSetFileVers, IdxGetLastReadFileVersion, IdxGetLastReadWasCD, IdxGetIsLokalOpen, IdxGetNetworkId, "
    "IdxGetMaxCachePages, InitIdxForProcessExt, IdxGetRecCount, IdxGetRecCountInRange, IdxExtTableInitFunc, "
    "IdxBoostStart, GetSemaphorVal, IdxFlushCommandQueue";
// Functions of the proxy's table that answer 0 without an engine, recorded as {0, false}.
const char* const kProxyZero =
    "IdxNewFilter, ConvertHeader, SetShowWrite, LockDLLBrisko, ClearDLLBrisko, CreateTaskLockFile, "
    "FreeTaskLockFile, CreateNewLockFile, AddSemaphorVal, IdxNetworkIsInstalled, IdxGetIsMultiThreadVornixs, "
    "IdxVorxSetDoMsgBoxLogSilent";
// Procedures of the proxy's table; as with kBindingNothing, only the procedure flag is checked for
// them.
const char* const kProxyNothing =
    "IdxGetNetworkName, IdxSetNetworkIsInstalled, IdxSetRetries, IdxSetMaxCachePages, IdxCloseTemp, "
    "IdxCloseTempExt, IdxFlushAllData, IdxSetOldFilter, IdxBoostEnd, IdxReInitThreadData, TestDublNo";
// ... and for the four engine names neither gives: the lock functions the
// engine ignores answer -120 or nothing, the version text 0.
const char* const kOwnMinus120 = "IdxLockFileExclusiv, IdxLockFileExclusivExt";
// Without an engine IdxGetVersionsInfo also empties the caller's buffer, as the first Binding test
// checks, besides answering 0.
const char* const kOwnZero = "IdxGetVersionsInfo";
// The one lock name answered with nothing; like the other procedures, it is checked only for its
// procedure flag.
const char* const kOwnNothing = "IdxUnLockFileExclusiv";

// One expected fallback row: the value a function answers without an engine, or, when procedure is
// true, an unused 0.
struct Expected {
  int32_t result;
  bool procedure;
};

// Merges every list into one map keyed by name, so a name listed twice fails through emplace's
// false second. The counts add up to 24+5+3 + 31+12+11 + 1 + 2+1+1 = 91 names.
std::map<std::string, Expected> ExpectedFallbacks() {
  std::map<std::string, Expected> m;
  auto add = [&](const char* list, Expected e) {
    for (const std::string& n : qeltest::Words(list)) EXPECT_TRUE(m.emplace(n, e).second) << "twice: " << n;
  };
  add(kBindingMinus120, {-120, false});
  add(kBindingZero, {0, false});
  add(kBindingNothing, {0, true});
  add(kProxyMinus120, {-120, false});
  add(kProxyZero, {0, false});
  add(kProxyNothing, {0, true});
  add("IdxGetRecCountInBurstList", {-1, false});
  add(kOwnMinus120, {-120, false});
  add(kOwnZero, {0, false});
  add(kOwnNothing, {0, true});
  return m;
}

// The 95 names must match kBindOrder in order; a mismatch reports its index. Each name that
// FindExport knows must also carry kExportedByEngine.
TEST(BindingTables, BindsTheNinetyFiveNamesInOrder) {
  const std::vector<std::string> expected = qeltest::Words(kBindOrder);
  ASSERT_EQ(expected.size(), 95u);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(FileUse::kBindNames[i], expected[i]) << i;
  // Every engine export but GetDLLVersion and IdxShowSameFiles, and the four
  // names of no export.
  int engineNames = 0;
  for (const std::string& name : expected) {
    const vornix32::ExportRow* row = vornix32::FindExport(name);
    if (row != nullptr) {
      ++engineNames;
      EXPECT_TRUE(row->exporters & vornix32::kExportedByEngine) << name;
    }
  }
  // 95 bound names minus the 91 exports gives the four non-exports. These are IdxGetFileSize64,
  // IdxBoostStartExt, IdxPreFetchExt and IdxStartBurstModeExt: the only kBindOrder names that have
  // no fallback row.
  EXPECT_EQ(engineNames, 91);
}

// Each row of FileUse::kFallbacks must be a known name with the expected procedure flag. The
// result is compared only for functions, because a procedure's result is never returned.
TEST(BindingTables, FallbackOfEveryEntryPoint) {
  const std::map<std::string, Expected> expected = ExpectedFallbacks();
  ASSERT_EQ(expected.size(), 91u);
  for (const FileUse::Fallback& f : FileUse::kFallbacks) {
    auto it = expected.find(std::string(f.name));
    ASSERT_NE(it, expected.end()) << f.name;
    EXPECT_EQ(f.procedure, it->second.procedure) << f.name;
    if (!f.procedure) {
      EXPECT_EQ(f.result, it->second.result) << f.name;
    }
  }
  // Equal sizes, together with every row being found, keep the table from holding a name that the
  // expected lists lack.
  EXPECT_EQ(FileUse::kFallbacks.size(), expected.size());
}

// ---- Calls ----

int OrdinalOf(std::string_view name) { return vornix32::FindExport(name)->ordinal; }

// Every entry point of an engine export.
#define QEL_BINDING_ENTRIES(X)                                                                                      \
  QEL_PROXY_FORWARDERS(X) X(IdxLockFileExclusiv) X(IdxLockFileExclusivExt) X(IdxUnLockFileExclusiv)                \
  X(IdxGetVersionsInfo)

// Each test gets its own scoped platform root and temporary folder. Everything cached by the
// binding is dropped before and after the test, so a case never sees an engine or configuration
// left by another.
class Binding : public ::testing::Test {
 public:
  // The load is tried once per module lifetime, and the data folder and
  // the registry's configuration are read once per process: each test
  // starts and ends without them, also where the tests share a process.
  void SetUp() override { Forget(); }
  void TearDown() override { Forget(); }
  // Unloads the engine first, which also clears the one-time attempt. It then drops the cached
  // data folder and the registry configuration, so the next call reads all three again.
  static void Forget() {
    FileUse::UnloadEngineLibrary();
    ClearCachedQELDir();
    cQELRegConfig::releaseRegConfig();
  }

  // Installs the test engine of the given kind as the engine file in <temp>/folder. The returned
  // path is what EngineLibraryPath, CallsReceived and EngineRecord are compared with.
  std::string InstallEngine(const std::string& kind, const std::string& folder) {
    return enginetest::InstallAsEngine(enginetest::TestEngineFile(kind), dir_.path() + "/" + folder);
  }
  // The data folder <temp>/data with this main ini file.
  void MainIni(const std::string& text) {
    // Points the configuration value "Dir" at <temp>/data, then writes the main ini file there;
    // the binding reads EXEPfad from that file.
    ASSERT_TRUE(enginetest::SetConfigValue("Dir", dir_.path() + "/data"));
    enginetest::WriteMainIni(dir_.path() + "/data", text);
  }
  // For example, ExePfad("/t/engine") yields "[Login]\r\nEXEPfad=/t/engine\r\n", with CRLF line
  // ends as in the files the tests write.
  std::string ExePfad(const std::string& folder) { return "[Login]\r\nEXEPfad=" + folder + "\r\n"; }

  // Declared before dir_, so the platform root is set up before the temporary folder exists and
  // torn down after it is removed.
  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
};

// With no main ini the first call fails. Each entry point is called through ExpectEntryAnswers,
// using a null pointer of the export's own type so that the call has that export's signature.
TEST_F(Binding, WithoutMainIniEveryEntryPointAnswersItsFallbackAndIsNotRetried) {
  const std::map<std::string, Expected> expected = ExpectedFallbacks();
  int entries = 0;
// Counts the expansions so that the macro list is proven to cover all 91 entry points.
#define QEL_CHECK(name)                                                                                  \
  ++entries;                                                                                             \
  enginetest::ExpectEntryAnswers(#name, FileUse::name, static_cast<decltype(&::name)>(nullptr),          \
                                 OrdinalOf(#name), expected.at(#name).procedure, expected.at(#name).result);
  QEL_BINDING_ENTRIES(QEL_CHECK)
#undef QEL_CHECK
  EXPECT_EQ(entries, 91);
  // Text buffers get an empty text.
  char text[8] = "garbage";
  FileUse::IdxGetNetworkName(text, sizeof text);
  EXPECT_STREQ(text, "");
  std::strcpy(text, "garbage");
  EXPECT_EQ(FileUse::IdxGetVersionsInfo(text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  // Entry points derived from the bound names answer like the names they build on: 0 for burst
  // mode and -120 for a read.
  EXPECT_EQ(FileUse::IdxStartBurstModeExt(1, 2, 3, 4), 0);
  EXPECT_EQ(FileUse::IdxReadExtPrefetched(1, 2, nullptr, nullptr), -120);
  EXPECT_FALSE(FileUse::IsEngineProcBound("IdxOpen"));

  // The main ini file and the engine appear: no second attempt.
  const std::string engine = InstallEngine("full", "engine");
  MainIni(ExePfad(dir_.path() + "/engine"));
  EXPECT_EQ(FileUse::IdxOpen(7, "A.DAT"), -120);
  EXPECT_FALSE(FileUse::EnsureEngineLoaded());
  EXPECT_EQ(enginetest::CallsReceived(engine), 0);
  EXPECT_EQ(FileUse::EngineLibraryPath(), u"");
}

// Every entry point must reach the installed engine under its own ordinal, with arguments and
// result passed unchanged.
TEST_F(Binding, EveryEntryPointPassesArgumentsAndResultsUnchanged) {
  const std::string engine = InstallEngine("full", "engine");
  MainIni(ExePfad(dir_.path() + "/engine"));
  QelTestEngineRecord* record = enginetest::EngineRecord(engine);
  ASSERT_NE(record, nullptr);
  int entries = 0;
#define QEL_CHECK(name)                                                                                       \
  ++entries;                                                                                                  \
  enginetest::ExpectEntryReachesEngine(*record, #name, FileUse::name, static_cast<decltype(&::name)>(nullptr), \
                                       OrdinalOf(#name));
  QEL_BINDING_ENTRIES(QEL_CHECK)
#undef QEL_CHECK
  EXPECT_EQ(entries, 91);
  EXPECT_EQ(FileUse::EngineLibraryPath(), Utf8ToUnicode(engine));
  char text[16] = "";
  // 6 is the length of the text "direkt" that the test engine writes into the buffer.
  EXPECT_EQ(FileUse::IdxGetVersionsInfo(text, sizeof text), 6);
  EXPECT_STREQ(text, "direkt");
}

// name is used both as the test-name suffix and as the printed parameter, through PrintTo and the
// generator in INSTANTIATE_TEST_SUITE_P.
struct FolderCase {
  const char* name;
  const char* exePfad;
};
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class BindingFolder : public Binding, public ::testing::WithParamInterface<FolderCase> {};

// Drive C is mapped to <temp>/c, so each spelling of C:\DORNAKE\BRELLOCK, with or without a
// trailing backslash and in any case, must resolve to the same engine and reach it exactly once.
TEST_P(BindingFolder, LoadsTheEngineOfThatFolder) {
  // C: is <temp>/c; the engine lies in C:\DORNAKE\BRELLOCK.
  const std::string engine = InstallEngine("full", "c/DORNAKE/BRELLOCK");
  ASSERT_TRUE(platform::SetDriveMapping("C", dir_.path() + "/c"));
  MainIni(ExePfad(GetParam().exePfad));
  // TestEngineAnswer is keyed by ordinal; the burst-mode tests pair TestEngineAnswer(82) with a
  // recorded ordinal 82.
  EXPECT_EQ(FileUse::IdxOpen(7, "A.DAT"), TestEngineAnswer(3));
  EXPECT_EQ(enginetest::CallsReceived(engine), 1);
}

const FolderCase kFolders[] = {
    {"WithoutTrailingBackslash", "C:\\DORNAKE\\BRELLOCK"},
    {"WithTrailingBackslash", "C:\\DORNAKE\\BRELLOCK\\"},
    {"InOtherCase", "c:\\dornake\\brellock"},
};
// Names the cases after FolderCase::name, so a case reads, for example,
// ExePfad/BindingFolder.LoadsTheEngineOfThatFolder/InOtherCase.
INSTANTIATE_TEST_SUITE_P(ExePfad, BindingFolder, ::testing::ValuesIn(kFolders),
                         [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// With WorkStation set to 4, the EXEPfad of [Karte4] wins over the one in [Login]. Both folders
// hold an engine, so only the loaded path tells which section was used.
TEST_F(Binding, TheWorkstationsSectionNamesItsOwnFolder) {
  InstallEngine("full", "engA");
  const std::string b = InstallEngine("full", "engB");
  ASSERT_TRUE(enginetest::SetConfigValue("WorkStation", "4"));
  MainIni("[Login]\r\nEXEPfad=" + dir_.path() + "/engA\r\n[Network]\r\nInstalled=1\r\n[Karte4]\r\nEXEPfad=" +
          dir_.path() + "/engB\r\n");
  EXPECT_EQ(FileUse::IdxOpen(7, "A.DAT"), TestEngineAnswer(3));
  EXPECT_EQ(FileUse::EngineLibraryPath(), Utf8ToUnicode(b));
}

// Adding the group-write bit alone makes the engine file refused: no entry point is bound, and
// calls answer their fallback.
TEST_F(Binding, RefusedEngineFilesAreNotLoaded) {
  const std::string engine = InstallEngine("full", "engine");
  std::filesystem::permissions(engine, std::filesystem::perms::group_write, std::filesystem::perm_options::add);
  MainIni(ExePfad(dir_.path() + "/engine"));
  EXPECT_EQ(FileUse::IdxOpen(7, "A.DAT"), -120);
  EXPECT_FALSE(FileUse::IsEngineProcBound("IdxOpen"));
}

// A relative EXEPfad is not resolved against the working folder, even when that folder holds the
// engine.
TEST_F(Binding, RelativeFolderIsNotTakenFromTheWorkingFolder) {
  InstallEngine("full", "engine");
  qeltest::ScopedWorkingFolder working(dir_.path());
  MainIni(ExePfad("engine"));
  EXPECT_EQ(FileUse::IdxOpen(7, "A.DAT"), -120);
}

// Appends 31-character steps until the folder is longer than 255. With a 20-character temp path,
// the length goes 25, 56, …, 242, 273.
TEST_F(Binding, FolderLongerThan255CharactersCountsAsNotGiven) {
  std::string folder = dir_.path() + "/long";
  while (folder.size() <= 255) folder += "/" + std::string(30, 'y');
  enginetest::InstallAsEngine(enginetest::TestEngineFile("full"), folder);
  MainIni(ExePfad(folder));
  EXPECT_EQ(FileUse::IdxOpen(7, "A.DAT"), -120);
}

// A missing entry point is not bound, yet the others still are. Its fallback leaves the output
// argument untouched, so position stays 3.
TEST_F(Binding, AnEngineWithoutOneEntryPoint) {
  InstallEngine("partial", "engine");
  MainIni(ExePfad(dir_.path() + "/engine"));
  int32_t position = 3;
  EXPECT_EQ(FileUse::IdxReWriteWrite(7, 1, nullptr, &position), -120);
  EXPECT_EQ(position, 3);
  EXPECT_FALSE(FileUse::IsEngineProcBound("IdxReWriteWrite"));
  EXPECT_TRUE(FileUse::IsEngineProcBound("IdxRewriteExt"));
  EXPECT_EQ(FileUse::IdxRewriteExt(7, 1, nullptr, &position), TestEngineAnswer(78));
}

// The full engine lacks the extended name, so the call falls back to ordinal 82 with the first
// three arguments. The fourth argument, 4, is dropped.
TEST_F(Binding, BurstModeExtFallsBackToBurstMode) {
  const std::string engine = InstallEngine("full", "engine");
  MainIni(ExePfad(dir_.path() + "/engine"));
  QelTestEngineRecord* record = enginetest::EngineRecord(engine);
  EXPECT_EQ(FileUse::IdxStartBurstModeExt(7, 2, 3, 4), TestEngineAnswer(82));
  EXPECT_EQ(record->last.ordinal, 82);
  ASSERT_EQ(record->last.argc, 3);
  EXPECT_EQ(record->last.args[0], 7);
  EXPECT_EQ(record->last.args[1], 2);
  EXPECT_EQ(record->last.args[2], 3);
}

// The extended engine has the name itself, so all four arguments reach ordinal 110.
TEST_F(Binding, BurstModeExtOfAnEngineThatHasIt) {
  const std::string engine = InstallEngine("extended", "engine");
  MainIni(ExePfad(dir_.path() + "/engine"));
  QelTestEngineRecord* record = enginetest::EngineRecord(engine);
  EXPECT_EQ(FileUse::IdxStartBurstModeExt(7, 2, 3, 4), TestEngineAnswer(110));
  EXPECT_EQ(record->last.ordinal, 110);
  EXPECT_EQ(record->last.argc, 4);
  EXPECT_EQ(record->last.args[3], 4);
}

// IsEngineProcBound reports only names in the bind list that the engine resolved. GetDLLVersion is
// exported but not in that list, and an unknown name is false too.
TEST_F(Binding, IsEngineProcBoundTellsWhatTheEngineHas) {
  InstallEngine("extended", "engine");
  MainIni(ExePfad(dir_.path() + "/engine"));
  EXPECT_TRUE(FileUse::IsEngineProcBound("IdxOpen"));
  EXPECT_TRUE(FileUse::IsEngineProcBound("IdxGetVersionsInfo"));
  EXPECT_TRUE(FileUse::IsEngineProcBound("IdxGetFileSize64"));
  EXPECT_TRUE(FileUse::IsEngineProcBound("IdxStartBurstModeExt"));
  EXPECT_FALSE(FileUse::IsEngineProcBound("IdxPreFetchExt"));
  EXPECT_FALSE(FileUse::IsEngineProcBound("IdxBoostStartExt"));
  EXPECT_FALSE(FileUse::IsEngineProcBound("GetDLLVersion"));  // exported, but not bound
  EXPECT_FALSE(FileUse::IsEngineProcBound("NoSuchName"));
}

// After the unload, the ini is pointed at engB. The next call starts a new attempt, loads engB,
// and engB counts exactly the one call.
TEST_F(Binding, UnloadingClearsTheAttemptSoTheNextCallLoadsAgain) {
  const std::string a = InstallEngine("full", "engA");
  const std::string b = InstallEngine("full", "engB");
  MainIni(ExePfad(dir_.path() + "/engA"));
  EXPECT_EQ(FileUse::IdxOpen(7, "A.DAT"), TestEngineAnswer(3));
  FileUse::UnloadEngineLibrary();
  EXPECT_EQ(FileUse::EngineLibraryPath(), u"");
  MainIni(ExePfad(dir_.path() + "/engB"));
  EXPECT_EQ(FileUse::IdxOpen(7, "A.DAT"), TestEngineAnswer(3));
  EXPECT_EQ(FileUse::EngineLibraryPath(), Utf8ToUnicode(b));
  EXPECT_EQ(enginetest::CallsReceived(b), 1);
}

// The UTF-16 name reaches the engine in Windows-1252, so ü becomes the single byte 0xFC; the other
// arguments pass unchanged.
TEST_F(Binding, InitIdxForProcessStrPassesTheNameInWindows1252) {
  const std::string engine = InstallEngine("full", "engine");
  MainIni(ExePfad(dir_.path() + "/engine"));
  QelTestEngineRecord* record = enginetest::EngineRecord(engine);
  EXPECT_EQ(FileUse::InitIdxForProcessStr(7, u"C:\\B\u00fcro\\LOCK.DAT", -1), TestEngineAnswer(31));
  EXPECT_EQ(record->last.ordinal, 31);
  EXPECT_STREQ(record->last.texts[0], "C:\\B\xfcro\\LOCK.DAT");
  EXPECT_EQ(record->last.args[0], 7);
  EXPECT_EQ(record->last.args[2], -1);
  // A name Windows-1252 cannot hold is refused; the engine sees nothing.
  const int before = record->calls;
  // Ω has no Windows-1252 code. The call answers idxResBadLockFile without reaching the engine, so
  // the engine's call count stays the same.
  EXPECT_EQ(FileUse::InitIdxForProcessStr(7, u"C:\\\u03a9\\LOCK.DAT", 0), idxResBadLockFile);
  EXPECT_EQ(record->calls, before);
}

// ---- The program's folder ----

class BindingInProgramFolder : public Binding {
 public:
  // Copies binding_host into <temp>/folder with mode 0755, so neither group nor others may write
  // it. The tests below run this copy through PeerProcess and install the engine in the same
  // folder.
  std::string InstallProgram(const std::string& folder) {
    std::filesystem::create_directories(dir_.path() + "/" + folder);
    const std::string program = dir_.path() + "/" + folder + "/binding_host";
    std::filesystem::copy_file(std::string(QEL_TEST_HELPER_DIR) + "/binding_host", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec |
                                              std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
    return program;
  }
};

// EXEPfad names an existing folder that holds no engine. The host then loads the engine beside its
// own program file and reports that path.
TEST_F(BindingInProgramFolder, AFolderWithoutEngineFallsBackToTheProgramsFolder) {
  const std::string program = InstallProgram("prog");
  const std::string engine = InstallEngine("full", "prog");
  std::filesystem::create_directories(dir_.path() + "/empty");
  MainIni(ExePfad(dir_.path() + "/empty"));
  qeltest::PeerProcess host(program);
  EXPECT_EQ(host.Ask("call IdxOpen"), std::to_string(TestEngineAnswer(3)));
  EXPECT_EQ(host.Ask("path"), engine);
}

// An empty EXEPfad is taken as the program's folder: the host loads the engine installed beside
// it.
TEST_F(BindingInProgramFolder, AnEmptyFolderMeansTheProgramsFolder) {
  const std::string program = InstallProgram("prog");
  const std::string engine = InstallEngine("full", "prog");
  MainIni("[Login]\r\nEXEPfad=\r\n");
  qeltest::PeerProcess host(program);
  EXPECT_EQ(host.Ask("call IdxOpen"), std::to_string(TestEngineAnswer(3)));
  EXPECT_EQ(host.Ask("path"), engine);
}

// "Dir" points at a folder with no main ini. Even with an engine beside the program, nothing is
// loaded: IdxOpen answers -120, and the host answers "-" for the path.
TEST_F(BindingInProgramFolder, WithoutMainIniNothingIsLoadedEvenBesideTheProgram) {
  const std::string program = InstallProgram("prog");
  InstallEngine("full", "prog");
  ASSERT_TRUE(enginetest::SetConfigValue("Dir", dir_.path() + "/nodata"));
  qeltest::PeerProcess host(program);
  EXPECT_EQ(host.Ask("call IdxOpen"), "-120");
  EXPECT_EQ(host.Ask("path"), "-");
}

}  // namespace
