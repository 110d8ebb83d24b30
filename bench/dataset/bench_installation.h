// The temporary installation of the dataset benchmarks: a main ini file that
// asks for locks between programs, the data folder C:\DATEN, and the engine
// loaded by path into the dataset layer's entry table (QEL_BENCH_ENGINE, or
// the built engine the target names in QEL_ENGINE_LIBRARY), with its message
// boxes silenced.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "dataset/engine/VornixEntries.h"
#include "tests/dataset/support/dataset_installation.h"

namespace qelbench {

// Makes the installation and loads the engine; on failure Why holds the
// reason and the installation is still returned (its folders are removed
// with it).
inline std::unique_ptr<qeltest::DatasetInstallation> OpenBenchInstallation(std::string& Why) {
  std::string path;
  if (const char* env = std::getenv("QEL_BENCH_ENGINE"); env && *env) path = env;
#ifdef QEL_ENGINE_LIBRARY
  if (path.empty()) path = QEL_ENGINE_LIBRARY;
#endif
  auto inst = std::make_unique<qeltest::DatasetInstallation>();
  inst->MainIni("[Network]\r\nLockFile=C:\\DATEN\\LOCK.DAT\r\nMultiApp=1\r\n");
  std::filesystem::create_directories(inst->OnC("DATEN"));
  if (path.empty() || !vorx::LoadEngineLibrary(path)) {
    Why = "engine library not loaded: " + path;
    return inst;
  }
  vorx::IdxVorxSetDoMsgBoxLogSilent(1);
  return inst;
}

}  // namespace qelbench
