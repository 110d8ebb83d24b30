// The shared library VORNIX32MT as programs load it: installed by
// `cmake --install` under the engine's file name in the program folder,
// loaded by path, exporting exactly the engine's functions, and running a
// whole session through them; counters and user slots are back where they
// were afterwards, also when a program unloads the library or ends with a
// task still registered.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/api/export_table.h"
#include "platform/module.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/engine_session.h"
#include "tests/testsupport/export_names.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

// The engine laid out in the build tree's program folder.
std::string BuildTreeEngine() {
  return std::string(QEL_BUILD_DIR) + "/program/" + platform::MapModuleName("VORNIX32.DLL");
}

std::set<std::string> EngineExportNames() {
  std::set<std::string> names;
  for (const vornix32::ExportRow& row : vornix32::ExportTable())
    if (row.exporters & vornix32::kExportedByEngine) names.insert(std::string(row.name));
  return names;
}

class LibraryTest : public ::testing::Test {
 protected:
  std::string Data() {
    const std::string folder = env_.file("data");
    std::filesystem::create_directories(folder);
    return folder;
  }
  // The shared files of the installation, as bytes ("-" when missing).
  std::string State(const std::string& name) {
    const std::string path = Data() + "/" + name;
    return std::filesystem::exists(path) ? qeltest::ReadFileBytes(path) : "-";
  }
  std::unique_ptr<qeltest::PeerProcess> Peer(const std::string& library) {
    auto peer = std::make_unique<qeltest::PeerProcess>(std::string(QEL_TEST_HELPER_DIR) + "/engine_session",
                                                       std::vector<std::string>{library});
    EXPECT_EQ(peer->ReadAnswer("load"), "loaded");
    return peer;
  }

  EngineEnv env_;
};

}  // namespace

TEST_F(LibraryTest, TheInstalledLibraryExportsExactlyTheEngineFunctionsAndRunsASession) {
  // Installed by cmake --install into a prefix of the test's own.
  const std::string prefix = env_.file("prefix");
  const std::string command = std::string("'") + QEL_CMAKE_COMMAND + "' --install '" + QEL_BUILD_DIR + "' --prefix '" +
                              prefix + "' --component engine > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string installed = prefix + "/program/libVORNIX32.so";
  ASSERT_TRUE(std::filesystem::exists(installed));
  EXPECT_EQ(platform::MapModuleName("VORNIX32.DLL"), "libVORNIX32.so");

  // Exactly the engine's names of the ordinal table, by name.
  const std::set<std::string> expected = EngineExportNames();
  EXPECT_EQ(expected.size(), 93u);
  EXPECT_EQ(qeltest::DefinedDynamicSymbols(installed), expected);
  platform::ModuleHandle module = platform::LoadModule(installed);
  ASSERT_NE(module, nullptr);
  for (const vornix32::ExportRow& row : vornix32::ExportTable()) {
    const bool found = platform::GetModuleSymbol(module, std::string(row.name).c_str()) != nullptr;
    EXPECT_EQ(found, (row.exporters & vornix32::kExportedByEngine) != 0)
        << row.name << " (ordinal " << row.ordinal << ")";
  }
  EXPECT_EQ(platform::GetModuleSymbol(module, "IdxSetExternDLLPathExt"), nullptr) << "the proxy's own export";
  EXPECT_EQ(platform::GetModuleSymbol(module, "_ZN11cHandleList8InstanceEv"), nullptr) << "nothing of the C++ code";
  auto version = reinterpret_cast<decltype(&::GetDLLVersion)>(platform::GetModuleSymbol(module, "GetDLLVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 65541);

  // A program of the installation holds a task meanwhile.
  auto peer = Peer(installed);
  ASSERT_EQ(peer->Ask("register " + Data() + " 500"), "0");
  const std::string app_before = State("VORNIXS.APP"), users_before = State("curusers.lok");
  ASSERT_NE(app_before, "-");

  EngineApi api;
  std::string why;
  ASSERT_TRUE(api.Bind(module, &why)) << why;
  const SessionReport report = RunSession(api, Data(), 4711);
  EXPECT_TRUE(report.ok) << report.failure;
  EXPECT_GE(report.steps.size(), 6u);
  for (const std::string& step : report.steps) std::printf("  %s\n", step.c_str());

  EXPECT_EQ(State("VORNIXS.APP"), app_before) << "the counter of active applications is back";
  EXPECT_EQ(State("curusers.lok"), users_before) << "the user slots are back";
  EXPECT_EQ(peer->Ask("quit 500"), "0");
  EXPECT_TRUE(platform::FreeModule(module));
}

TEST_F(LibraryTest, UnloadingTheLibraryOrEndingTheProgramEndsTheTasksLeft) {
  auto holder = Peer(BuildTreeEngine());
  ASSERT_EQ(holder->Ask("register " + Data() + " 1"), "0");
  const std::string app_before = State("VORNIXS.APP"), users_before = State("curusers.lok");

  // A program that unloads the engine with a task still registered.
  {
    auto peer = Peer(BuildTreeEngine());
    ASSERT_EQ(peer->Ask("register " + Data() + " 2"), "0");
    EXPECT_NE(State("VORNIXS.APP"), app_before);
    EXPECT_EQ(peer->Ask("unload"), "ok");
    EXPECT_EQ(State("VORNIXS.APP"), app_before);
    EXPECT_EQ(State("curusers.lok"), users_before);
  }
  // A program that ends with a task still registered.
  {
    auto peer = Peer(BuildTreeEngine());
    ASSERT_EQ(peer->Ask("register " + Data() + " 3"), "0");
    EXPECT_NE(State("curusers.lok"), users_before);
  }  // "exit": the program returns from main
  EXPECT_EQ(State("VORNIXS.APP"), app_before);
  EXPECT_EQ(State("curusers.lok"), users_before);
  EXPECT_EQ(holder->Ask("quit 1"), "0");
}

// Whether a library of that path is mapped into this process.
bool Mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(library) != std::string::npos) return true;
  return false;
}

