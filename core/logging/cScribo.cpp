/*
 * Implements a module's logging root: the one lazily created root of the module, the built-in
 * writers, the writer and filter prototypes, the routing of events to categories, the module start
 * and exit lines, and the polling of timers. GetScribo creates the root, arranges ReleaseRoot for
 * module end and loads the properties file. FinalizeModule logs the exit line and closes the root,
 * after which dispatch drops events. Categories hold raw pointers to writers owned in FWriters, so
 * ClearElements frees categories before writers. FLock is recursive because dispatch locks it and
 * then calls ProcessTimers, which locks it again.
 */
#include "core/logging/cScribo.h"

#include <algorithm>

#include "core/base/FormatDateTime.h"
#include "core/base/StringList.h"
#include "core/logging/EScribo.h"
#include "core/logging/ScriboPaths.h"
#include "core/logging/cScriboEMailFilter.h"
#include "core/logging/cScriboFileWriter.h"
#include "core/logging/cScriboProperties.h"
#include "core/logging/cScriboScreenWriter.h"
#include "core/logging/cScriboTimer.h"
#include "core/strings/Conversions.h"
#include "core/system/cFileVersion.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/local_time.h"
#include "platform/module_end.h"
#include "platform/path.h"
#include "platform/scribo_system.h"
#include "platform/win/user_info.h"

namespace {

// Its address lies in the module this code is linked into.
const int g_module_anchor = 0;

// The module's single root: null before the first GetScribo and again after ReleaseRoot.
cScribo* g_root = nullptr;
// Set once by FinalizeModule, even when no root exists, so a second call does nothing and
// ModuleFinalizing reports true.
bool g_finalizing = false;
// Once set, GetScribo answers nullptr rather than building a new root during static destruction.
bool g_released = false;

// The root lives until the module's last static object is gone (loggers
// held by static objects stay valid while they are destroyed), then it is
// freed.
void ReleaseRoot() {
  delete g_root;
  g_root = nullptr;
  g_released = true;
}

// A function-local static is built on first use, so a registration made from another static
// initializer finds the list ready. A root copies the kinds into prototypes only in its
// constructor.
std::vector<std::pair<String, TScriboWriterFactory>>& WriterKinds() {
  static std::vector<std::pair<String, TScriboWriterFactory>> kinds = {
      {u"ScreenWriter", [] { return std::make_unique<cScriboScreenWriter>(u"ScreenWriter"); }},
      {u"FileWriter", [] { return std::make_unique<cScriboFileWriter>(u"FileWriter"); }},
  };
  return kinds;
}

bool FileExists(const String& name) {
  platform::FileAttributes attributes;
  // False both when the attributes cannot be read and when the name is a directory.
  return platform::GetFileAttributes(UnicodeToUtf8(name), &attributes) && !attributes.is_directory;
}

// The parent of a category name: cut at the last "."; a name without "." is
// followed by "root", and "root" by nothing.
String ParentCategory(const String& name) {
  if (name == u"root") return String();
  // ParentCategory("root") returns an empty name, and that empty name ends the walk in
  // DispatchParameter.
  size_t dot = name.rfind(u'.');
  return dot == String::npos ? String(u"root") : name.substr(0, dot);
}

}  // namespace

cScriboModuleInfo cScriboModuleInfo::Current() {
  cScriboModuleInfo info;
  // The address of g_module_anchor identifies the module that contains this code.
  info.ModuleFile = Utf8ToUnicode(platform::ModuleFilePath(&g_module_anchor));
  info.ProgramFile = Utf8ToUnicode(platform::ProgramFilePath());
  if (info.ModuleFile.empty()) info.ModuleFile = info.ProgramFile;
  return info;
}

void RegisterScriboWriterKind(const String& Kind, TScriboWriterFactory Factory) {
  auto& kinds = WriterKinds();
  for (auto& entry : kinds) {
    // A replaced kind keeps its place in the list, and the constructor builds prototypes in list
    // order.
    if (entry.first == Kind) {
      entry.second = std::move(Factory);
      return;
    }
  }
  kinds.emplace_back(Kind, std::move(Factory));
}

