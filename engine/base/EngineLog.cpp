#include "engine/base/EngineLog.h"

#include "core/base/Exception.h"
#include "core/text/codec.h"

namespace engine_log {

bool LoadLogLibrary(LogLibraryEntryPoints* entry_points) {
  // The engine loads modules only by explicit path through the platform's
  // module loader; until this build has one, the library counts as absent
  // and the engine logs nothing.
  *entry_points = LogLibraryEntryPoints();
  return false;
}

namespace {

void Call(LogLibraryEntryPoints::LevelFunction f, const AnsiString& category, const AnsiString& message) {
  if (f != nullptr) f(category.c_str(), message.c_str());
}

}  // namespace

void cScriboLogger::fatal(const AnsiString& message) { Call(FOwner->EntryPoints().LogFatal, FCategory, message); }
void cScriboLogger::error(const AnsiString& message) { Call(FOwner->EntryPoints().LogError, FCategory, message); }
void cScriboLogger::warn(const AnsiString& message) { Call(FOwner->EntryPoints().LogWarn, FCategory, message); }
void cScriboLogger::info(const AnsiString& message) { Call(FOwner->EntryPoints().LogInfo, FCategory, message); }
void cScriboLogger::debug(const AnsiString& message) { Call(FOwner->EntryPoints().LogDebug, FCategory, message); }

void cScriboLogger::error(const AnsiString& message, const Exception& exception) {
  error(message);
  error(UnicodeToAnsi(exception.Message()));
}

void cScriboLogger::Win32ErrNo(const AnsiString& message, int32_t number) {
  LogLibraryEntryPoints entry = FOwner->EntryPoints();
  if (entry.LogWin32ErrNo != nullptr) entry.LogWin32ErrNo(FCategory.c_str(), message.c_str(), number);
  else warn("Function Win32ErrNo not found for " + message);
}

cScriboLoggers::cScriboLoggers() {
  LogLibraryEntryPoints entry;
  if (LoadLogLibrary(&entry)) FEntry = entry;
}

cScriboLoggers& cScriboLoggers::Instance() {
  // Never destroyed: files and caches that other static objects free at exit
  // may still log.
  static cScriboLoggers* instance = new cScriboLoggers();
  return *instance;
}

cScriboLogger* cScriboLoggers::GetLogger(const AnsiString& category) {
  std::lock_guard<std::mutex> lock(FMutex);
  auto& slot = FLoggers[category];
  if (!slot) slot = std::make_unique<cScriboLogger>(this, category);
  return slot.get();
}

LogLibraryEntryPoints cScriboLoggers::Bind(const LogLibraryEntryPoints& entry_points) {
  std::lock_guard<std::mutex> lock(FMutex);
  LogLibraryEntryPoints old = FEntry;
  FEntry = entry_points;
  return old;
}

void cScriboLoggers::Unload() {
  LogLibraryEntryPoints entry;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    entry = FEntry;
    FEntry = LogLibraryEntryPoints();
  }
  try {
    if (entry.LogExit != nullptr) entry.LogExit();
  } catch (...) {
    // Exceptions of the outside library end here.
  }
}

LogLibraryEntryPoints cScriboLoggers::EntryPoints() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FEntry;
}

cScriboLogger* GetLogger(const AnsiString& category) { return cScriboLoggers::Instance().GetLogger(category); }

}  // namespace engine_log