TEST_F(LibraryTest, AProgramLoadsTheLibraryAgainAfterUnloadingItAndKeepsNothingOfTheLockTable) {
  // Programs unload the engine and load it again; every cycle starts from
  // scratch, and an unload lets go of the lock table of local mode (mapping,
  // mutex and mark file), which the session's writes use.
  const std::string library = std::filesystem::canonical(BuildTreeEngine()).string();
  ASSERT_TRUE(LockTableHandles().empty());
  for (int cycle = 1; cycle <= 2; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    platform::ModuleHandle module = platform::LoadModule(library);
    ASSERT_NE(module, nullptr);
    EngineApi api;
    std::string why;
    ASSERT_TRUE(api.Bind(module, &why)) << why;
    const SessionReport report = RunSession(api, Data(), 700 + 10 * cycle);
    EXPECT_TRUE(report.ok) << report.failure;
    EXPECT_FALSE(LockTableHandles().empty()) << "the session used the lock table";
    ASSERT_TRUE(platform::FreeModule(module));
    ASSERT_FALSE(Mapped(library)) << "the library is unloaded";
    std::string held;
    for (const std::string& line : LockTableHandles()) held += "\n  " + line;
    EXPECT_EQ(held, "") << "descriptors or mappings of the lock table left after the unload";
    EXPECT_EQ(State("VORNIXS.APP"), LE32(0));
    EXPECT_EQ(State("curusers.lok"), "");
  }
}

TEST_F(LibraryTest, ASecondProcessRunsTheSessionThroughTheLibrary) {
  auto peer = Peer(BuildTreeEngine());
  const std::string answer = peer->Ask("session " + Data() + " 600");
  EXPECT_EQ(answer.substr(0, 3), "ok ") << answer;
  EXPECT_EQ(State("VORNIXS.APP"), LE32(0));
  EXPECT_EQ(State("curusers.lok"), "");
}