cScribo::cScribo(cScriboModuleInfo Info) : FInfo(std::move(Info)) {
  // ext holds the whole lower-cased file name. For example, "libTarnwick.so" ends in ".so", so
  // FIsDLL is true, while "menu" gives false.
  const String ext = LowerCase(ScriboFileNameOf(FInfo.ModuleFile));
  FIsDLL = (ext.size() > 4 && ext.substr(ext.size() - 4) == u".dll") ||
           (ext.size() > 3 && ext.substr(ext.size() - 3) == u".so");
  String cwd = Utf8ToUnicode(platform::GetCurrentDirectory());
  // FCurrentDir ends in "/" unless the directory is unknown, in which case it stays empty.
  if (!cwd.empty() && cwd.back() != u'/') cwd += u'/';
  FCurrentDir = cwd;
  FNow = [] { return platform::LocalNow(); };
  FTicks = [] { return platform::TickCount64(); };
  FFilters = std::make_unique<cScriboFilters>();
  // CreateBuiltIns needs FInfo, which is already set in the initializer list, because the built-in
  // FileWriter's name comes from tusGetProgName.
  CreateBuiltIns();
  for (const auto& [kind, factory] : WriterKinds()) {
    // Each registered kind is instantiated once as a prototype; the configuration later clones
    // these.
    auto prototype = factory();
    prototype->SetScribo(this);
    FWriterFactory.push_back(std::move(prototype));
  }
  auto mail = std::make_unique<cScriboEMailFilter>(u"MailFilter");
  mail->SetScribo(this);
  FFilterFactory.push_back(std::move(mail));
}

cScribo::~cScribo() {
  // Close frees filters, categories and writers. The prototypes and then the loggers go
  // afterwards, so handed-out loggers last as long as the root.
  Close();
  FFilterFactory.clear();
  FWriterFactory.clear();
  FLoggers.clear();
}

void cScribo::CreateBuiltIns() {
  FBuiltInWriters.clear();
  std::unique_ptr<cScriboWriter> builtIns[] = {
      std::make_unique<cScriboSystemWriter>(u"SystemWriter"),
      std::make_unique<cScriboNullWriter>(u"NullWriter"),
      std::make_unique<cScriboFileWriter>(u"FileWriter", ScriboChangeExt(tusGetProgName(), u"SCRIBO"), true),
  };
  for (auto& writer : builtIns) {
    // The pointer is taken before ownership moves into FWriters. tusGetProperties uses it to leave
    // the built-in writers out.
    FBuiltInWriters.push_back(writer.get());
    AddWriter(std::move(writer));
  }
}

void cScribo::tusGetProperties(cScriboProperties& Props) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Only writers not listed in FBuiltInWriters are written, while all categories and filters are.
  for (const auto& writer : FWriters) {
    if (std::find(FBuiltInWriters.begin(), FBuiltInWriters.end(), writer.get()) == FBuiltInWriters.end())
      writer->doGetProperties(Props);
  }
  for (const auto& [name, category] : FCategories) category->doGetProperties(Props);
  FFilters->GetProperties(Props);
}

cScribo* cScribo::GetScribo() {
  if (g_root == nullptr && !g_released) {
    g_root = new cScribo(cScriboModuleInfo::Current());
    // This runs only once per module, because g_root stays set afterwards or g_released blocks
    // creation.
    platform::AtModuleEnd(&ReleaseRoot);
    // g_root is assigned before configuring, so a GetScribo call made during configuration or the
    // start lines returns this root instead of creating another.
    g_root->tsaDoModuleConfig();
  }
  return g_root;
}

void cScribo::FinalizeModule() {
  if (g_finalizing) return;
  g_finalizing = true;
  if (g_root == nullptr) return;
  g_root->tusLogModuleExit();
  // The root itself stays (closed): loggers handed out remain valid, and
  // whatever logs later is dropped.
  g_root->Close();
}

bool cScribo::ModuleFinalizing() { return g_finalizing; }

cScriboLogger* cScribo::GetLogger(const String& Name) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  auto it = FLoggers.find(Name);
  // The same name always yields the same logger. ClearElements never touches FLoggers, so loggers
  // survive tsaClear and Close.
  if (it != FLoggers.end()) return it->second.get();
  auto logger = std::make_unique<cScriboLogger>(Name, this);
  cScriboLogger* result = logger.get();
  FLoggers.emplace(Name, std::move(logger));
  return result;
}

