// Helpers of the engine-binding tests: a stand-in engine of tests/proxy
// installed and bound as the module's engine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text/text.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/qelvornixs.h"
#include "tests/dataset/support/dataset_installation.h"
#include "tests/dataset/support/vornix_files.h"
#include "tests/proxy/support/engine_install.h"
#include "tests/testsupport/temp_dir.h"

namespace vornixtest {

// A test installation (drive C:, "C:\DORNAKE\BLDAT" with a main ini file
// naming the lock file "C:\DATEN\LOCK.DAT") with a stand-in engine installed
// in a folder of its own and bound as the module's engine.
class StandInEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_.MainIni("[Network]\r\nLockFile=C:\\DATEN\\LOCK.DAT\r\n");
    std::filesystem::create_directories(inst_.OnC("DATEN"));
    engine_ = enginetest::InstallAsEngine(enginetest::TestEngineFile("full"), dir_.path() + "/engine");
    ASSERT_TRUE(vorx::LoadEngineLibrary(engine_));
    record_ = enginetest::EngineRecord(engine_);
    ASSERT_NE(record_, nullptr);
  }
  // The module's end (the connection, a lent task, the registered datasets
  // go), then a module as at its start for the next test of the process.
  void TearDown() override {
    FinalizeQELVornixs();
    RestartQELVornixs();
  }

  // Calls of the stand-in engine with that ordinal so far.
  int Calls(int ordinal) const { return record_->perOrdinal[ordinal]; }
  const QelTestEngineCall& Last() const { return record_->last; }

  qeltest::DatasetInstallation inst_;
  qeltest::TempDir dir_;
  std::string engine_;
  QelTestEngineRecord* record_ = nullptr;
};

// Ordinals of the stand-in engines (engine/api/export_table.h).
enum StandInOrdinal : int {
  kOrdOpen = 3,
  kOrdCreate = 4,
  kOrdLockRec = 15,
  kOrdUnlockRec = 16,
  kOrdInit = 31,
  kOrdQuit = 32,
  kOrdSetOnlyOneApp = 50,
  kOrdFreeTaskLockFile = 51,
  kOrdCreateTaskLockFile = 52,
  kOrdClearOnlyOneApp = 53,
  kOrdGetAnzActiveApp = 55,
  kOrdLinkedOpen = 63,
  kOrdBoostStart = 70,
  kOrdReadExt = 73,
  kOrdStartBurstMode = 82,
};

}  // namespace vornixtest
