/*
 * Keeps one process-wide table of file entries, each a DosFile with its resolved path key, its
 * count of openings and a single-open flag, and ties each DosFileVar opening to an entry, with the
 * live openings kept in a set. The opening functions expand and resolve the name, then reuse the
 * task's entry or create one through OpenWithRoom, which closes an idle handle when the task is at
 * its limit or the platform runs out. Every later operation passes through Begin, which clears the
 * work error, checks the opening and reopens a handle that was closed to make room. Positioned
 * reads and writes then move the shared handle to the opening's own position. The task's handle
 * count in its FileErrors entry rises with each successful open or reopen and falls with each
 * handle closed.
 */
#include "engine/io/MulDosFile.h"

#include <functional>
#include <list>
#include <memory>
#include <unordered_set>
#include <utility>

#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/EngineText.h"
#include "engine/io/FileErrors.h"
#include "platform/path.h"

// One file a task has open; the entry is erased from the table when open_count falls to zero in
// MulClose.
struct MulDosEntry {
  std::unique_ptr<DosFile> file;
  // Compared with IdentityKey's result, so two spellings that resolve alike meet in one entry.
  std::string key;  // the resolved native path
  int32_t open_count = 0;
  // Holds the flag of the latest MulReset on this entry; while it is true, a further MulReset of
  // the task on the key fails with work error 14.
  bool single = false;
};

// Access to the private parts of DosFileVar for the table's functions.
struct MulDosAccess {
  // Returned by reference, so the table's functions can attach, detach and move an opening in
  // place.
  static MulDosEntry*& Entry(DosFileVar& v) { return v.FEntry; }
  static MulDosEntry* Entry(const DosFileVar& v) { return v.FEntry; }
  static int32_t& Position(DosFileVar& v) { return v.FPosition; }
  static int32_t& Task(DosFileVar& v) { return v.FTask; }
};

namespace {

using A = MulDosAccess;

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.multfile.muldosfile"); }

struct Table {
  // Openings hold raw pointers into this list; std::list keeps element addresses fixed across
  // other inserts and erases. New entries go to the front.
  std::list<MulDosEntry> entries;  // newest first
  // An opening counts as open only while it is in this set, which also lets FreeMulDosTable find
  // and detach them all.
  std::unordered_set<const DosFileVar*> open_vars;
};

// Made on first use, freed by FreeMulDosTable (library unload).
Table* g_table = nullptr;

// Created lazily, so the first call after FreeMulDosTable starts an empty table.
Table& TheTable() {
  if (g_table == nullptr) g_table = new Table();
  return *g_table;
}

// Uses the platform's resolved native path when resolution succeeds, and otherwise the UTF-8 form
// of the expanded name as it is spelled.
std::string IdentityKey(const AnsiString& expanded) {
  std::string native;
  if (platform::ResolvePath(AnsiToUtf8(expanded), &native)) return native;
  return AnsiToUtf8(expanded);
}

// Both task and key must match, so two tasks with the same file get separate entries and handles.
MulDosEntry* FindEntry(int32_t task, const std::string& key) {
  for (MulDosEntry& e : TheTable().entries)
    if (e.file->Task() == task && e.key == key) return &e;
  return nullptr;
}

// Returns early when the handle is already closed, so the task's count is never lowered twice for
// one handle; the count is also held at zero or above.
void CloseHandleOf(MulDosEntry& e, bool for_now = false) {
  if (!e.file->IsOpen()) return;
  if (for_now) e.file->CloseForNow();
  else e.file->Close();
  int32_t& count = FindTaskEntry(e.file->Task()).open_handles;
  if (count > 0) --count;
}

// Closes the handle of the task's oldest file that holds no region lock.
bool CloseOneIdle(int32_t task) {
  auto& entries = TheTable().entries;
  // Walks from the back of the newest-first list, so the oldest of the task's open files without
  // region locks is chosen.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->file->Task() == task && it->file->IsOpen() && it->file->LockCount() == 0) {
      CloseHandleOf(*it, true);
      return true;
    }
  }
  return false;
}