void cScribo::tsaFatal(const String& Sender, const String& Msg) {
  cScriboParameter event(ScxLFatal, Sender, Msg);
  DispatchParameter(event);
}

void cScribo::tsaFatal(const String& Sender, const std::exception& E) {
  // The message is left empty; the exception is attached instead.
  cScriboParameter event(ScxLFatal, Sender, String());
  event.SetException(&E);
  DispatchParameter(event);
}

void cScribo::tusDefineCategory(const String& Name, const String& WriterName, TScriboLevel Level, bool Additivity) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  cScriboWriter* writer = FindWriter(WriterName);
  if (writer == nullptr) {
    tsaFatal(u"ScriboSystem", u"Writer " + WriterName + u" not defined");
    return;
  }
  // Any earlier category of that name is freed here.
  FCategories[Name] = std::make_unique<cScriboCategory>(Name, Level, WriterName, writer, Additivity);
  // FLevel keeps the smallest level of any defined category. It only falls here, and tsaClear
  // resets it to ScxLFatal.
  if (Level < FLevel) FLevel = Level;
}

void cScribo::ClearElements() {
  // Filters go first, then the categories, then the writers the categories point to.
  FFilters->Clear();
  FCategories.clear();
  FWriters.clear();
  FBuiltInWriters.clear();
}

void cScribo::tsaClear() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  ClearElements();
  CreateBuiltIns();
  FLevel = ScxLFatal;
}

void cScribo::Close() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // FClosed is never cleared, so after Close SetConfigFile, DispatchParameter and RunTimerTick all
  // do nothing.
  if (FClosed) return;
  ClearElements();
  FClosed = true;
}

void cScribo::SetConfigFile(const String& FileName) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (FileName == FConfigFile || FClosed) return;
  LoadConfiguration(FileName);
}

String cScribo::tusGetProgName() {
  // The name is computed once and cached in FProgName.
  if (FProgName.empty()) {
    FProgName = FInfo.ModuleFile;
    // The module file is kept unless its own properties file is missing while the program's
    // exists.
    if (!FileExists(ScriboChangeExt(FInfo.ModuleFile, u"properties")) && !FInfo.ProgramFile.empty() &&
        FileExists(ScriboChangeExt(FInfo.ProgramFile, u"properties")))
      FProgName = FInfo.ProgramFile;
  }
  return FProgName;
}

String cScribo::ModulePropertiesFile() { return ScriboChangeExt(tusGetProgName(), u"properties"); }

void cScribo::tsaDoModuleConfig() {
  const String properties = ModulePropertiesFile();
  if (FileExists(properties)) SetConfigFile(properties);
  tusLogModuleStart();
}

String cScribo::ModuleText() {
  const String file = tusGetProgName();
  platform::FileAttributes attributes;
  // The EScribo thrown here is caught by InfoText, which then logs the template with a note.
  if (!platform::GetFileAttributes(UnicodeToUtf8(file), &attributes))
    throw EScribo(u"the module file cannot be read: " + file);
  String text = file;
  cFileVersion version;
  version.Read(file);
  // A version resource is preferred; otherwise the file's last write time is shown.
  if (version.HasVersion()) text += u" (Version " + version.GetAsString() + u")";
  else text += u" (Datum " + FormatDateTime(u"dd.mm.yyyy hh:mm:ss", attributes.last_write_time) + u")";
  return text;
}

namespace {

String UserNameText(bool library_finalizing) {
  // While a library is finalizing, the user name is not queried and this fixed text is returned.
  if (library_finalizing) return u"Benutzer kann noch nicht abgefragt werden";
  std::string name;
  if (!platform::GetUserName(&name) || name.empty()) return u"unbekannter Benutzer";
  return Utf8ToUnicode(name);
}

String ComputerNameText() {
  std::string name;
  if (!platform::GetComputerName(&name) || name.empty()) return u"[Unbekannt]";
  return Utf8ToUnicode(name);
}

// The template with its first "@" replaced by the module text, then the
// user and the computer.
String InfoText(cScribo& root, const String& Template) {
  try {
    String text = Template;
    size_t at = text.find(u'@');
    // Only the first "@" is replaced, for example "Module [@] loaded" becomes "Module [<module
    // text>] loaded".
    if (at != String::npos) text.replace(at, 1, root.ModuleText());
    return text + u" von Benutzer " + UserNameText(root.IsDLL() && cScribo::ModuleFinalizing()) +
           u" auf Computer " + ComputerNameText();
  } catch (...) {
    return Template + u" (Fehler bei GetInfoText)";
  }
}

}  // namespace

