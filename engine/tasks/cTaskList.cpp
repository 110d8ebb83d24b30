#include "engine/tasks/cTaskList.h"

#include <exception>
#include <utility>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/EngineText.h"
#include "engine/base/OnlyOneApp.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/io/FileErrors.h"
#include "engine/io/cEngineWin32File.h"
#include "engine/locking/LockTable.h"
#include "engine/locking/ObjectRefusals.h"
#include "engine/net/NetworkRecord.h"
#include "engine/tasks/cSemaphors.h"
#include "engine/tasks/cUserLoginHandler.h"
#include "platform/ipc/object_folder.h"
#include "platform/path.h"
#include "platform/win/user_info.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.vorxvar.tasklist"); }

// A registration's names are kept at most this long (the system's buffers).
constexpr size_t kMaxNameText = 255;
constexpr size_t kMaxSystemName = 15;

thread_local bool t_holds_only_one_app = false;

// Made on first use, freed by cTaskList::Free (library unload), never by the
// static destructors, whose order is not the unload's.
cTaskList* g_list = nullptr;

AnsiString MessageOf(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return UnicodeToAnsi(own->Message());
  return Utf8ToAnsi(e.what());
}

AnsiString Cut(AnsiString text) {
  if (text.size() > kMaxNameText) text.resize(kMaxNameText);
  return text;
}

// The text of the registration's log lines: user, computer and program path.
AnsiString UserText() {
  std::string name;
  AnsiString text = platform::GetUserName(&name) ? Cut(Utf8ToAnsi(name)) : AnsiString("unbekannter Benutzer");
  if (platform::GetComputerName(&name)) text = Cut(text + " auf " + Utf8ToAnsi(name));
  else text = Cut(text + " auf unbekannter Arbeitsstation");
  return Cut(text + " Programm: " + Utf8ToAnsi(platform::ProgramFilePath()));
}

}  // namespace

// ---- default names ----

AnsiString DefaultUserName() {
  std::string name;
  if (platform::GetUserName(&name) && platform::Utf16Length(name) <= kMaxSystemName) return Utf8ToAnsi(name);
  return "unknown user";
}

AnsiString DefaultComputerName() {
  std::string name;
  if (platform::GetComputerName(&name) && platform::Utf16Length(name) <= kMaxSystemName) return Utf8ToAnsi(name);
  return "unknown computer";
}

AnsiString DefaultProgramName() {
  AnsiString path = Utf8ToAnsi(platform::ProgramFilePath());
  AnsiString base, ext;
  engine_text::SplitFileName(path, nullptr, &base, &ext);
  return base + ext;
}

// ---- cTaskVars ----

cTaskVars::cTaskVars(int32_t task, AnsiString lock_file)
    : FTask(task),
      FLockFileName(std::move(lock_file)),
      FCache(std::make_unique<cIdxCache>(task)),
      FLockFile(std::make_unique<LockFile>(FCache.get())),
      FTaskLockFiles(std::make_unique<cTaskLockFiles>(LockFolderOf(FLockFileName))) {}

cTaskVars::~cTaskVars() {
  FLockFile.reset();
  FTaskLockFiles.reset();
  FCache.reset();
  ForgetTaskEntry(FTask);
}

bool cTaskVars::CloseTemp(bool flag) {
  if (flag && FFlushing) return false;
  FFlushing = true;
  try {
    FCache->Flush();
  } catch (...) {
  }
  FFlushing = false;
  return true;
}

// ---- cTaskList ----

cTaskList& cTaskList::Instance() {
  if (g_list == nullptr) g_list = new cTaskList();
  return *g_list;
}

void cTaskList::Free() {
  // Detached first, as a reset would: nothing reaches the list while its
  // tasks are removed.
  delete std::exchange(g_list, nullptr);
  cUserLoginHandler::Free();
}

cTaskList::~cTaskList() {
  while (!FTasks.empty()) {
    int32_t task = FTasks.begin()->first;
    try {
      RemoveTask(task);
    } catch (...) {
      FTasks.erase(task);
    }
  }
}

cTaskVars* cTaskList::FindTask(int32_t task) {
  auto it = FTasks.find(task);
  return it == FTasks.end() ? nullptr : it->second.get();
}

cTaskVars& cTaskList::GetTask(int32_t task) {
  cTaskVars* vars = FindTask(task);
  if (vars == nullptr) throw EVornixsInvalidTaskNo(AnsiToUnicode("Vornixs->Dont found Glob Vars: " + std::to_string(task)));
  return *vars;
}

bool cTaskList::ThreadHoldsOnlyOneApp() { return t_holds_only_one_app; }

