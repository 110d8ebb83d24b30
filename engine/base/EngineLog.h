// The engine's logging binding.
//
// The engine does not log through the core's logging library. It hands its
// lines to an optional outside library "QELLogDLL.dll" with the entry points
// below, each taking the category name and the message as zero-terminated
// 8-bit text. When the library or an entry point is missing nothing is
// logged. The library is looked up by explicit path only (beside the engine
// library), never through a search path.
//
// The classes keep the names the engine gives them; they live in a namespace
// of their own because the core's logging library has a logger class of the
// same name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "core/text/text.h"
#include "platform/module.h"

class Exception;

namespace engine_log {

// The entry points of the logging library; any of them may be missing.
struct LogLibraryEntryPoints {
  using LevelFunction = void (*)(const char* category, const char* message);
  LevelFunction LogFatal = nullptr;
  LevelFunction LogError = nullptr;
  LevelFunction LogWarn = nullptr;
  LevelFunction LogInfo = nullptr;
  LevelFunction LogDebug = nullptr;
  void (*LogInit)(const char* engine_path) = nullptr;
  void (*LogExit)() = nullptr;
  void (*LogWin32Err)(const char* category, const char* message) = nullptr;
  void (*LogWin32ErrNo)(const char* category, const char* message, int32_t number) = nullptr;
  void (*LogSystemInfo)(const char* category) = nullptr;
};

// Looks for the logging library beside the engine library and binds its entry
// points by name. Answers false, and leaves the entry points empty, when the
// library is absent or cannot be loaded. This is the one place that loads it.
// The library's handle goes to *module when given (else it stays loaded).
bool LoadLogLibrary(LogLibraryEntryPoints* entry_points, platform::ModuleHandle* module = nullptr);

class cScriboLoggers;

// One category of the engine's log.
class cScriboLogger {
 public:
  cScriboLogger(cScriboLoggers* owner, AnsiString category) : FOwner(owner), FCategory(std::move(category)) {}
  const AnsiString& Category() const { return FCategory; }

  void fatal(const AnsiString& message);
  void error(const AnsiString& message);
  void warn(const AnsiString& message);
  void info(const AnsiString& message);
  void debug(const AnsiString& message);
  // error(message), then error(the exception's message).
  void error(const AnsiString& message, const Exception& exception);
  // "LogWin32ErrNo" when bound, else a warning "Function Win32ErrNo not found for " + message.
  void Win32ErrNo(const AnsiString& message, int32_t number);

 private:
  cScriboLoggers* FOwner;
  AnsiString FCategory;
};

// The process-wide set of loggers and the bound entry points.
class cScriboLoggers {
 public:
  // The process-wide instance. It loads the logging library on first use and
  // stays until Free; Unload ends the binding (the engine library calls both
  // when it is unloaded). Loggers answered before Free are gone with it.
  static cScriboLoggers& Instance();
  // Frees the instance and its loggers; the next Instance makes a fresh one
  // (and loads the logging library again).
  static void Free();

  // The logger of that category (exact match), created on first request.
  cScriboLogger* GetLogger(const AnsiString& category);

  // Replaces the entry points (tests bind a recorder this way) and answers
  // the previous ones. LogInit is not called.
  LogLibraryEntryPoints Bind(const LogLibraryEntryPoints& entry_points);
  // Calls "LogExit" when bound, forgets the entry points and lets the
  // logging library go.
  void Unload();
  LogLibraryEntryPoints EntryPoints() const;

 private:
  cScriboLoggers();
  friend class cScriboLogger;

  mutable std::mutex FMutex;
  LogLibraryEntryPoints FEntry;
  platform::ModuleHandle FModule = nullptr;
  std::map<AnsiString, std::unique_ptr<cScriboLogger>> FLoggers;
};

// Shorthand for cScriboLoggers::Instance().GetLogger(category).
cScriboLogger* GetLogger(const AnsiString& category);

}  // namespace engine_log