void cScribo::tusLogModuleStart() {
  cScriboLogger* log = GetLogger(u"qel.modules");
  log->info(InfoText(*this, u"Module [@] loaded"));
  try {
    const platform::OsVersionInfo os = platform::GetOsVersion();
    TStringList lines;
    lines.Add(os.name.empty() ? String(u"Unknown System: 0") : u"System: " + Utf8ToUnicode(os.name));
    // For example, major 10, minor 0 and build 19045 give "Version: 10.0.0.19045".
    lines.Add(u"Version: " + CardinalToString(os.major) + u"." + CardinalToString(os.minor) + u".0." +
              CardinalToString(os.build));
    lines.Add(u"Servicepack: " + Utf8ToUnicode(os.service_pack));
    log->fillSystemInfo(lines, u"Systemstatus");
    String text;
    // The lines are joined with CRLF into a single debug event.
    for (int32_t i = 0; i < lines.Count(); ++i) {
      if (i > 0) text += u"\r\n";
      text += lines.Strings(i);
    }
    log->debug(text);
  } catch (...) {
    // The system status is a courtesy; nothing of it may stop a module.
  }
}

void cScribo::tusLogModuleExit(const String& Extra) {
  String text = InfoText(*this, u"Module [@] unloaded");
  if (!Extra.empty()) text += u" (" + Extra + u")";
  GetLogger(u"qel.modules")->info(text);
}

String cScribo::getLogLevelAsString(int32_t Level) {
  switch (Level) {
    case ScxLDebug: return u"debug";
    case ScxLInfo: return u"info";
    case ScxLWarn: return u"warning";
    case ScxLError: return u"error";
    case ScxLFatal: return u"fatal";
    case ScxLNone: return u"none";
    // Any value outside the six known levels gives "unknown".
    default: return u"unknown";
  }
}

cScriboCategory* cScribo::SystemCategory() {
  cScriboCategory* category = FindCategory(u"ScriboSystem");
  if (category != nullptr) return category;
  // This category is created lazily. If no SystemWriter exists, its writer is null and
  // RouteToCategory drops the event.
  auto created = std::make_unique<cScriboCategory>(u"ScriboSystem", ScxLFatal, u"SystemWriter",
                                                   FindWriter(u"SystemWriter"), false);
  category = created.get();
  FCategories[u"ScriboSystem"] = std::move(created);
  return category;
}

void cScribo::RouteToCategory(cScriboCategory* Category, const String& EventName, cScriboParameter& Event) {
  if (Category->Writer() != nullptr && ScriboLevelPasses(Event.Level(), Category->Level()))
    Category->Writer()->tusWrite(EventName, Event);
}

void cScribo::DispatchParameter(cScriboParameter& Event) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Timers are polled on each dispatch before routing, but not after Close.
  if (FClosed) return;
  ProcessTimers();
  const String& name = Event.Name();
  // A "ScriboSystem" event never walks through parent categories.
  if (name == u"ScriboSystem") {
    RouteToCategory(SystemCategory(), name, Event);
    return;
  }
  bool found = false;
  // For example, with additive "qel" and "root" both defined, "qel.x" reaches both; if "qel" is
  // not additive, "root" is not reached.
  for (String current = name; !current.empty(); current = ParentCategory(current)) {
    cScriboCategory* category = FindCategory(current);
    if (category == nullptr) continue;
    RouteToCategory(category, name, Event);
    found = true;
    if (!category->Inherited()) break;
  }
  if (found) return;
  // This is reached only when no category on the path matched. For a non-empty name that path
  // includes "root", so the system category is used; only an empty name skips the walk and may
  // reach "root" here.
  cScriboCategory* root = FindCategory(u"root");
  RouteToCategory(root != nullptr ? root : SystemCategory(), name, Event);
}