bool cTaskList::OnlyOneAppHeldFor(const AnsiString& lock_file) {
  if (t_holds_only_one_app) return true;
  const AnsiString folder = LockFolderOf(FTasks.empty() ? lock_file : FFirstLockFile);
  try {
    cEngineWin32File file;
    file.OpenAlways(folder + kOnlyOneAppLock + ".LOK", -1);
    if (file.Size() == 0) {
      // An empty file is held only while its holder's lock makes the read fail.
      uint8_t byte = 0;
      uint32_t read = 0;
      file.Read(&byte, 1, read, false);
      return false;
    }
    uint8_t byte = 0;
    file.ReadBuffer(&byte, 1);
    return byte != ' ';
  } catch (const EWin32FileReadLock&) {
    return true;
  } catch (...) {
    return false;
  }
}

bool cTaskList::MachineObjectsUsable() {
  std::string cause;
  if (!platform::CurrentObjectFolder().installed) ReportObjectsInFallBack();
  if (platform::ObjectFolderUsable(&cause)) return true;
  ShowError(Log(), "Objektordner " + Utf8ToAnsi(platform::ObjectFolderName()) + " nicht verwendbar: " + Utf8ToAnsi(cause),
            "CreateNewTask");
  return false;
}

bool cTaskList::KeepLockTableWithTheOthers(const AnsiString& lock_file) {
  std::string refusal;
  if (SetLockTableScope(lock_file, &refusal)) return true;
  ShowError(Log(), Utf8ToAnsi(refusal), "CreateNewTask");
  return false;
}

void cTaskList::CloseTaskFiles(int32_t task) {
  if (!FCloseTaskFiles) return;
  try {
    FCloseTaskFiles(task);
  } catch (const std::exception& e) {
    Log()->error("CloseTaskFiles " + std::to_string(task) + ": " + MessageOf(e));
  }
}

int32_t cTaskList::CreateNewTask(int32_t task, const AnsiString& lock_file, bool network, const AnsiString& user,
                                 const AnsiString& computer, const AnsiString& program) {
  if (FindTask(task) != nullptr) return kTaskExists;
  if (OnlyOneAppHeldFor(lock_file)) return kTaskOnlyOneApp;
  if (network && !ShareTest()) {
    ShowError(Log(), "Share is not installed!", "InitNewProcess");
    return kTaskNoResource;
  }
  // (The handle count of 110 that a Windows process had to ask for is far
  // below what a process has here; there is nothing to raise.)
  if (FTasks.empty() && !network && !MachineObjectsUsable()) return kTaskFailed;
  if (FTasks.empty()) {
    FFirstLockFile = lock_file;
    NetworkRecord::Instance().SetInstalled(network);
  }
  // The lock file's objects are kept where its other programs keep theirs:
  // looked at before the lock file is used (when it exists) and after.
  if (FTasks.empty() && !KeepLockTableWithTheOthers(FFirstLockFile)) return kTaskFailed;
  auto vars = std::make_unique<cTaskVars>(task, FFirstLockFile);
  try {
    if (!vars->RecordLockFile().Init(FFirstLockFile))
      throw EVornixsTaskLockFileCreate(AnsiToUnicode("Lockfileinit failed for file " + FFirstLockFile));
  } catch (const EVornixsTaskLockFileCreate& e) {
    Log()->error(MessageOf(e));
    ShowError(Log(), "Ung\xFCltiges Lockfile", "CreateNewTask");
    return kTaskBadLockFile;
  }
  // The machine-wide lock table belongs to the lock file (which exists now):
  // every program on this data folder meets the same table.
  if (FTasks.empty() && !KeepLockTableWithTheOthers(FFirstLockFile)) return kTaskFailed;
  TakeWorkError(task);
  cUserLoginHandler& users = cUserLoginHandler::Instance();
  bool counted = false;
  const int32_t id = users.Login(task, vars->RecordLockFile(), FFirstLockFile, user.empty() ? DefaultUserName() : user,
                                 computer.empty() ? DefaultComputerName() : computer,
                                 program.empty() ? DefaultProgramName() : program, &counted);
  TakeWorkError(task);
  // No task without its slot: one whose slot cannot be had is not registered
  // (and counts nowhere).
  if (id == cUserLoginHandler::kLoginFailed) {
    Log()->error("InitIdxForProcess: keine Anmeldung in " + cUserLoginHandler::SlotFileName(FFirstLockFile));
    return kTaskFailed;
  }
  // A program that took the only-one-app lock while this one logged in:
  // this one stays out (the lock's holder saw no slot of it).
  if (OnlyOneAppHeldFor(lock_file)) {
    users.Logout(task, vars->RecordLockFile(), FFirstLockFile, id);
    TakeWorkError(task);
    return kTaskOnlyOneApp;
  }
  vars->SetUserId(id);
  vars->SetCounted(counted);
  FTasks.emplace(task, std::move(vars));
  return kTaskOk;
}

