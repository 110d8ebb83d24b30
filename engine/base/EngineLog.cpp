/*
 * Loads an optional logging library from the engine's own folder and routes each category's log
 * calls to that library's entry points. cScriboLoggers is a process-wide object made on the first
 * Instance() call; its constructor loads the library and keeps the bound entry points and the
 * module under FMutex. It hands out one cScriboLogger per category, and each logger fetches a
 * fresh copy of the entry points on every call. As a result, Bind and Unload also affect loggers
 * that were handed out earlier. A missing library or function turns the call into nothing.
 */
#include "engine/base/EngineLog.h"

#include <atomic>
#include <type_traits>
#include <utility>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "engine/base/EngineText.h"
#include "platform/module.h"
#include "platform/path.h"

namespace engine_log {

// The outputs are reset first, so a false return leaves every entry point null. True means only
// that the library loaded; any name it lacks stays nullptr.
bool LoadLogLibrary(LogLibraryEntryPoints* entry_points, platform::ModuleHandle* loaded) {
  *entry_points = LogLibraryEntryPoints();
  if (loaded != nullptr) *loaded = nullptr;
  // Only beside the engine library itself, never through a search path.
  const std::string engine_path = platform::ModuleFilePath(reinterpret_cast<const void*>(&LoadLogLibrary));
  if (engine_path.empty()) return false;
  AnsiString folder;
  engine_text::SplitFileName(Utf8ToAnsi(engine_path), &folder, nullptr, nullptr);
  platform::ModuleHandle module = platform::LoadModule(AnsiToUtf8(folder) + "QELLogDLL.dll");
  if (module == nullptr) return false;
  // The generic lambda casts each symbol to its slot's own declared pointer type.
  auto bind = [module](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(platform::GetModuleSymbol(module, name));
  };
  bind(entry_points->LogFatal, "LogFatal");
  bind(entry_points->LogError, "LogError");
  bind(entry_points->LogWarn, "LogWarn");
  bind(entry_points->LogInfo, "LogInfo");
  bind(entry_points->LogDebug, "LogDebug");
  bind(entry_points->LogInit, "LogInit");
  bind(entry_points->LogExit, "LogExit");
  bind(entry_points->LogWin32Err, "LogWin32Err");
  bind(entry_points->LogWin32ErrNo, "LogWin32ErrNo");
  bind(entry_points->LogSystemInfo, "LogSystemInfo");
  // LogInit receives the engine's path in ANSI form, and only when the library exports it.
  if (entry_points->LogInit != nullptr) entry_points->LogInit(Utf8ToAnsi(engine_path).c_str());
  if (loaded != nullptr) *loaded = module;
  return true;
}

namespace {

// A null function drops the message silently.
void Call(LogLibraryEntryPoints::LevelFunction f, const AnsiString& category, const AnsiString& message) {
  if (f != nullptr) f(category.c_str(), message.c_str());
}

}  // namespace

void cScriboLogger::fatal(const AnsiString& message) { Call(FOwner->EntryPoints().LogFatal, FCategory, message); }
void cScriboLogger::error(const AnsiString& message) { Call(FOwner->EntryPoints().LogError, FCategory, message); }
void cScriboLogger::warn(const AnsiString& message) { Call(FOwner->EntryPoints().LogWarn, FCategory, message); }
void cScriboLogger::info(const AnsiString& message) { Call(FOwner->EntryPoints().LogInfo, FCategory, message); }
void cScriboLogger::debug(const AnsiString& message) { Call(FOwner->EntryPoints().LogDebug, FCategory, message); }

// Writes two error entries: the message first, then the exception's text converted to ANSI.
void cScriboLogger::error(const AnsiString& message, const Exception& exception) {
  error(message);
  error(UnicodeToAnsi(exception.Message()));
}

// Falls back to a warning; if LogWarn is also missing, nothing is logged.
void cScriboLogger::Win32ErrNo(const AnsiString& message, int32_t number) {
  LogLibraryEntryPoints entry = FOwner->EntryPoints();
  if (entry.LogWin32ErrNo != nullptr) entry.LogWin32ErrNo(FCategory.c_str(), message.c_str(), number);
  else warn("Function Win32ErrNo not found for " + message);
}

cScriboLoggers::cScriboLoggers() {
  LogLibraryEntryPoints entry;
  // FEntry changes only on success; LoadLogLibrary leaves FModule null on failure.
  if (LoadLogLibrary(&entry, &FModule)) FEntry = entry;
}

namespace {

// Made on first use (any thread may log first), freed by
// cScriboLoggers::Free at the library's unload, never by the static
// destructors: whatever the engine frees later may still log.
std::atomic<cScriboLoggers*> g_loggers{nullptr};
std::mutex g_loggers_mutex;

}  // namespace

// Double-checked creation. The acquire load pairs with the release store, so a reader on the fast
// path sees a fully constructed object. Under the mutex, a relaxed reload suffices.
cScriboLoggers& cScriboLoggers::Instance() {
  cScriboLoggers* loggers = g_loggers.load(std::memory_order_acquire);
  if (loggers != nullptr) return *loggers;
  std::lock_guard<std::mutex> lock(g_loggers_mutex);
  loggers = g_loggers.load(std::memory_order_relaxed);
  if (loggers == nullptr) {
    loggers = new cScriboLoggers();
    g_loggers.store(loggers, std::memory_order_release);
  }
  return *loggers;
}

void cScriboLoggers::Free() {
  std::lock_guard<std::mutex> lock(g_loggers_mutex);
  // The exchange leaves null behind, so a later Instance builds a new object, and a second Free
  // deletes nothing.
  delete g_loggers.exchange(nullptr, std::memory_order_acq_rel);
}

// operator[] inserts an empty slot for a new category. Each logger lives as long as the map, and
// the pointer stays stable because the map holds a unique_ptr.
cScriboLogger* cScriboLoggers::GetLogger(const AnsiString& category) {
  std::lock_guard<std::mutex> lock(FMutex);
  auto& slot = FLoggers[category];
  if (!slot) slot = std::make_unique<cScriboLogger>(this, category);
  return slot.get();
}

// Returns the previous entry points so that a caller can restore them; FModule is left untouched.
LogLibraryEntryPoints cScriboLoggers::Bind(const LogLibraryEntryPoints& entry_points) {
  std::lock_guard<std::mutex> lock(FMutex);
  LogLibraryEntryPoints old = FEntry;
  FEntry = entry_points;
  return old;
}

// The entry points are copied and cleared under the lock, so other loggers see nulls before the
// module goes away. LogExit and FreeModule run outside the lock, so nothing reached from LogExit
// blocks on the non-recursive FMutex.
void cScriboLoggers::Unload() {
  LogLibraryEntryPoints entry;
  platform::ModuleHandle module = nullptr;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    entry = FEntry;
    FEntry = LogLibraryEntryPoints();
    module = std::exchange(FModule, nullptr);
  }
  try {
    if (entry.LogExit != nullptr) entry.LogExit();
  } catch (...) {
    // Exceptions of the outside library end here.
  }
  if (module != nullptr) platform::FreeModule(module);
}

// Returns a copy, so callers use it without holding the lock.
LogLibraryEntryPoints cScriboLoggers::EntryPoints() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FEntry;
}

cScriboLogger* GetLogger(const AnsiString& category) { return cScriboLoggers::Instance().GetLogger(category); }

}  // namespace engine_log
