/*
 * Maps (task, ident) pairs to owned file objects for the whole process and hands out the ident
 * numbers. OpenFile draws a number from NewIdentNr, builds a DataFile or LinkDtaFile over the
 * task's cache and record lock file, and stores it only when the open succeeded; each failure
 * gives the number back through Release at the front of the free list. CloseFile and
 * CloseTaskFiles remove an entry before closing its file and put its number at the back of the
 * free list. The task list reaches CloseTaskFiles through the hook that HookTaskList installs. The
 * one table lives in g_table, made by Instance and deleted only by Free.
 */
#include "engine/exports/cHandleList.h"

#include <climits>
#include <new>
#include <string>
#include <utility>

#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/VornixsExceptions.h"
#include "include/vornix32.h"
#include "engine/data/DataFile.h"
#include "engine/exports/FaultInjection.h"
#include "engine/io/FileErrors.h"
#include "engine/linked/LinkDtaFile.h"
#include "engine/tasks/cTaskList.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.vorxfunc.handlelist"); }

// Made on first use, freed only by cHandleList::Free (library unload), never
// by the static destructors, whose order is not the unload's.
cHandleList* g_table = nullptr;

}  // namespace

cHandleList& cHandleList::Instance() {
  if (g_table == nullptr) g_table = new cHandleList();
  return *g_table;
}

void cHandleList::HookTaskList() {
  cTaskList::Instance().SetCloseTaskFilesHook([](int32_t task) {
    // Existing rather than Instance, so a task that ends after Free does not create a new table.
    if (cHandleList* list = cHandleList::Existing()) list->CloseTaskFiles(task);
  });
}

cHandleList* cHandleList::Existing() { return g_table; }

// Detached first, as a reset would: Existing answers nullptr while the file
// objects close.
void cHandleList::Free() { delete std::exchange(g_table, nullptr); }

cHandleList::~cHandleList() {
  // The file objects close their files as they go (in table order).
  while (!FFiles.empty()) FFiles.erase(FFiles.begin());
}

int32_t cHandleList::NewIdentNr(int32_t task) {
  int32_t ident = 0;
  if (!FFree.empty()) {
    ident = FFree.front();
    FFree.pop_front();
  } else if (FCounter < INT32_MAX) {
    // With an empty free list the counter grows: a counter of 5 gives ident 6.
    ident = ++FCounter;
  } else if (FLostRelease) {
    // This branch runs only when a release was lost. It searches down from the counter and takes
    // the highest number under which this task has no file; finding none leaves ident at 0.
    for (int32_t n = FCounter; n > 0; --n)
      if (FFiles.count({task, n}) == 0) {
        ident = n;
        break;
      }
  }
  // An ident of 0 means no branch produced a number.
  if (ident <= 0) throw EVornixs(u"No free FileIdentNr found");
  return ident;
}

void cHandleList::Release(int32_t ident, bool first) {
  try {
    if (first)
      FFree.push_front(ident);
    else
      FFree.push_back(ident);
  } catch (const std::bad_alloc&) {
    // If the free list cannot grow, the number is dropped, and the flag enables the downward
    // search in NewIdentNr once the counter is exhausted.
    FLostRelease = true;
  }
}

int32_t cHandleList::OpenFile(int32_t task, bool linked, const AnsiString& name, const AnsiString& local_name) {
  cTaskVars& vars = cTaskList::Instance().GetTask(task);
  const int32_t ident = NewIdentNr(task);
  std::unique_ptr<DataFile> file;
  bool opened = false;
  try {
    ExportFaultPoint(linked ? "IdxLinkedOpen.Open" : "IdxOpen.Open");
    if (linked) {
      auto link = std::make_unique<LinkDtaFile>(&vars.Cache(), &vars.RecordLockFile());
      opened = link->OpenLinked(name, local_name);
      file = std::move(link);
    } else {
      file = std::make_unique<DataFile>(&vars.Cache(), &vars.RecordLockFile());
      opened = file->Open(name);
    }
  } catch (...) {
    file.reset();
    // The number goes to the front of the free list, so the failed open's number is the next one
    // given out.
    Release(ident, true);
    throw;
  }
  const int32_t error = TakeWorkError(task);
  if (error != 0 || !opened) {
    file.reset();
    // A second take after the reset clears any work error left while the file object was
    // destroyed, so the next call starts clean.
    TakeWorkError(task);
    Release(ident, true);
    // Other programs of the file keep its machine-wide objects elsewhere:
    // not a file that cannot be opened, the installation must be mended.
    return error == kWeObjectPlace ? idxResFailed : idxResOpenFailed;
  }
  FFiles.emplace(std::make_pair(task, ident), std::move(file));
  return ident;
}

DataFile* cHandleList::Find(int32_t task, int32_t ident) {
  auto it = FFiles.find({task, ident});
  return it == FFiles.end() ? nullptr : it->second.get();
}

DataFile& cHandleList::Get(int32_t task, int32_t ident) {
  DataFile* file = Find(task, ident);
  if (file == nullptr)
    throw EVornixsInvalidIdentNo(
        AnsiToUnicode("File not found. Task " + std::to_string(task) + " Ident " + std::to_string(ident)));
  return *file;
}

void cHandleList::CloseFile(int32_t task, int32_t ident) {
  auto it = FFiles.find({task, ident});
  if (it == FFiles.end())
    throw EVornixsInvalidIdentNo(
        AnsiToUnicode("File not found. Task " + std::to_string(task) + " Ident " + std::to_string(ident)));
  // The entry is removed and its number released before Close runs, so a Close that raises still
  // leaves the pair gone.
  std::unique_ptr<DataFile> file = std::move(it->second);
  FFiles.erase(it);
  Release(ident, false);
  ExportFaultPoint("IdxClose");
  file->Close();
}

void cHandleList::CloseTaskFiles(int32_t task) {
  // Starting at (task, INT32_MIN) finds the task's lowest ident; the loop ends at the first key of
  // another task.
  for (auto it = FFiles.lower_bound({task, INT32_MIN}); it != FFiles.end() && it->first.first == task;) {
    const int32_t ident = it->first.second;
    std::unique_ptr<DataFile> file = std::move(it->second);
    it = FFiles.erase(it);
    Release(ident, false);
    try {
      file->Close();
    } catch (const std::exception& e) {
      Log()->error("CloseTaskFiles " + std::to_string(task) + " Ident " + std::to_string(ident) + ": " +
                   Utf8ToAnsi(e.what()));
    }
    TakeWorkError(task);
  }
}

void cHandleList::ForEach(const std::function<void(int32_t task, int32_t ident, DataFile& file)>& visit) {
  for (auto& [key, file] : FFiles) visit(key.first, key.second, *file);
}