cScriboWriter* cScribo::FindWriter(const String& Name) const {
  for (const auto& writer : FWriters) {
    if (writer->Name() == Name) return writer.get();
  }
  return nullptr;
}

bool cScribo::AddWriter(std::unique_ptr<cScriboWriter> Writer) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Names are unique: a duplicate is refused and freed when the unique_ptr goes out of scope.
  if (FindWriter(Writer->Name()) != nullptr) return false;
  Writer->SetScribo(this);
  FWriters.push_back(std::move(Writer));
  return true;
}

std::vector<cScriboWriter*> cScribo::Writers() const {
  std::vector<cScriboWriter*> out;
  // These raw pointers stay valid only until the next tsaClear or Close.
  for (const auto& writer : FWriters) out.push_back(writer.get());
  return out;
}

cScriboCategory* cScribo::FindCategory(const String& Name) const {
  auto it = FCategories.find(Name);
  return it == FCategories.end() ? nullptr : it->second.get();
}

std::vector<cScriboCategory*> cScribo::Categories() const {
  std::vector<cScriboCategory*> out;
  for (const auto& [name, category] : FCategories) out.push_back(category.get());
  return out;
}

bool cScribo::CategoryUsesWriter(const String& WriterName) const {
  for (const auto& [name, category] : FCategories) {
    if (category->WriterName() == WriterName) return true;
  }
  return false;
}

cScriboWriter* cScribo::WriterPrototype(const String& Kind) const {
  for (const auto& prototype : FWriterFactory) {
    if (prototype->Name() == Kind) return prototype.get();
  }
  return nullptr;
}

void cScribo::AddWriterPrototype(std::unique_ptr<cScriboWriter> Prototype) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  Prototype->SetScribo(this);
  for (auto& existing : FWriterFactory) {
    if (existing->Name() == Prototype->Name()) {
      // The replaced prototype is freed, and the new one takes its place in the list.
      existing = std::move(Prototype);
      return;
    }
  }
  FWriterFactory.push_back(std::move(Prototype));
}

cScriboFilter* cScribo::FilterPrototype(const String& Kind) const {
  for (const auto& prototype : FFilterFactory) {
    if (prototype->Name() == Kind) return prototype.get();
  }
  return nullptr;
}

void cScribo::AddFilterPrototype(std::unique_ptr<cScriboFilter> Prototype) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  Prototype->SetScribo(this);
  for (auto& existing : FFilterFactory) {
    if (existing->Name() == Prototype->Name()) {
      existing = std::move(Prototype);
      return;
    }
  }
  FFilterFactory.push_back(std::move(Prototype));
}

TDateTime cScribo::Now() const { return FNow(); }

uint64_t cScribo::TickCount() const { return FTicks(); }

void cScribo::SetClock(std::function<TDateTime()> NowFunc, std::function<uint64_t()> TickFunc) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // An empty function leaves the current clock, so either clock can be set alone.
  if (NowFunc) FNow = std::move(NowFunc);
  if (TickFunc) FTicks = std::move(TickFunc);
}

void cScribo::RegisterTimer(cScriboTimer* Timer) { FTimers.push_back(Timer); }

void cScribo::UnregisterTimer(cScriboTimer* Timer) {
  // This removes every occurrence of the timer.
  FTimers.erase(std::remove(FTimers.begin(), FTimers.end(), Timer), FTimers.end());
}

void cScribo::RunTimerTick(const std::function<void()>& Tick) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (!FClosed) Tick();
}

void cScribo::ProcessTimers() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // A Poll that logs re-enters this method through DispatchParameter under the same recursive
  // lock; this flag makes that inner call return at once.
  if (FInProcessTimers) return;
  FInProcessTimers = true;
  // The loop iterates over a copy, because a Poll may register or unregister timers and change
  // FTimers while it runs.
  const std::vector<cScriboTimer*> timers = FTimers;
  for (cScriboTimer* timer : timers) {
    // A tick may free other timers (a send that logs); skip those.
    if (std::find(FTimers.begin(), FTimers.end(), timer) != FTimers.end()) timer->Poll();
  }
  FInProcessTimers = false;
}
