// Header-only helpers of the proxy and binding tests: installing the proxy
// and the test engines under the engine's file name, writing the main ini
// file and the registry configuration, and reading a test engine's record.
#pragma once

#include <filesystem>
#include <string>

#include "platform/module.h"
#include "platform/win/registry.h"
#include "tests/proxy/support/test_engine_record.h"
#include "tests/testsupport/temp_dir.h"

namespace enginetest {

// The platform file name of "VORNIX32.DLL".
inline std::string EngineFileName() { return platform::MapModuleName("VORNIX32.DLL"); }

// A test engine of the build: "full", "partial" (no IdxReWriteWrite) or
// "extended" (with IdxStartBurstModeExt and IdxGetFileSize64).
inline std::string TestEngineFile(const std::string& kind) {
  return std::string(QEL_BUILD_DIR) + "/tests/proxy/libqeltestengine_" + kind + ".so";
}

// Copies a library into folder (created with its parents) under the engine's
// file name, mode 0755; answers the installed path.
inline std::string InstallAsEngine(const std::string& library, const std::string& folder) {
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + EngineFileName();
  std::filesystem::remove(path);
  qeltest::WriteFileBytes(path, qeltest::ReadFileBytes(library));
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  return path;
}

// Writes "BLINIT.INI" into the data folder (created with its parents).
inline std::string WriteMainIni(const std::string& dataFolder, const std::string& text) {
  std::filesystem::create_directories(dataFolder);
  const std::string path = dataFolder + "/BLINIT.INI";
  qeltest::WriteFileBytes(path, text);
  return path;
}

inline const char* kConfigKey = "Software\\Qelmont Systems\\Config";

// A value of the configuration key in the current user's (or the machine's)
// hive of the current platform root.
inline bool SetConfigValue(const std::string& name, const std::string& value, bool localMachine = false) {
  return platform::RegSetString(localMachine ? platform::RegHive::kLocalMachine : platform::RegHive::kCurrentUser,
                                kConfigKey, name, value);
}

// The record of the test engine installed at path: loads that file (one more
// use of the same library when it is loaded already) and asks it.
inline QelTestEngineRecord* EngineRecord(const std::string& path) {
  platform::ModuleHandle module = platform::LoadModule(path);
  if (module == nullptr) return nullptr;
  auto get = reinterpret_cast<QelTestEngineGetRecordFn>(platform::GetModuleSymbol(module, "QelTestEngineGetRecord"));
  return get != nullptr ? get() : nullptr;
}

// How many calls the test engine at path has received in this process (0
// when it cannot be asked).
inline int CallsReceived(const std::string& path) {
  QelTestEngineRecord* record = EngineRecord(path);
  return record != nullptr ? record->calls : 0;
}

}  // namespace enginetest