void cTaskList::RemoveTask(int32_t task) {
  cTaskVars& vars = GetTask(task);
  CloseTaskFiles(task);
  bool counted_off = false;
  if (vars.UserId() != -1) {
    try {
      counted_off =
          cUserLoginHandler::Instance().Logout(task, vars.RecordLockFile(), vars.LockFileName(), vars.UserId());
    } catch (const std::exception& e) {
      Log()->error("Logout " + MessageOf(e));
    }
    vars.SetUserId(-1);
  }
  const AnsiString lock_file = vars.LockFileName();
  const bool counted = vars.Counted();
  if (vars.TaskLockFiles().Holds(kOnlyOneAppLock)) {
    // The only-one-app lock file goes with the task: so does the mark.
    t_holds_only_one_app = false;
    SetOnlyOneAppHeld(false);
  }
  FTasks.erase(task);  // record locks, task lock files and cache end with it
  if (counted && !counted_off && !cSemaphors::Write(lock_file, kActiveAppCounter, -1, false))
    Log()->error("RemoveTask: " + AnsiString(kActiveAppCounter) + " nicht gezaehlt");
}

bool cTaskList::SetOnlyOneApp(int32_t task, int64_t wait) {
  if (t_holds_only_one_app) return false;
  cTaskVars& vars = GetTask(task);
  if (cSemaphors::Read(vars.LockFileName(), kActiveAppCounter) != 1) return false;
  if (!vars.TaskLockFiles().Create(kOnlyOneAppLock, wait)) return false;
  // The counter can be wrong (a program that died, a counter changed by
  // hand): no other slot may be active. Checked while the lock is held, so
  // a program that registers meanwhile sees it and stays out.
  if (cUserLoginHandler::Instance().OthersActive(task, vars.RecordLockFile(), vars.LockFileName(), vars.UserId()) >
      0) {
    TakeWorkError(task);
    vars.TaskLockFiles().Free(kOnlyOneAppLock);
    return false;
  }
  TakeWorkError(task);
  t_holds_only_one_app = true;
  SetOnlyOneAppHeld(true);
  return true;
}

bool cTaskList::ClearOnlyOneApp(int32_t task) {
  if (!t_holds_only_one_app) return false;
  cTaskVars& vars = GetTask(task);
  vars.CloseTemp(false);
  if (!vars.TaskLockFiles().Free(kOnlyOneAppLock)) return false;
  t_holds_only_one_app = false;
  SetOnlyOneAppHeld(false);
  return true;
}

bool cTaskList::CreateNewLockFile(int32_t task) {
  cTaskVars& vars = GetTask(task);
  if (!t_holds_only_one_app) {
    Log()->error("CreateNewLockFile ohne OnlyOneApp abgewiesen");
    return false;
  }
  if (!vars.RecordLockFile().MakeNewLockFile()) {
    TakeWorkError(task);
    return false;
  }
  bool counted = false;
  const int32_t id = cUserLoginHandler::Instance().Login(task, vars.RecordLockFile(), vars.LockFileName(),
                                                         DefaultUserName(), DefaultComputerName(),
                                                         DefaultProgramName(), &counted);
  vars.SetUserId(id > 0 ? id : -1);
  TakeWorkError(task);
  return true;
}

// ---- registration and removal ----

int32_t RegisterProcessTask(int32_t task, const char* lock_file, bool network, const char* user, const char* computer,
                            const char* program) {
  try {
    AnsiString full = engine_text::ExpandFileNameP(lock_file != nullptr ? lock_file : "");
    if (lock_file == nullptr || *lock_file == '\0' || full.size() > engine_text::kMaxEnginePath) {
      ShowError(Log(), "Ung\xFCltiges Lockfile", "CreateNewTask");
      return kTaskBadLockFile;
    }
    int32_t result = cTaskList::Instance().CreateNewTask(task, full, network, user != nullptr ? user : "",
                                                         computer != nullptr ? computer : "",
                                                         program != nullptr ? program : "");
    if (result == kTaskOk) Log()->info("InitIdxForProcess for User: " + UserText());
    return result;
  } catch (const std::exception& e) {
    Log()->error(MessageOf(e) + " - InitIdxForProcess");
    return kTaskFailed;
  }
}

int32_t QuitProcessTask(int32_t task) {
  cTaskList& list = cTaskList::Instance();
  try {
    if (cTaskList::ThreadHoldsOnlyOneApp() && list.FindTask(task) != nullptr) list.ClearOnlyOneApp(task);
  } catch (const std::exception& e) {
    Log()->error(MessageOf(e) + " - QuitIdxForProcess");
  }
  try {
    list.RemoveTask(task);
    Log()->info("QuitIdxForProcess for User: " + UserText());
  } catch (const std::exception& e) {
    Log()->error(MessageOf(e) + " - QuitIdxForProcess");
  }
  return 0;
}
