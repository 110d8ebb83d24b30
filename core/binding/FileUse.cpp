/*
 * Loads the engine library once on first demand and binds each name of kBindNames into a slot
 * table, so callers fetch entry points by slot. The folder comes from the main ini file, with the
 * program's folder as fallback. A failed attempt is not repeated until UnloadEngineLibrary resets
 * the state, and a global finaliser also unloads at static destruction.
 */
#include "core/binding/FileUse.h"

#include <array>
#include <string>

#include "core/config/QELInFGl.h"
#include "core/config/cUserIniFile.h"
#include "core/logging/cScribo.h"
#include "core/text/codec.h"
#include "platform/module.h"

namespace FileUse {

namespace {

// Folders and full names hold at most this many characters.
constexpr size_t kMaxPathChars = 255;

// tried marks that a load was attempted; bound marks that the slots were filled for the current
// library.
struct BindingState {
  platform::ModuleHandle library = nullptr;
  bool tried = false;
  bool bound = false;
  std::array<void*, kBindNames.size()> entries{};
  String path;
};

BindingState g_state;

void Log(const String& message, bool loaded) {
  try {
    cScribo* scribo = cScribo::GetScribo();
    if (scribo == nullptr) return;
    cScriboLogger* logger = scribo->GetLogger(u"qel.core.fileuse");
    if (loaded)
      logger->info(message);
    else
      logger->warn(message);
  } catch (...) {
    // Logging never stops the engine from being used.
  }
}

// folder + one separator + "VORNIX32.DLL", loaded when both fit.
platform::ModuleHandle LoadFrom(const String& folder) {
  if (folder.empty() || folder.size() > kMaxPathChars) return nullptr;
  const String path = JoinConfigPath(folder, u"" VORNIX32_DLL_NAME);
  if (path.size() > kMaxPathChars) return nullptr;
  return platform::LoadModule(UnicodeToUtf8(path));
}

// The configured folder, else the program's folder.
platform::ModuleHandle LoadEngineLibrary(const String& folder) {
  platform::ModuleHandle library = LoadFrom(folder);
  if (library == nullptr) library = LoadFrom(GetProgramFolder());
  return library;
}

void BindEngineProcs() {
  for (size_t i = 0; i < kBindNames.size(); ++i) {
    const std::string name(kBindNames[i]);
    // Each slot holds whatever the symbol lookup answers, and binding counts as done regardless,
    // so callers test each slot for nullptr.
    g_state.entries[i] = platform::GetModuleSymbol(g_state.library, name.c_str());
  }
  g_state.bound = true;
}

// Frees the library at the module's end.
struct Finaliser {
  ~Finaliser() { UnloadEngineLibrary(); }
} g_finaliser;

}  // namespace

bool EnsureEngineLoaded() {
  if (!g_state.tried) {
    g_state.tried = true;
    try {
      String folder;
      {
        // The ini object is scoped so it is destroyed before the library is loaded.
        cMainIniFile mainIni(false);
        folder = mainIni.ReadNetString(u"Login", u"EXEPfad", u"", u"EXEPfad");
      }
      g_state.library = LoadEngineLibrary(folder);
      if (g_state.library != nullptr) {
        g_state.path = Utf8ToUnicode(platform::ModuleFileName(g_state.library));
        Log(u"Engine library loaded: " + g_state.path, true);
      } else {
        Log(u"No engine library in \"" + folder + u"\" nor in the program's folder", false);
      }
    } catch (...) {
      // No data folder or no main ini file: the module stays without engine.
    }
  }
  // Slots are filled once per loaded library; bound stops repeated symbol lookups on later calls.
  if (g_state.library != nullptr && !g_state.bound) BindEngineProcs();
  return g_state.library != nullptr;
}

void* BoundEntry(size_t slot) {
  EnsureEngineLoaded();
  // Out-of-range slots yield nullptr, and so do all slots while no library is loaded, since
  // entries stay cleared.
  return slot < g_state.entries.size() ? g_state.entries[slot] : nullptr;
}

bool IsEngineProcBound(std::string_view name) {
  const size_t slot = BindSlot(name);
  return slot < kBindNames.size() && BoundEntry(slot) != nullptr;
}

void UnloadEngineLibrary() {
  if (g_state.library != nullptr) platform::FreeModule(g_state.library);
  g_state.library = nullptr;
  // Clearing tried lets the next EnsureEngineLoaded read the ini file and load again.
  g_state.entries.fill(nullptr);
  g_state.bound = false;
  g_state.tried = false;
  g_state.path.clear();
}

String EngineLibraryPath() { return g_state.path; }

int32_t InitIdxForProcessStr(int32_t task, const String& lockFile, int32_t network) {
  // A lock file name that the ANSI conversion reports as lossy is refused with idxResBadLockFile,
  // and a conversion exception becomes idxResException.
  bool lossy = false;
  AnsiString name;
  try {
    name = UnicodeToAnsi(lockFile, &lossy);
  } catch (...) {
    return idxResException;
  }
  if (lossy) return idxResBadLockFile;
  return FileUse::InitIdxForProcess(task, name.c_str(), network);
}

int32_t IdxReadExtPrefetched(int32_t task, int32_t file, void* buffer, int32_t* position) {
  return FileUse::IdxReadExt(task, file, buffer, position);
}

int32_t IdxStartBurstModeExt(int32_t task, int32_t file, int32_t mode, int32_t flag) {
  // The extended entry point is used when bound; otherwise the flag is dropped and the plain
  // burst-mode call answers.
  auto extended = reinterpret_cast<TIdxStartBurstModeExt>(BoundEntry(BindSlot("IdxStartBurstModeExt")));
  if (extended != nullptr) return extended(task, file, mode, flag);
  return FileUse::IdxStartBurstMode(task, file, mode);  // 0 when missing too
}

}  // namespace FileUse