// Runs an operation that opens a handle for the task, making room first, and
// once more after closing another idle handle when it ran out of handles.
bool OpenWithRoom(int32_t task, const std::function<bool()>& open) {
  // At the limit one idle handle is closed first; when none is idle the open goes ahead anyway and
  // the task goes above the limit.
  if (FindTaskEntry(task).open_handles >= kMaxHandlesPerTask) CloseOneIdle(task);
  bool ok = open();
  if (!ok) {
    // Only errors 3 and 7 lead to a retry. The pending pair is cleared silently so the retry does
    // not show it, and it is restored when no idle handle could be closed, so the caller sees the
    // first failure.
    int32_t error = PeekWorkError(task);
    if (error == kWeUnknownDosError || error == kWeNoFreeHandles) {
      ErrorPair pair = GetErrorPair(task);
      SetErrorSilently(task, 0, 0);
      if (CloseOneIdle(task)) ok = open();
      else SetErrorPair(task, pair);
    }
  }
  // Counted once, whether the open succeeded at once or on the retry.
  if (ok) ++FindTaskEntry(task).open_handles;
  return ok;
}

// Starts an operation on an opening: clears the error, checks that the
// opening is open and that its handle is open (reopening it when it was
// closed to make room).
MulDosEntry* Begin(DosFileVar& var, int32_t function) {
  // An opening is open only when it has an entry and is also in open_vars.
  MulDosEntry* e = A::Entry(var);
  bool open = e != nullptr && TheTable().open_vars.count(&var) != 0;
  int32_t task = A::Task(var);
  // Clears the error, showing any pending one first, with the file's name when the opening is
  // open.
  SetFileError(task, open ? e->file->Name() : AnsiString(), false, 0, function);
  if (!open) {
    SetFileError(task, "", false, kWeFileNotOpen, function);
    return nullptr;
  }
  if (e->file->IsOpen()) return e;
  // The same room-making as OpenWithRoom, except that when no idle handle can be closed it reports
  // error 7 with kFnMulReopenRoom in place of the reopen's own error.
  if (FindTaskEntry(task).open_handles >= kMaxHandlesPerTask) CloseOneIdle(task);
  bool ok = e->file->Reopen();
  if (!ok) {
    int32_t error = PeekWorkError(task);
    if (error == kWeUnknownDosError || error == kWeNoFreeHandles) {
      SetErrorSilently(task, 0, 0);
      if (CloseOneIdle(task)) ok = e->file->Reopen();
      else SetFileError(task, e->file->Name(), false, kWeNoFreeHandles, kFnMulReopenRoom);
    }
  }
  if (!ok) return nullptr;
  ++FindTaskEntry(task).open_handles;
  return e;
}

// True only when the handle lands exactly on the requested position.
bool SeekHandle(MulDosEntry& e, int32_t position) { return e.file->Seek(position, SeekMethod::kBegin) == position; }

// The expanded name, or work error 6 when it is longer than the engine takes.
bool ExpandChecked(int32_t task, const AnsiString& name, int32_t function, AnsiString* expanded) {
  *expanded = engine_text::ExpandFileNameP(name);
  // An empty expansion is refused with error 6 just like an overlong one.
  if (expanded->size() <= engine_text::kMaxEnginePath && !expanded->empty()) return true;
  SetFileError(task, name, false, kWePathNotFound, function);
  return false;
}

// Every new opening starts at position 0.
void Attach(DosFileVar& var, MulDosEntry* e, int32_t task) {
  A::Entry(var) = e;
  A::Position(var) = 0;
  A::Task(var) = task;
  TheTable().open_vars.insert(&var);
}

}  // namespace

// FEntry is null after MulClose or FreeMulDosTable, so such an opening does nothing here.
DosFileVar::~DosFileVar() {
  if (FEntry != nullptr) MulClose(*this);
}

void FreeMulDosTable() {
  // The global is cleared before the table is deleted, so the next operation builds a fresh table.
  Table* table = std::exchange(g_table, nullptr);
  if (table == nullptr) return;
  // Openings still alive are detached, so their destructors do nothing.
  for (const DosFileVar* var : table->open_vars) A::Entry(*const_cast<DosFileVar*>(var)) = nullptr;
  delete table;  // each DosFile closes its handle
}

// Unlike MulReset, this refuses when the task already has the file open through any opening.
bool MulRewrite(DosFileVar& var, int32_t task, const AnsiString& name) {
  SetFileError(task, name, false, 0, kFnMulRewrite);
  AnsiString expanded;
  if (!ExpandChecked(task, name, kFnMulRewrite, &expanded)) return false;
  std::string key = IdentityKey(expanded);
  if (MulIsOpen(var) || FindEntry(task, key) != nullptr) {
    SetFileError(task, expanded, false, kWeAlreadyOpen, kFnMulRewrite);
    return false;
  }
  // The DosFile joins the table only after its create or open succeeded, so a failure leaves no
  // entry behind.
  auto file = std::make_unique<DosFile>(task, expanded);
  if (!OpenWithRoom(task, [&] { return file->Create(); })) return false;
  TheTable().entries.push_front(MulDosEntry{std::move(file), key, 1, false});
  Attach(var, &TheTable().entries.front(), task);
  return true;
}

