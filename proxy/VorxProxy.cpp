#include "proxy/VorxProxy.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/config/QELInFGl.h"
#include "core/text/codec.h"
#include "include/vornix32.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/path.h"
#include "proxy/ProxyConfig.h"
#include "proxy/ProxyTables.h"

namespace vorxproxy {

namespace {

// Process-wide state, cleared when the proxy is loaded. The one-time search
// runs under the mutex; afterwards the bound entry points are only read.
struct ProxyState {
  platform::ModuleHandle engine = nullptr;
  bool tried = false;
  String externFolder;
  String libraryFileName;
  bool externGiven = false;
  bool copy = false;
  std::array<void*, kBindNames.size()> bound{};
  bool allFound = false;
};

ProxyState g_state;
std::mutex g_mutex;
std::atomic<bool> g_ready{false};

// Set when the proxy's end begins (the program's end, or the proxy's
// unload). A call after that gets the fallback: the engine goes with the
// proxy, and what a new search would read (the state above, the
// configuration, the platform layer's file table) is being freed. A program
// meets this when an exit handler it registered before it loaded the proxy
// (the dataset layer's finaliser can be one) calls the engine: such a
// handler runs after the proxy's static objects are gone. Constant-
// initialised and trivially destroyed, so it can still be read then.
constinit std::atomic<bool> g_ended{false};

// Set while this thread runs the search. An engine whose start-up code calls
// an exported name that the dynamic linker binds to this proxy (an engine
// built without -Bsymbolic, loaded by a program that links the proxy) comes
// back here during the search; it gets the fallback instead of waiting for
// the lock its own thread holds.
thread_local bool t_searching = false;

const String kEngineName = u"" VORNIX32_DLL_NAME;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsAbsolutePath(const String& path) {
  if (!path.empty() && path[0] == u'/') return true;
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') return true;
  return path.size() >= 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
         path[1] == u':' && IsSeparator(path[2]);
}

String LastComponent(const String& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return path.substr(i);
  return path;
}

// Whether a file name is the engine's ("VORNIX32.DLL" or its platform name,
// in any case).
bool IsEngineFileName(const String& name) {
  return platform::NamesEqualIgnoreCase(platform::MapModuleName(UnicodeToUtf8(name)),
                                        platform::MapModuleName(VORNIX32_DLL_NAME));
}

platform::ModuleHandle OwnModule() {
  static const int marker = 0;
  return platform::ModuleHandleOfAddress(&marker);
}

// Loads a library by path and keeps it only when it is an engine: neither
// this proxy nor another one.
platform::ModuleHandle LoadChecked(const String& path) {
  if (path.empty() || path.size() > kMaxPathChars) return nullptr;
  platform::ModuleHandle module = platform::LoadModule(UnicodeToUtf8(path));
  if (module == nullptr) return nullptr;
  if (module == OwnModule() || platform::GetModuleSymbol(module, "IdxSetExternDLLPathExt") != nullptr) {
    platform::FreeModule(module);
    return nullptr;
  }
  return module;
}

// The library file name of IdxSetExternDLLPathExt: an absolute path to a
// file with the engine's name, or the bare engine name (the program's
// folder). Anything else is not loaded.
platform::ModuleHandle LoadLibraryFileName(const String& name) {
  if (name.empty() || !IsEngineFileName(LastComponent(name))) return nullptr;
  if (LastComponent(name).size() == name.size()) return static_cast<platform::ModuleHandle>(LoadEngineLib(String()));
  if (!IsAbsolutePath(name)) return nullptr;
  return LoadChecked(name);
}

void ClearBinding() {
  g_state.bound.fill(nullptr);
  g_state.allFound = false;
}

// Looks up every name in order; true when all were found.
bool BindEngineProcs() {
  ClearBinding();
  if (g_state.engine == nullptr) return false;
  bool all = true;
  for (size_t i = 0; i < kBindNames.size(); ++i) {
    const std::string name(kBindNames[i]);
    g_state.bound[i] = platform::GetModuleSymbol(g_state.engine, name.c_str());
    all = all && g_state.bound[i] != nullptr;
  }
  g_state.allFound = all;
  return all;
}

void Search() {
  String exePfad;
  try {
    exePfad = ReadEngineFolder();
  } catch (...) {
    exePfad.clear();
  }
  const bool copyToExtern = g_state.externGiven && g_state.copy;
  bool copied = false;
  if (copyToExtern)
    copied = CopyEngineVerified(exePfad, g_state.externFolder);
  else
    g_state.engine = static_cast<platform::ModuleHandle>(LoadEngineLib(exePfad));
  if (g_state.engine == nullptr && g_state.externGiven) {
    if (copied) g_state.engine = static_cast<platform::ModuleHandle>(LoadEngineLib(g_state.externFolder));
    if (g_state.engine == nullptr) g_state.engine = LoadLibraryFileName(g_state.libraryFileName);
  }
  if (g_state.engine == nullptr) return;
  if (!BindEngineProcs() && copyToExtern) {
    platform::FreeModule(g_state.engine);
    g_state.engine = LoadLibraryFileName(g_state.libraryFileName);
    BindEngineProcs();
  }
}

String Limited(const AnsiString& text) {
  String value = AnsiToUnicode(text);
  return value.size() > kMaxPathChars ? String() : value;
}

// Creates the folder and every missing parent; true when it exists after.
bool ForceDirectories(const String& folder) {
  for (size_t i = 1; i < folder.size(); ++i) {
    if (!IsSeparator(folder[i]) || IsSeparator(folder[i - 1])) continue;
    const String prefix = folder.substr(0, i);
    if (prefix.size() == 2 && prefix[1] == u':') continue;  // "C:"
    if (!ConfigDirectoryExists(prefix)) platform::CreateDirectory(UnicodeToUtf8(prefix));
  }
  if (!ConfigDirectoryExists(folder)) platform::CreateDirectory(UnicodeToUtf8(folder));
  return ConfigDirectoryExists(folder);
}

bool SameBytes(const std::string& first, const std::string& second) {
  platform::FileHandle a =
      platform::CreateFile(first, platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting, 0);
  if (a == platform::kInvalidFileHandle) return false;
  platform::FileHandle b =
      platform::CreateFile(second, platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting, 0);
  if (b == platform::kInvalidFileHandle) {
    platform::CloseHandle(a);
    return false;
  }
  std::vector<char> bufferA(64 * 1024), bufferB(64 * 1024);
  bool same = true;
  for (;;) {
    uint32_t readA = 0, readB = 0;
    if (!platform::ReadFile(a, bufferA.data(), static_cast<uint32_t>(bufferA.size()), &readA) ||
        !platform::ReadFile(b, bufferB.data(), static_cast<uint32_t>(bufferB.size()), &readB) || readA != readB ||
        !std::equal(bufferA.begin(), bufferA.begin() + readA, bufferB.begin())) {
      same = false;
      break;
    }
    if (readA == 0) break;
  }
  platform::CloseHandle(a);
  platform::CloseHandle(b);
  return same;
}

// Frees the engine when the proxy is unloaded (or the process ends); every
// later call answers the fallback.
struct Finaliser {
  ~Finaliser() {
    g_ended.store(true, std::memory_order_release);
    FreeEngineLib();
  }
} g_finaliser;

}  // namespace

void* LoadEngineLib(const String& folder) {
  const String path = JoinConfigPath(folder.empty() ? GetProgramFolder() : folder, kEngineName);
  return LoadChecked(path);
}

bool CopyEngineVerified(const String& sourceFolder, const String& targetFolder) {
  if (sourceFolder.empty() || !IsAbsolutePath(targetFolder)) return false;
  const String source = JoinConfigPath(sourceFolder, kEngineName);
  const String target = JoinConfigPath(targetFolder, kEngineName);
  if (source.size() > kMaxPathChars || target.size() > kMaxPathChars) return false;
  const std::string from = platform::MapModulePath(UnicodeToUtf8(source));
  const std::string to = platform::MapModulePath(UnicodeToUtf8(target));
  if (!ConfigFileExists(Utf8ToUnicode(from))) return false;  // nothing to copy: the target stays as it is
  if (!ForceDirectories(targetFolder)) return false;
  // An earlier copy is unlinked rather than overwritten: a process that has
  // it loaded keeps its mapping intact.
  platform::DeleteFile(to);
  return platform::CopyFile(from, to, true) && SameBytes(from, to);
}

bool EnsureEngineLoaded() {
  if (t_searching || g_ended.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_state.tried) {
    g_state.tried = true;
    t_searching = true;
    try {
      Search();
    } catch (...) {
      // Nothing may leave a forwarder: a failure here leaves no engine.
      if (g_state.engine != nullptr) platform::FreeModule(g_state.engine);
      g_state.engine = nullptr;
      ClearBinding();
    }
    t_searching = false;
  }
  g_ready.store(true, std::memory_order_release);
  return g_state.engine != nullptr;
}

void* EngineEntry(size_t slot) {
  if (t_searching || g_ended.load(std::memory_order_acquire)) return nullptr;
  if (!g_ready.load(std::memory_order_acquire)) EnsureEngineLoaded();
  return slot < g_state.bound.size() ? g_state.bound[slot] : nullptr;
}

void SetExternDLLPath(const AnsiString& folder, const AnsiString& libraryFileName, bool copy) {
  if (g_ended.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.externFolder = Limited(folder);
  g_state.libraryFileName = Limited(libraryFileName);
  g_state.copy = copy;
  g_state.externGiven = true;
}

void FreeEngineLib() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_state.engine != nullptr) platform::FreeModule(g_state.engine);
  g_state.engine = nullptr;
  ClearBinding();
  g_state.tried = false;
  g_ready.store(false, std::memory_order_release);
}

}  // namespace vorxproxy
