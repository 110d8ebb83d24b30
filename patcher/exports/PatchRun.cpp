#include "patcher/exports/PatchRun.h"

#include "core/base/Exception.h"
#include "core/config/QELInFGl.h"
#include "core/strings/Paths.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/names/cNameServer.h"
#include "patcher/run/cQELExistingFiles.h"
#include "patcher/progress/TFrmPatchProgress.h"
#include "patcher/records/RecordFileEngine.h"
#include "patcher/run/cQELPatch.h"
#include "platform/file.h"
#include "platform/path.h"

namespace mendra {

namespace {

// The exports run on the caller's thread, one at a time.
bool g_nameServerReady = false;
platform::WindowHandle g_applicationWindow = 0;
bool g_exportRunning = false;

constexpr char16_t kUnknownError[] = u"Unbekannter Fehler";

// Step 1: the module's server filled from the ini files becomes the
// current one, unless a server was installed already (a program that links
// the patcher's units and filled its own).
void EnsureNameServer() {
  if (g_nameServerReady) return;
  g_nameServerReady = true;
  cNameServer* installed = cNameServer::MakeCurrent(nullptr);
  cNameServer::MakeCurrent(installed != nullptr ? installed : cNameServer::IniNameServer());
}

// Steps 1 to 3; null for a missing script, after its box: the run has
// nothing to do then, and connects nothing (a second box about the
// database would hide the first).
std::unique_ptr<cQELPatch> ReadScript(platform::WindowHandle owner, const String& script) {
  EnsureNameServer();
  if (!ConfigFileExists(script)) {
    platform::MessageBox(owner, u"Die Patchdatei wurde nicht gefunden:\r\n" + script, script,
                         platform::kMbOk | platform::kMbIconInformation);
    return nullptr;
  }
  return std::make_unique<cQELPatch>(script);
}

// Step 4's guard: the default database disconnects at the end of the scope.
class Connection {
 public:
  Connection() : FDatabase(QELDefaultDatabase()) {
    if (FDatabase == nullptr) throw QEL_Exception(u"Keine Datenbank");
    FDatabase->SetConnected(true);
  }
  ~Connection() {
    try {
      FDatabase->SetConnected(false);
    } catch (...) {
      // The run's own failure (when there is one) is what the caller sees.
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  TQELDatabase& database() { return *FDatabase; }
  // The disconnect of step 8, whose failure is the run's failure.
  void disconnect() { FDatabase->SetConnected(false); }

 private:
  TQELDatabase* FDatabase;
};

// Step 6's guard: the record-file layer's engine handle is put back at the
// end of the scope.
class EngineHandle {
 public:
  explicit EngineHandle(int32_t handle) : FPrevious(recordfile::ExchangeEngineHandle(handle)) {}
  ~EngineHandle() { recordfile::ExchangeEngineHandle(FPrevious); }
  EngineHandle(const EngineHandle&) = delete;
  EngineHandle& operator=(const EngineHandle&) = delete;

 private:
  int32_t FPrevious;
};

// Runs the steps 4 to 6 around work, then step 8.
template <typename Work>
void Connected(platform::WindowHandle window, int32_t hWorkInst, Work&& work) {
  UseExternalEngineHandle(hWorkInst);
  Connection connection;
  g_applicationWindow = window;
  {
    EngineHandle handle(connection.database().hVornixs());
    work();
  }
  connection.disconnect();
}

void ShowErrorBox(const String& text, const String& caption) noexcept {
  try {
    platform::MessageBox(text, caption, platform::kMbOk | platform::kMbIconError);
  } catch (...) {
    // Nothing may leave an export.
  }
}

}  // namespace

String ModuleFile() {
  return Utf8ToUnicode(platform::ModuleFilePath(reinterpret_cast<const void*>(&ModuleFile)));
}

String OwnScriptFile() {
  const String module = ModuleFile();
  String base = EraseFileExt(ExtractFileName(module));
  if (LowerCase(ExtractFileExt(module)) == u".so" && base.starts_with(u"lib")) base = base.substr(3);
  return ExtractFilePath(module) + base + u".INI";
}

platform::WindowHandle ApplicationWindow() { return g_applicationWindow; }

bool ExportRunning() { return g_exportRunning; }

void RunScript(platform::WindowHandle window, int32_t hWorkInst, const String& script, bool onlyExistingDBs) {
  std::unique_ptr<cQELPatch> patch = ReadScript(window, script);
  if (!patch) return;
  Connected(window, hWorkInst, [&] {
    const cPStringList& existing = cQELExistingFiles::getInstance()->getFileNames(*patch, false);
    cPatchProgressWindowSink progress;
    patch->doPatch(onlyExistingDBs, existing);
  });
}

void LoadFilesOfScript(platform::WindowHandle window, int32_t hWorkInst, const String& script) {
  std::unique_ptr<cQELPatch> patch = ReadScript(window, script);
  if (!patch) return;
  Connected(window, hWorkInst, [&] { cQELExistingFiles::getInstance()->loadAllFiles(*patch); });
}

void WritePatchInfosStrParam(const String& script) {
  try {
    std::unique_ptr<cQELPatch> patch = ReadScript(0, script);
    if (patch) patch->writeAllPatchDones();
  } catch (const Exception& e) {
    ShowErrorBox(u"Fehler bei WritePatchInfosStrParam(" + script + u")", e.Message());
  } catch (...) {
    ShowErrorBox(u"Fehler bei WritePatchInfosStrParam(" + script + u")", kUnknownError);
  }
}

void GuardExport(const String& prefix, const std::function<String()>& path,
                 const std::function<void()>& body) noexcept {
  const bool nested = g_exportRunning;
  String caption;
  try {
    if (nested) throw QEL_Exception(u"Ein Patchlauf läuft bereits");
    g_exportRunning = true;
    body();
    g_exportRunning = false;
    return;
  } catch (const Exception& e) {
    caption = e.Message();
  } catch (...) {
    caption = kUnknownError;
  }
  if (!nested) g_exportRunning = false;
  String named;
  try {
    named = path();
  } catch (...) {
    // The box goes out without the path.
  }
  ShowErrorBox(prefix + named + u")", caption);
}

}  // namespace mendra
