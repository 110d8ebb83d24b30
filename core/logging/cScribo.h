// The logging root of a module.
//
// Every deliverable (program or library) has its own root, configured from
// a properties file beside its module file, e.g. "/opt/qel/menu.properties"
// for the program "/opt/qel/menu" and "/opt/qel/libTarnwick.properties" for
// the library "/opt/qel/libTarnwick.so". A library without a properties file
// of its own uses the program's (and its default log file name).
//
// Code logs through named loggers (GetLogger). An event is routed by its
// category name (the logger's dotted name):
// - "ScriboSystem" goes only to the system category (created on the spot
//   with the built-in "SystemWriter", threshold fatal, when not configured);
// - any other name is walked up from the full name to its dotted parents and
//   then "root" ("qel.install.menu", "qel.install", "qel", "root"): each
//   category of exactly that name hands the event to its writer when the
//   level passes its threshold, and the walk stops at a category without
//   additivity; missing categories in between do not stop it;
// - an event that met no category goes to the system category.
//
// Configuration errors never raise: they become fatal "ScriboSystem" events.
//
// Built in: the writers "SystemWriter" (message box with an explanatory first
// line), "NullWriter" (nothing) and "FileWriter" (appending to the module
// file name with the extension "SCRIBO"); the writer kinds "ScreenWriter"
// and "FileWriter" and whatever else was registered (RegisterScriboWriterKind),
// and the filter kind "MailFilter". Without configuration no category exists,
// so every event goes to the system category, whose threshold is fatal.
//
// Threads: the library is used from its caller's thread; the tsa operations
// and the dispatch hold a recursive lock, so that a second thread that logs
// waits instead of corrupting the lists.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/base/DateUtils.h"
#include "core/logging/TScriboLevel.h"
#include "core/logging/cScriboCategory.h"
#include "core/logging/cScriboFilter.h"
#include "core/logging/cScriboLogger.h"
#include "core/logging/cScriboParameter.h"
#include "core/logging/cScriboSubProperties.h"
#include "core/logging/cScriboWriter.h"
#include "core/text/text.h"

class cScriboTimer;

// The keys of a loaded configuration, as the root reads them.
class cScriboConfigSource {
 public:
  virtual ~cScriboConfigSource() = default;
  // Every key, in the sorted order of the properties list.
  virtual std::vector<String> SortedKeys() const = 0;
  // The keys that begin with Prefix (compared case-sensitively), with Prefix
  // and one "." cut from their front and their variables replaced.
  virtual cScriboSubProperties SubProperties(const String& Prefix) const = 0;
};

// Where a root lives: its module file and the running program's file
// (native paths as UTF-16 text).
struct cScriboModuleInfo {
  String ModuleFile;
  String ProgramFile;

  // The module this code is linked into (the library for code in a library)
  // and the running program.
  static cScriboModuleInfo Current();
};

// A writer kind: the prototype the configuration clones for "appender.N=<kind>".
using TScriboWriterFactory = std::function<std::unique_ptr<cScriboWriter>()>;
// Registers a writer kind for every root of this module created afterwards
// (a later registration of the same name replaces the earlier one).
void RegisterScriboWriterKind(const String& Kind, TScriboWriterFactory Factory);

class cScribo {
 public:
  explicit cScribo(cScriboModuleInfo Info);
  ~cScribo();
  cScribo(const cScribo&) = delete;
  cScribo& operator=(const cScribo&) = delete;

  // The module's root: created on the first call and configured
  // (tsaDoModuleConfig), which logs the module's start line. After the
  // module's finalization it is the closed root; once the module's last
  // static object is gone the root is freed and this answers nullptr.
  static cScribo* GetScribo();
  // The module's end: sets the finalization flag, logs the end line, then
  // closes the root (pending mail is sent, files are closed; later events
  // are dropped). Loggers handed out stay valid.
  static void FinalizeModule();
  static bool ModuleFinalizing();

  cScriboLogger* GetLogger(const String& Name);
  cScriboLogger* tsaGetLogger(const String& Name) { return GetLogger(Name); }

  // A fatal event with the sender as category name.
  void tsaFatal(const String& Sender, const String& Msg);
  void tsaFatal(const String& Sender, const std::exception& E);

  // When a writer of that name exists, replaces any category of that name by
  // a new one; else the fatal system event "Writer <name> not defined".
  void tusDefineCategory(const String& Name, const String& WriterName, TScriboLevel Level, bool Additivity);

  // Back to the built-in writers; no categories, no filters; level fatal.
  // Loggers stay.
  void tsaClear();

