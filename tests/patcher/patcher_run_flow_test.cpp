// The run flow behind the exports, with the library's units linked in: the
// engine task a run works on (a caller's task lent for the run, or the
// module's own, registered at the connect and ended at the disconnect, also
// after an earlier call lent one), the record-file layer's engine handle
// put back, and the guard that keeps every exception inside an export.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Exception.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/qelvornixs.h"
#include "patcher/exports/PatchRun.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/records/RecordFileEngine.h"
#include "tests/patcher/support/patch_engine.h"
#include "tests/patcher/support/patch_installation.h"
#include "tests/patcher/support/patch_test_support.h"
#include "platform/ui_hooks.h"
#include "tests/testsupport/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using patchtest::PatchEngine;
using patchtest::U16;

// Notes the engine task of the default database and the record-file
// layer's handle whenever the run pumps messages. The process has no way to
// show windows (no display, no Qt platform), so the progress reports only
// pump, through this pump.
class TaskProbe {
 public:
  TaskProbe() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    previous_ = platform::SetMessagePump([this] {
      TQELDatabase* db = QELDefaultDatabase();
      if (db == nullptr || !db->Connected()) return;
      databaseTask = db->hVornixs();
      recordHandle = recordfile::EngineHandle();
    });
  }
  ~TaskProbe() {
    platform::SetMessagePump(previous_);
    for (const auto& [name, value] : saved_)
      if (value) setenv(name.c_str(), value->c_str(), 1);
  }
  int32_t databaseTask = 0;
  int32_t recordHandle = 0;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::function<void()> previous_;
};

// Whether the engine knows the task: an open of an existing file on it
// succeeds.
bool TaskAlive(int32_t task, const std::string& file) {
  const int32_t previous = recordfile::ExchangeEngineHandle(task);
  DBMSClass probe;
  const bool open = probe.Open(U16(file));
  probe.TakeLastError();
  if (open) probe.Close();
  recordfile::ExchangeEngineHandle(previous);
  return open;
}

class PatchRunFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_.ok()) << engine_.error();
    fs::create_directories(inst_.OnC("OFF"));
    ASSERT_EQ(PatchEngine::MakeKeyFile(inst_.OnC("OFF/IN.DAT"), {"K001"}, 1), "");
    ASSERT_EQ(PatchEngine::MakeKeyFile(inst_.OnC("OFF/OUT.DAT"), {}, 1), "");
    inst_.Write("PROG/RUN.INI",
                "[Patch0]\r\nTestVal=DoAlways\r\nInpFile=IN.DAT,0,0,0\r\nOutFile=OUT.DAT,0,0,0\r\nAction0=2\r\n");
  }
  void TearDown() override { UseExternalEngineHandle(0); }

  String script() { return U16(inst_.OnC("PROG/RUN.INI")); }

  patchtest::PatchInstallation inst_;
  qeltest::TempDir lock_;
  PatchEngine engine_{lock_.path()};
  patchtest::BoxRecorder boxes_;
};

TEST_F(PatchRunFlow, ACallersTaskIsUsedAndLeftAliveThenTheModulesOwnIsEnded) {
  const int32_t before = recordfile::EngineHandle();
  {
    TaskProbe probe;
    mendra::RunScript(0, PatchEngine::kTask, script(), false);
    EXPECT_EQ(probe.databaseTask, PatchEngine::kTask) << "the caller's task, not a second registration";
    EXPECT_EQ(probe.recordHandle, PatchEngine::kTask);
  }
  EXPECT_EQ(recordfile::EngineHandle(), before) << "the record-file layer's handle put back";
  EXPECT_TRUE(TaskAlive(PatchEngine::kTask, inst_.OnC("OFF/IN.DAT"))) << "the caller's task is not ended";

  int32_t own = 0;
  {
    TaskProbe probe;
    mendra::RunScript(0, 0, script(), false);
    own = probe.databaseTask;
    EXPECT_EQ(probe.recordHandle, own);
  }
  EXPECT_NE(own, 0);
  EXPECT_NE(own, PatchEngine::kTask) << "a 0 handle ends the loan of the earlier call";
  EXPECT_FALSE(TaskAlive(own, inst_.OnC("OFF/IN.DAT"))) << "the module's own task ended at the disconnect";
  EXPECT_TRUE(TaskAlive(PatchEngine::kTask, inst_.OnC("OFF/IN.DAT")));
  EXPECT_FALSE(QELDefaultDatabase()->Connected());
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(PatchRunFlow, NothingLeavesAnExport) {
  mendra::GuardExport(u"Fehler bei DoExtPatch (", [] { return String(u"C:\\X.INI"); },
                      [] { throw QEL_Exception(u"kaputt"); });
  mendra::GuardExport(u"Fehler bei DoExtPatch (", [] { return String(u"C:\\X.INI"); }, [] { throw 42; });
  // A nested call (from a message handler during the pump) is refused.
  mendra::GuardExport(u"Fehler bei DoPatching (", [] { return String(u"/lib/Mendra32.so"); }, [] {
    mendra::GuardExport(u"Fehler bei DoExtPatch (", [] { return String(u"C:\\Y.INI"); }, [] { FAIL(); });
  });
  ASSERT_EQ(boxes_.boxes.size(), 3u);
  EXPECT_EQ(boxes_.boxes[0].text, u"Fehler bei DoExtPatch (C:\\X.INI)");
  EXPECT_EQ(boxes_.boxes[0].caption, u"kaputt");
  EXPECT_EQ(boxes_.boxes[1].caption, u"Unbekannter Fehler");
  EXPECT_EQ(boxes_.boxes[2].text, u"Fehler bei DoExtPatch (C:\\Y.INI)");
  EXPECT_FALSE(mendra::ExportRunning());
}

}  // namespace