bool MulReset(DosFileVar& var, int32_t task, const AnsiString& name, bool single) {
  SetFileError(task, name, false, 0, kFnMulReset);
  AnsiString expanded;
  if (!ExpandChecked(task, name, kFnMulReset, &expanded)) return false;
  if (MulIsOpen(var)) {
    SetFileError(task, expanded, false, kWeAlreadyOpen, kFnMulReset);
    return false;
  }
  std::string key = IdentityKey(expanded);
  // A second opening of the task adds no handle. Its single argument replaces the entry's flag:
  // reset with false, then with true, and a third reset fails with 14.
  if (MulDosEntry* e = FindEntry(task, key)) {
    if (e->single) {
      SetFileError(task, expanded, false, kWeSingleOpen, kFnMulReset);
      return false;
    }
    ++e->open_count;
    e->single = single;
    Attach(var, e, task);
    return true;
  }
  auto file = std::make_unique<DosFile>(task, expanded);
  if (!OpenWithRoom(task, [&] { return file->Open(); })) return false;
  TheTable().entries.push_front(MulDosEntry{std::move(file), key, 1, single});
  Attach(var, &TheTable().entries.front(), task);
  return true;
}

// The opening is detached before its count is checked, so even a count found at 0 (logged and kept
// at 0) leaves it closed.
bool MulClose(DosFileVar& var) {
  int32_t task = A::Task(var);
  MulDosEntry* e = A::Entry(var);
  bool open = e != nullptr && TheTable().open_vars.count(&var) != 0;
  SetFileError(task, open ? e->file->Name() : AnsiString(), false, 0, kFnMulClose);
  if (!open) {
    SetFileError(task, "", false, kWeFileNotOpen, kFnMulClose);
    return false;
  }
  TheTable().open_vars.erase(&var);
  A::Entry(var) = nullptr;
  if (e->open_count <= 0) {
    ReportWithPlace(Log(), "Count is already 0", "SubOneFromOpenCount");
    e->open_count = 0;
  } else {
    --e->open_count;
  }
  // Other openings remain, so the handle and entry stay.
  if (e->open_count > 0) return true;
  // The last opening closes the handle, lowers the task's count and erases the entry by address.
  CloseHandleOf(*e);
  auto& entries = TheTable().entries;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (&*it == e) {
      entries.erase(it);
      break;
    }
  }
  // The result tells whether closing set a work error.
  return PeekWorkError(task) == 0;
}

// Another opening may have moved the shared handle, so it is set to this opening's position first.
// At position 100, a read of 50 that answers 20 leaves position 120.
int32_t MulBlockRead(DosFileVar& var, int32_t count, void* buffer) {
  MulDosEntry* e = Begin(var, kFnMulRead);
  if (e == nullptr || !SeekHandle(*e, A::Position(var))) return 0;
  int32_t read = e->file->Read(buffer, count);
  A::Position(var) += read;
  return read;
}

int32_t MulBlockWrite(DosFileVar& var, int32_t count, const void* buffer) {
  MulDosEntry* e = Begin(var, kFnMulWrite);
  if (e == nullptr || !SeekHandle(*e, A::Position(var))) return 0;
  int32_t written = e->file->Write(buffer, count);
  A::Position(var) += written;
  return written;
}

// Reads at the given position and leaves the opening's position as it was.
int32_t MulReadAt(DosFileVar& var, int32_t position, int32_t count, void* buffer) {
  MulDosEntry* e = Begin(var, kFnMulRead);
  if (e == nullptr || !SeekHandle(*e, position)) return 0;
  return e->file->Read(buffer, count);
}

int32_t MulWriteAt(DosFileVar& var, int32_t position, int32_t count, const void* buffer) {
  MulDosEntry* e = Begin(var, kFnMulWrite);
  if (e == nullptr || !SeekHandle(*e, position)) return 0;
  return e->file->Write(buffer, count);
}

