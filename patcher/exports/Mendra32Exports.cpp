// The library's seven exports (include/mendra32.h): arguments in, the
// run flow of PatchRun.h, every failure in the export's error box.
#include "core/logging/cScribo.h"
#include "core/text/codec.h"
#include "include/mendra32.h"
#include "patcher/exports/PatchRun.h"

namespace {

// A null pointer gives an empty String; otherwise the bytes are converted through AnsiToUnicode.
String Text(const char* text) { return text != nullptr ? AnsiToUnicode(text) : String(); }

}  // namespace

extern "C" {

// Runs the script named after the module itself with work instance 0 and no limit to existing
// files; an error box names the module file.
void DoPatching(uintptr_t window) {
  mendra::GuardExport(u"Fehler bei DoPatching (", &mendra::ModuleFile,
                      [&] { mendra::RunScript(window, 0, mendra::OwnScriptFile(), false); });
}

// Behaves like DoExtExtPatch with onlyExistingDBs 0.
void DoExtPatch(uintptr_t window, int32_t hWorkInst, const char* scriptPath) {
  DoExtExtPatch(window, hWorkInst, scriptPath, 0);
}

void DoExtExtPatch(uintptr_t window, int32_t hWorkInst, const char* scriptPath, uint8_t onlyExistingDBs) {
  // Converted only when needed: once by the body for the run, and once more by GuardExport for the
  // error box's path.
  const auto script = [&] { return Text(scriptPath); };
  mendra::GuardExport(u"Fehler bei DoExtPatch (", script,
                      [&] { mendra::RunScript(window, hWorkInst, script(), onlyExistingDBs != 0); });
}

void LoadFilesOfPatch(uintptr_t window, int32_t hWorkInst, const char* scriptPath) {
  const auto script = [&] { return Text(scriptPath); };
  mendra::GuardExport(u"Fehler bei LoadFilesOfPatch (", script,
                      [&] { mendra::LoadFilesOfScript(window, hWorkInst, script()); });
}

// On failure, the box names the module file rather than the script.
void WritePatchInfos(void) {
  mendra::GuardExport(u"Fehler bei  WritePatchInfos (", &mendra::ModuleFile,
                      [] { mendra::WritePatchInfosStrParam(mendra::OwnScriptFile()); });
}

void WritePatchInfosExt(const char* scriptPath) {
  const auto script = [&] { return Text(scriptPath); };
  mendra::GuardExport(u"Fehler bei  WritePatchInfosExt (", script,
                      [&] { mendra::WritePatchInfosStrParam(script()); });
}

// Not wrapped in GuardExport, so it runs even during a patch run and never shows a box.
void Mendra32DoScriboModuleConfig(void) {
  try {
    // When GetScribo answers null, nothing is configured.
    if (cScribo* root = cScribo::GetScribo()) root->tsaDoModuleConfig();
  } catch (...) {
    // The logging library reports its own configuration errors; nothing may
    // leave an export.
  }
}

}  // extern "C"