  const String& ConfigFile() const { return FConfigFile; }
  // Loads the configuration when the name differs from the current one.
  void SetConfigFile(const String& FileName);
  // Defines writers, categories and filters from the keys of a
  // configuration (after tsaClear):
  //   appender.<name>=<kind>        a writer cloned from the kind, configured
  //                                 by the keys appender.<name>.<key>
  //   category.<name>=<level>, <writer>   (category.<name>.additivity=true)
  //   filter.<name>=<kind>          a filter, configured by filter.<name>.<key>
  // Keys are taken in sorted order, so writers exist before the categories
  // that name them. Errors become fatal "ScriboSystem" events.
  void tusApplyConfiguration(const cScriboConfigSource& Source) { ApplyConfiguration(Source); }
  // Writes the configuration back: every configured writer (not the
  // built-in ones), category and filter.
  void tusGetProperties(cScriboProperties& Props);
  // Loads the module's properties file when it exists; then logs the
  // module's start lines.
  void tsaDoModuleConfig();
  // The module file (found once; the program's file when only the program
  // has a properties file).
  String tusGetProgName();
  // The properties file of the module file.
  String ModulePropertiesFile();

  void tusLogModuleStart();
  void tusLogModuleExit(const String& Extra = String());
  // The module text: file + " (Version a.b.c.d)" or " (Datum dd.mm.yyyy hh:mm:ss)".
  String ModuleText();

  TScriboLevel Level() const { return FLevel; }
  bool IsDLL() const { return FIsDLL; }
  const String& CurrentDir() const { return FCurrentDir; }
  const cScriboModuleInfo& ModuleInfo() const { return FInfo; }
  bool Closed() const { return FClosed; }

  // Routes one event (see above).
  void DispatchParameter(cScriboParameter& Event);

  static String getLogLevelAsString(int32_t Level);

  // Elements.
  cScriboWriter* FindWriter(const String& Name) const;
  // Takes the writer; false (and the writer is freed) when the name exists.
  bool AddWriter(std::unique_ptr<cScriboWriter> Writer);
  std::vector<cScriboWriter*> Writers() const;
  cScriboCategory* FindCategory(const String& Name) const;
  std::vector<cScriboCategory*> Categories() const;
  bool CategoryUsesWriter(const String& WriterName) const;
  cScriboFilters& Filters() { return *FFilters; }
  cScriboWriter* WriterPrototype(const String& Kind) const;
  void AddWriterPrototype(std::unique_ptr<cScriboWriter> Prototype);
  cScriboFilter* FilterPrototype(const String& Kind) const;
  void AddFilterPrototype(std::unique_ptr<cScriboFilter> Prototype);

  // The clock of log lines (local time) and of periods (the scaled tick
  // count). Tests set a fake clock.
  TDateTime Now() const;
  uint64_t TickCount() const;
  void SetClock(std::function<TDateTime()> NowFunc, std::function<uint64_t()> TickFunc);

  // Timers without an event loop tick here; called on every log call.
  void RegisterTimer(cScriboTimer* Timer);
  void UnregisterTimer(cScriboTimer* Timer);
  void ProcessTimers();
  // Runs a tick of an event loop's timer under the root's lock.
  void RunTimerTick(const std::function<void()>& Tick);

  // Shuts the root: filters (which send their pending mail), categories and
  // writers are freed; later events are dropped.
  void Close();

 private:
  void CreateBuiltIns();
  void RouteToCategory(cScriboCategory* Category, const String& EventName, cScriboParameter& Event);
  cScriboCategory* SystemCategory();
  void ClearElements();
  void LoadConfiguration(const String& FileName);
  void ApplyConfiguration(const cScriboConfigSource& Source);

  std::recursive_mutex FLock;
  cScriboModuleInfo FInfo;
  TScriboLevel FLevel = ScxLNone;
  String FConfigFile;
  bool FIsDLL = false;
  String FProgName;  // found on first use
  String FCurrentDir;
  bool FClosed = false;

  std::vector<std::unique_ptr<cScriboWriter>> FWriters;
  std::vector<const cScriboWriter*> FBuiltInWriters;
  std::vector<std::unique_ptr<cScriboWriter>> FWriterFactory;
  std::map<String, std::unique_ptr<cScriboCategory>> FCategories;
  std::map<String, std::unique_ptr<cScriboLogger>> FLoggers;
  std::unique_ptr<cScriboFilters> FFilters;
  std::vector<std::unique_ptr<cScriboFilter>> FFilterFactory;

  std::function<TDateTime()> FNow;
  std::function<uint64_t()> FTicks;
  std::vector<cScriboTimer*> FTimers;
  bool FInProcessTimers = false;
};