bool MulTruncate(DosFileVar& var, int32_t position) {
  MulDosEntry* e = Begin(var, kFnMulTruncate);
  if (e == nullptr || !SeekHandle(*e, position)) return false;
  if (!e->file->Truncate()) return false;
  A::Position(var) = position;
  return true;
}

// The handle is first set to the opening's own position so kCurrent counts from it: at 200,
// kCurrent with 10 gives 210, which is stored. A negative answer leaves the position unchanged.
int32_t MulSeek(DosFileVar& var, SeekMethod method, int32_t position) {
  MulDosEntry* e = Begin(var, kFnMulSeek);
  if (e == nullptr || !SeekHandle(*e, A::Position(var))) return -1;
  int32_t result = e->file->Seek(position, method);
  if (result >= 0) A::Position(var) = result;
  return result;
}

int32_t MulFileSize(DosFileVar& var) {
  MulDosEntry* e = Begin(var, kFnMulFileSize);
  return e == nullptr ? -1 : e->file->Size();
}

// Does not pass through Begin, so the work error is not cleared and a closed handle is not
// reopened.
void MulHoldUnchecked(DosFileVar& var, bool take) {
  if (MulIsOpen(var)) A::Entry(var)->file->HoldUnchecked(take);
}

bool MulLock(DosFileVar& var, int32_t start, int32_t length, bool exclusive) {
  MulDosEntry* e = Begin(var, kFnMulLock);
  return e != nullptr && e->file->LockRegion(start, length, exclusive);
}

bool MulUnlock(DosFileVar& var, int32_t start, int32_t length) {
  MulDosEntry* e = Begin(var, kFnMulUnlock);
  return e != nullptr && e->file->UnlockRegion(start, length);
}

bool MulIsOpen(const DosFileVar& var) { return TheTable().open_vars.count(&var) != 0; }

bool MulReadOnly(const DosFileVar& var) { return MulIsOpen(var) && A::Entry(var)->file->ReadOnly(); }

AnsiString MulFileName(const DosFileVar& var) {
  return MulIsOpen(var) ? A::Entry(var)->file->Name() : AnsiString();
}

bool MulHandleIsOpen(const DosFileVar& var) { return MulIsOpen(var) && A::Entry(var)->file->IsOpen(); }

// For an opening that is not open, Begin sets error 10 and this answers false.
bool MulOpenHandle(DosFileVar& var) { return MulHandleIsOpen(var) || Begin(var, kFnMulReopenRoom) != nullptr; }

int32_t MulRenewals(const DosFileVar& var) { return MulIsOpen(var) ? A::Entry(var)->file->Renewals() : 0; }

int32_t MulReopens(const DosFileVar& var) { return MulIsOpen(var) ? A::Entry(var)->file->Reopens() : 0; }

bool MulFileStamp(const DosFileVar& var, platform::FileStamp* stamp) {
  return MulIsOpen(var) && A::Entry(var)->file->Stamp(stamp);
}

bool MulFileRights(const DosFileVar& var, platform::FileRights* rights) {
  return MulIsOpen(var) && A::Entry(var)->file->Rights(rights);
}

bool MulFileLinks(const DosFileVar& var, uint64_t* links) {
  return MulIsOpen(var) && A::Entry(var)->file->Links(links);
}

int32_t MulLockCount(const DosFileVar& var) { return MulIsOpen(var) ? A::Entry(var)->file->LockCount() : 0; }

// FindTaskEntry creates the task's entry when it is missing, so this answers 0 for an unknown
// task.
int32_t MulTaskHandleCount(int32_t task) { return FindTaskEntry(task).open_handles; }

// Unlike the opening functions, there is no length check; an empty expansion answers false.
bool MulTaskHasOpen(int32_t task, const AnsiString& name) {
  AnsiString expanded = engine_text::ExpandFileNameP(name);
  return !expanded.empty() && FindEntry(task, IdentityKey(expanded)) != nullptr;
}

bool MulAnyTaskHasOpen(const AnsiString& name) {
  AnsiString expanded = engine_text::ExpandFileNameP(name);
  if (expanded.empty()) return false;
  const std::string key = IdentityKey(expanded);
  for (const MulDosEntry& e : TheTable().entries)
    if (e.key == key) return true;
  return false;
}

// Repeats until no unlocked open handle of the task remains; each closed handle lowers the task's
// count.
int32_t MulCloseIdleHandles(int32_t task) {
  int32_t closed = 0;
  while (CloseOneIdle(task)) ++closed;
  return closed;
}
