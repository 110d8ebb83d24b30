// The module's engine entry table: what it answers before it is filled, how
// a library (engine or proxy by path, the engine beside a library that links
// the dataset layer) or the menu's run-time binding fills it, and that every
// entry point passes arguments and results through unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/binding/FileUse.h"
#include "core/config/QELInFGl.h"
#include "core/config/cQELRegConfig.h"
#include "core/text/codec.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/VornixEntriesFill.h"
#include "dataset/engine/VornixsErrors.h"
#include "dataset/engine/cVornixs.h"
#include "dataset/engine/qelvornixs.h"
#include "engine/api/export_table.h"
#include "platform/module.h"
#include "platform/win/win_error.h"
#include "tests/dataset/support/vornix_support.h"
#include "tests/proxy/support/forwarders.h"

namespace {

using enginetest::Slots;

int OrdinalOf(std::string_view name) { return vornix32::FindExport(name)->ordinal; }

// Calls every entry point of the table and checks each against the answer
// of its row without engine (the rows' values are the run-time binding's,
// checked by its own tests).
int ExpectEveryEntryAnswersItsFallback() {
  int entries = 0;
#define QEL_CHECK(name)                                                                                    \
  ++entries;                                                                                               \
  enginetest::ExpectEntryAnswers(#name, vorx::name, static_cast<decltype(&::name)>(nullptr), OrdinalOf(#name), \
                                 vorx::kEntries[vorx::Slot(#name)].procedure,                               \
                                 vorx::kEntries[vorx::Slot(#name)].result);
  QEL_VORX_ENTRY_POINTS(QEL_CHECK)
#undef QEL_CHECK
  return entries;
}

// Calls every entry point and checks that the stand-in engine received it
// with the same arguments and that its answer came back.
int ExpectEveryEntryReaches(QelTestEngineRecord* record) {
  int entries = 0;
#define QEL_CHECK(name)                                                                                    \
  ++entries;                                                                                               \
  enginetest::ExpectEntryReachesEngine(*record, #name, vorx::name, static_cast<decltype(&::name)>(nullptr), \
                                       OrdinalOf(#name));
  QEL_VORX_ENTRY_POINTS(QEL_CHECK)
#undef QEL_CHECK
  return entries;
}

class EntryTable : public ::testing::Test {
 protected:
  // The table is filled once per module, the menu's binding tries its load
  // once, and the data folder and the registry's configuration are read
  // once: each test starts and ends with none of them (and a module as at
  // its start), also where the tests share a process.
  void SetUp() override { Forget(); }
  void TearDown() override {
    FinalizeQELVornixs();
    RestartQELVornixs();
    Forget();
  }
  static void Forget() {
    vorx::ReleaseEngine();
    FileUse::UnloadEngineLibrary();
    ClearCachedQELDir();
    cQELRegConfig::releaseRegConfig();
  }
  std::string Install(const std::string& kind, const std::string& folder) {
    return enginetest::InstallAsEngine(enginetest::TestEngineFile(kind), dir_.path() + "/" + folder);
  }
  qeltest::DatasetInstallation inst_;
  qeltest::TempDir dir_;
};

TEST_F(EntryTable, UnfilledEveryEntryPointAnswersAsWithoutEngine) {
  EXPECT_EQ(ExpectEveryEntryAnswersItsFallback(), 91);
  char text[8] = "garbage";
  vorx::IdxGetNetworkName(text, sizeof text);
  EXPECT_STREQ(text, "");
  std::strcpy(text, "garbage");
  EXPECT_EQ(vorx::IdxGetVersionsInfo(text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(vorx::IsEntryFilled("IdxOpen"));
  EXPECT_EQ(vorx::EngineLibraryPath(), "");
}

TEST_F(EntryTable, FilledFromALibraryEveryEntryPointReachesItUnchanged) {
  const std::string engine = Install("full", "engine");
  ASSERT_TRUE(vorx::LoadEngineLibrary(engine));
  QelTestEngineRecord* record = enginetest::EngineRecord(engine);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(ExpectEveryEntryReaches(record), 91);
  EXPECT_EQ(vorx::EngineLibraryPath(), engine);
  char text[16] = "";
  EXPECT_EQ(vorx::IdxGetVersionsInfo(text, sizeof text), 6);
  EXPECT_STREQ(text, "direkt");

  // Released, the table answers as without engine again.
  vorx::ReleaseEngine();
  EXPECT_EQ(vorx::IdxOpen(7, "A.DAT"), -120);
  EXPECT_EQ(vorx::EngineLibraryPath(), "");
  EXPECT_EQ(record->perOrdinal[3], 1);
}

TEST_F(EntryTable, ANameTheLibraryLacksAnswersItsFallback) {
  const std::string engine = Install("partial", "engine");  // no IdxReWriteWrite
  ASSERT_TRUE(vorx::LoadEngineLibrary(engine));
  EXPECT_FALSE(vorx::IsEntryFilled("IdxReWriteWrite"));
  EXPECT_TRUE(vorx::IsEntryFilled("IdxRewriteExt"));
  int32_t position = 0;
  EXPECT_EQ(vorx::IdxReWriteWrite(7, 1, nullptr, &position), -120);
  EXPECT_EQ(vorx::IdxRewriteExt(7, 1, nullptr, &position), TestEngineAnswer(78));
}

TEST_F(EntryTable, ALibraryThatCannotBeLoadedLeavesTheTableAsItWas) {
  const std::string engine = Install("full", "engine");
  ASSERT_TRUE(vorx::LoadEngineLibrary(engine));
  const std::string writable = Install("full", "writable");
  std::filesystem::permissions(writable, std::filesystem::perms::others_write, std::filesystem::perm_options::add);
  EXPECT_FALSE(vorx::LoadEngineLibrary(writable));
  EXPECT_FALSE(vorx::LoadEngineLibrary(dir_.path() + "/missing/libVORNIX32.so"));
  EXPECT_FALSE(vorx::LoadEngineLibrary("libVORNIX32.so"));  // never through the search path
  EXPECT_EQ(vorx::IdxOpen(7, "A.DAT"), TestEngineAnswer(3));
  EXPECT_EQ(vorx::EngineLibraryPath(), engine);
  EXPECT_EQ(enginetest::CallsReceived(writable), 0);
}

// Whether the library file is mapped into this process.
bool Mapped(const std::string& library) {
  const std::string maps = qeltest::ReadFileBytes("/proc/self/maps");
  return maps.find(std::filesystem::canonical(library).string()) != std::string::npos;
}

int32_t OpenStandIn(int32_t, const char*) { return 4711; }

// A filler that replaces slots of the table filled from a library hands the
// table a use of that same library: the table keeps one use, so released,
// the library goes (and the next load finds it as at its start).
TEST_F(EntryTable, ReplacedEntriesOfTheLoadedLibraryLeaveItUnloadedWhenReleased) {
  // The first library of a process to define a unique symbol stays loaded
  // to the process's end: a copy loaded before takes that part.
  ASSERT_TRUE(vorx::LoadEngineLibrary(Install("full", "first")));
  vorx::ReleaseEngine();
  const std::string engine = Install("full", "engine");
  ASSERT_TRUE(vorx::LoadEngineLibrary(engine));
  ASSERT_TRUE(vorx::LoadEngineLibrary(engine));  // a second load of the same library
  vorx::EntryAddresses addresses{};
  for (size_t i = 0; i < addresses.size(); ++i) addresses[i] = vorx::EntryAddress(i);
  addresses[vorx::Slot("IdxOpen")] = reinterpret_cast<void*>(&OpenStandIn);
  vorx::ReplaceEntries(addresses, platform::LoadModule(engine));
  EXPECT_EQ(vorx::IdxOpen(7, "A.DAT"), 4711);
  EXPECT_EQ(vorx::EngineLibraryPath(), engine);
  EXPECT_TRUE(Mapped(engine));

  vorx::ReleaseEngine();
  EXPECT_EQ(vorx::IdxOpen(7, "A.DAT"), -120);
  EXPECT_FALSE(Mapped(engine)) << "no use of the library is left";
}

TEST_F(EntryTable, FilledFromTheRunTimeBindingEveryCallGoesThroughIt) {
  const std::string engine = Install("full", "engine");
  inst_.MainIni("[Login]\r\nEXEPfad=" + dir_.path() + "/engine\r\n");
  vorx::UseFileUseBinding();
  QelTestEngineRecord* record = enginetest::EngineRecord(engine);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(ExpectEveryEntryReaches(record), 91);
  EXPECT_EQ(FileUse::EngineLibraryPath(), Utf8ToUnicode(engine));
  EXPECT_EQ(vorx::EngineLibraryPath(), "");  // the binding holds the library
}

TEST_F(EntryTable, MenuBindingWithoutEngineEveryWrapperAnswersAsWithoutEngineAndConnectNamesMinus120) {
  // The menu's binding finds no engine (EXEPfad names an empty folder, and
  // the program's folder holds none).
  std::filesystem::create_directories(dir_.path() + "/empty");
  inst_.MainIni("[Login]\r\nEXEPfad=" + dir_.path() + "/empty\r\n[Network]\r\nLockFile=C:\\DATEN\\LOCK.DAT\r\n");
  std::filesystem::create_directories(inst_.OnC("DATEN"));
  vorx::UseFileUseBinding();
  EXPECT_EQ(ExpectEveryEntryAnswersItsFallback(), 91);
  EXPECT_FALSE(FileUse::EnsureEngineLoaded());

  // The wrappers pass the binding's answers on.
  EXPECT_EQ(vorx::IdxOpenStr(7, u"C:\\DATEN\\A.DAT"), -120);
  EXPECT_EQ(vorx::IdxCreateStr(7, u"C:\\DATEN\\A.DAT"), -120);
  EXPECT_EQ(vorx::InitIdxForProcessStr(7, u"C:\\DATEN\\LOCK.DAT", 0), -120);
  EXPECT_EQ(vorx::IdxLinkedOpenStr(7, u"A.DAT", u"B.DAT"), -120);
  EXPECT_EQ(vorx::IdxBoostStartIfFlag(7, 1, 1, nullptr, nullptr, true), -120);
  int32_t position = 0;
  EXPECT_EQ(vorx::IdxReadExtPrefetched(7, 1, nullptr, &position), -120);
  // The -1/0 functions answer 0 (false), as the binding does.
  EXPECT_EQ(vorx::CreateTaskLockFileStr(7, u"JOB"), 0);
  EXPECT_EQ(vorx::FreeTaskLockFileStr(7, u"JOB"), 0);
  EXPECT_EQ(vorx::IdxStartBurstModeExt(7, 1, 0, 0), 0);

  // Connecting names the binding's -120 with its "Netz" and "Lockfile" lines.
  TQELDatabase* db = QELDefaultDatabase();
  try {
    db->SetConnected(true);
    FAIL() << "connected without engine";
  } catch (const EVornixsOnlyOneApp&) {
    FAIL() << "wrong class";
  } catch (const EVornixs& e) {
    EXPECT_EQ(e.Message(),
              u"Beim Verbinden mit der Vornixs ist der Fehler -120 aufgetreten !\r\nNetz\t0\r\nLockfile\t"
              u"C:\\DATEN\\LOCK.DAT");
  }
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->hVornixs(), ModuleTaskNumber());  // remembered after the failure
}

// The installer support library and the patcher load the engine installed
// beside themselves: a library linking the dataset layer, loaded from a
// folder with a stand-in engine, binds that engine and not the one beside
// the program, and has a task number of its own.
TEST_F(EntryTable, ALibraryLoadsTheEngineBesideItself) {
  const std::string beside = Install("full", "lib");
  const std::string module = dir_.path() + "/lib/libqeldatasetmodule.so";
  qeltest::WriteFileBytes(module, qeltest::ReadFileBytes(QEL_DATASET_TEST_MODULE));
  std::filesystem::permissions(module, std::filesystem::perms::owner_all);
  const std::string other = Install("full", "other");
  ASSERT_TRUE(vorx::LoadEngineLibrary(other));  // the program's own table

  platform::ModuleHandle library = platform::LoadModule(module);
  ASSERT_NE(library, nullptr) << platform::GetLastError();
  auto load = reinterpret_cast<int32_t (*)()>(platform::GetModuleSymbol(library, "QelDatasetModuleLoadEngine"));
  auto open = reinterpret_cast<int32_t (*)(const char*)>(platform::GetModuleSymbol(library, "QelDatasetModuleOpen"));
  auto task = reinterpret_cast<int32_t (*)()>(platform::GetModuleSymbol(library, "QelDatasetModuleTaskNumber"));
  ASSERT_TRUE(load != nullptr && open != nullptr && task != nullptr);

  EXPECT_EQ(open("A.DAT"), -120);  // nothing filled yet in the library
  EXPECT_EQ(load(), 1);
  EXPECT_EQ(open("A.DAT"), TestEngineAnswer(3));
  EXPECT_EQ(enginetest::CallsReceived(beside), 1);
  EXPECT_EQ(enginetest::CallsReceived(other), 0);
  EXPECT_NE(task(), ModuleTaskNumber());
  EXPECT_TRUE(platform::FreeModule(library));
}

}  // namespace
