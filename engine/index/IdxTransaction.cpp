// Transactions of the index file object, its exclusive hold and its reports.
#include <algorithm>
#include <cstring>
#include <exception>

#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/OnlyOneApp.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/index/IdxFile.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/KeyHelpers.h"
#include "engine/locking/cLockArray.h"
#include "engine/net/NetworkRecord.h"
#include "platform/ipc/file_identity.h"
#include "platform/win/win_error.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.uidxfile.idxfile"); }

// The identity's generation mark, mapped on its first use; nullptr when it
// cannot be mapped now (tried again at the next use, never given up for good).
cGenerationMark* GenerationMark(cIdxIdKey& id) {
  if (id.FGenMark.IsOpen() || id.FGenMark.Open(id.FileId(), id.FFileGroup)) return &id.FGenMark;
  return nullptr;
}

// What the mark vouched for is learned again: the counter, that the flag is
// clear, the data file's size.
void ForgetWhatTheMarkVouchedFor(cIdxIdKey& id) {
  id.FGenSeenValid = false;
  id.FChangesSeenValid = false;
  id.FFlagClearKnown = false;
  id.FDataSize = -1;
}

// The identity's mark, once per transaction found still the one of its name,
// which every other program meets. A mark in /dev/shm can be removed while
// programs map it (RemoveIPC, a clean-up): a program on a removed mark would
// trust a generation nobody else steps, and step one nobody else reads. A
// removed mark is let go, the one of its name mapped (made when missing) and
// what the old one vouched for learned again. In the objects folder a mark
// is never removed: no system call. nullptr when no mark can be mapped now.
cGenerationMark* NamedGenerationMark(cIdxIdKey& id) {
  cGenerationMark* mark = GenerationMark(id);
  if (mark == nullptr || id.FMarkNamedAt == TransactionSlotsTaken()) return mark;
  if (!mark->StillNamed()) {
    Log()->info("Generationsmarke aus dem gemeinsamen Speicher entfernt, sie wird neu geoeffnet - " + id.Name());
    id.FGenMark.Close();
    ForgetWhatTheMarkVouchedFor(id);
    mark = GenerationMark(id);
    if (mark == nullptr) return nullptr;
  }
  id.FMarkNamedAt = TransactionSlotsTaken();
  return mark;
}

}  // namespace

// ---- the generation mark ----

bool JoinNetworkChain(cIdxIdKey& id) {
  if (id.FNetNoting) return true;
  cGenerationMark* mark = NamedGenerationMark(id);
  if (mark == nullptr) return false;
  if (!mark->StampIs(cIdxIdKey::StampCounter(id.Counter()), id.FTagOnDisk)) {
    // Another workstation's change (or one that noted nothing) came since
    // the last noted one: what a reader saw before it, the notes cannot
    // vouch for. When this task had seen the break's count, its own cache
    // holds the file as this change begins: it has seen the break too.
    const uint64_t before = mark->Break();
    if (id.FChangesSeenValid && id.FBreaksSeen == before) id.FBreaksSeen = before + 1;
    else id.FChangesSeenValid = false;
  }
  id.FNetNoting = true;
  return true;
}

bool StepIndexGeneration(cIdxIdKey& id) {
  if (NetworkIsInstalled()) {
    JoinNetworkChain(id);
    return true;
  }
  cGenerationMark* mark = NamedGenerationMark(id);
  if (mark == nullptr) {
    // Others may trust the mark: a change they are not told of must not be
    // made.
    const uint32_t error = platform::GetLastError();
    Log()->error("Generationsmarke nicht verfuegbar (Fehler " + std::to_string(error) + ") - " + id.Name());
    SetErrorSilently(id.Task(), kFnIdxTransaction, kWeLocked);
    return false;
  }
  const uint64_t before = mark->Step();
  // Nobody stepped it between this task's last look and this step: what
  // the step announces is this task's own change, which its cache holds.
  if (id.FGenSeenValid && id.FGenSeen == before) {
    id.FGenSeen = before + 1;
  } else {
    id.FGenSeenValid = false;
    id.FFlagClearKnown = false;
  }
  return true;
}

bool IndexFlagKnownClear(cIdxIdKey& id) {
  if (NetworkIsInstalled()) return id.FFlagClearUnderLock;
  if (!id.FFlagClearKnown || !id.FGenMark.IsOpen()) return false;
  return id.FGenMark.Load() == id.FFlagClearGen;
}

void NoteIndexFlagCleared(cIdxIdKey& id) {
  id.FFlagClearKnown = !NetworkIsInstalled() && id.FGenSeenValid;
  id.FFlagClearGen = id.FGenSeen;
}

// ---- the file under the name ----

bool IdxFile::FollowFileOfName() {
  // Every renewal is a reopen too: an unchanged count of reopens is nothing new.
  if (MulHandleIsOpen(FFile) && MulReopens(FFile) == FReopensSeen) return true;
  if (!MulOpenHandle(FFile)) return false;
  if (MulRenewals(FFile) != FRenewalsSeen) {
    Log()->info("Datei neu geoeffnet, unter dem Namen liegt eine andere - " + FileName());
    return StartOverOnFileOfName();
  }
  if (MulReopens(FFile) != FReopensSeen) {
    cIdxIdKey& id = *FIdentity;
    id.FCheckMadeAnew = true;
    for (IdxFile* file : id.Files()) file->FReopensSeen = MulReopens(file->FFile);
  }
  return true;
}

bool IdxFile::StartOverOnFileOfName() {
  platform::FileStamp stamp;
  if (!MulFileStamp(FFile, &stamp)) {
    SetFileError(FTask, FileName(), false, kWeNoIdentity, kFnIdxTransaction);
    return false;
  }
  cIdxIdKey& id = *FIdentity;
  id.StartOver(stamp.identity, stamp.group);
  id.FCheckMadeAnew = false;
  // Every opening of the identity has followed this renewal with it.
  for (IdxFile* file : id.Files()) {
    file->DropDataCache();
    file->FRenewalsSeen = MulRenewals(file->FFile);
    file->FReopensSeen = MulReopens(file->FFile);
  }
  return true;
}

namespace {

// Whether counter a comes before b in the order of their steps (the low part
// runs from $80000001 up, then the high part steps).
bool CounterBefore(const ModifyCounter& a, const ModifyCounter& b) {
  return a.high < b.high || (a.high == b.high && a.low < b.low);
}

// The end of the last page a header names (roots, first duplicate page,
// list heads): an index file is never cut below it but by its re-creation.
int64_t PagesNamedEnd(const idx::IdxHeader& h) {
  int64_t end = std::max({h.dup_page, h.del_list_head, h.free_head});
  for (int k = 0; k < h.max_keys && k < idx::kMaxKeys; ++k)
    end = std::max<int64_t>(end, h.keys[static_cast<size_t>(k)].root);
  return end + idx::kPageSize;
}

}  // namespace

bool IdxFile::FollowFileMadeAnew() {
  cIdxIdKey& id = *FIdentity;
  id.FCheckMadeAnew = false;
  // Nothing to compare with (the next read is a first one), or a copy that
  // is not the file's (changes not written yet, or read without the lock).
  if (!id.HeaderLoaded() || id.HeaderDirty() || id.FHeaderReadUnlocked) return true;
  uint8_t bytes[idx::kHeaderCopySize];
  if (!ReadAt(idx::kHeaderCopyOffset, bytes, idx::kHeaderCopySize)) return false;
  idx::IdxHeader now;
  now.Load(bytes);
  const idx::IdxHeader& known = id.Header();
  // Both copies as the header writes them, so that only a change counts.
  now.Store(bytes);
  uint8_t known_bytes[idx::kHeaderCopySize];
  known.Store(known_bytes);
  const int32_t size = FileSize();
  const bool anew = CounterBefore(now.counter, known.counter) ||
                    (now.counter == known.counter && std::memcmp(bytes, known_bytes, sizeof bytes) != 0) ||
                    (size >= 0 && size < PagesNamedEnd(known));
  if (!anew) return true;
  Log()->info("Datei an ihrer Stelle neu angelegt, der Stand der alten gilt nicht mehr - " + FileName());
  return StartOverOnFileOfName();
}

bool IdxFile::LayoutAsGiven() const { return FIdentity == nullptr || FIdentity->LayoutVersion() == FLayoutVersion; }

void IdxFile::RefuseChangedLayout(int32_t function) {
  if (!FLayoutReported) {
    FLayoutReported = true;
    const int32_t rec_len = FIdentity != nullptr && FIdentity->HeaderLoaded() ? FIdentity->Header().rec_len : 0;
    ShowError(Log(),
              "Die Datei wurde durch eine mit anderem Aufbau ersetzt (Satzl\xE4nge jetzt " + std::to_string(rec_len) +
                  "); bitte neu \xF6" "ffnen - " + FileName(),
              FileName());
  }
  SetFileError(FTask, FileName(), false, kWeLayoutChanged, function);
}

bool IdxFile::StillNamed() {
  uint64_t links = 0;
  // A handle that cannot be asked is no sign of a lost name: the write goes
  // on and meets any failure of the handle itself. The link count alone
  // (one fstat; the rights would read the access list too, at every change).
  if (!MulFileLinks(FFile, &links) || links > 0) return true;
  // No links: the name is asked too (only now), so that a file system that
  // counts no links does not have every change refused.
  platform::FileIdentity named;
  if (platform::GetFileIdentity(AnsiToUtf8(MulFileName(FFile)), &named) && named == FIdentity->FileId()) return true;
  if (!FNameLossReported) {
    FNameLossReported = true;
    ShowError(Log(),
              "Die Datei wurde ersetzt oder gel\xF6scht, w\xE4hrend sie ge\xF6" "ffnet war; die \xC4nderung wurde "
              "nicht geschrieben. Bitte neu \xF6" "ffnen - " + FileName(),
              FileName());
  }
  SetFileError(FTask, FileName(), false, kWeFileUnnamed, kFnIdxTransaction);
  return false;
}

// ---- locks ----

bool IdxFile::TakeTableSlot(bool write) {
  const int32_t key = FIdentity->LockKey();
  const bool shared = !write && !FStartingExclusive;
  if (!TakeTransactionSlot(FTask, key, shared)) {
    SetFileError(FTask, FileName(), false, kWeLocked, kFnIdxTransaction);
    return false;
  }
  FTableLocked = true;
  FTableKey = key;
  FTableShared = shared;
  return true;
}

void IdxFile::GiveTableSlotBack() {
  if (!FTableLocked) return;
  FTableLocked = false;
  FTableShared = false;
  ReleaseTransactionSlot(FTask, FTableKey);
}

bool IdxFile::LockForTransaction(bool write) {
  // Reads take the table too, so that a reader never sees a half-written
  // tree: shared with other readers, while a change holds the file alone.
  // An exclusive hold stays alone even for reading (its caller may rely on
  // nobody else in the file). The slot names the file by its identity, not
  // by its number, which a program may change while others hold it open.
  if (!TakeTableSlot(write)) return false;
  if (NetworkIsInstalled()) {
    // Network mode: the byte-range locks on the header order the programs
    // of every workstation. The slot taken first orders this machine's
    // programs among themselves, so that they meet in the table (a waiting
    // writer holding off new readers, a hand-over within microseconds)
    // rather than in failed lock attempts and pauses of a millisecond; the
    // byte-range lock then waits only for other workstations.
    FLocking.Lock(write ? kIdxLockExclusive : kIdxLockShared);
    if (!FLocking.Held()) {
      int32_t error = PeekWorkError(FTask);
      FLocking.Unlock();  // the count rose also for the failed attempt
      GiveTableSlotBack();
      if (error == 0) SetFileError(FTask, FileName(), false, kWeLocked, kFnIdxTransaction);
      return false;
    }
    // The region lock keeps every other handle's locks off the header page,
    // the only bytes of an index file that anyone locks: no probe is needed
    // before this transaction's reads and writes.
    MulHoldUnchecked(FFile, true);
    FNetWriteLocked = write;
    FIdentity->FFlagClearUnderLock = false;
  }
  return true;
}

void IdxFile::UnlockTransaction(bool write, IdxFile* other) {
  if (NetworkIsInstalled()) {
    MulHoldUnchecked(FFile, false);
    FLocking.Unlock();
    FNetWriteLocked = false;
    if (FIdentity != nullptr) FIdentity->FFlagClearUnderLock = false;
  } else if (FTableLocked && write && !OnlyOneAppHeld()) {
    DropDataCache();
    if (other != nullptr) other->DropDataCache();
  }
  GiveTableSlotBack();
}

bool IdxFile::HoldsTransactionLock() const {
  return FTableLocked || FLocking.Held() || (FIdentity != nullptr && FIdentity->FExclusiveMode != kExclNone);
}

bool IdxFile::ReloadIfChanged(IdxFile* other) {
  cIdxIdKey& id = *FIdentity;
  // Network mode: the counter under the byte-range lock, and the mark's
  // chain for what this machine's changes wrote.
  if (NetworkIsInstalled() && FTableLocked && FLocking.Held()) return ReloadIfChangedInChain(other);
  // Local mode. Only the mark every other program meets vouches
  // (NamedGenerationMark); this transaction's writes step that one too. A
  // mark that cannot be mapped (or a transaction without the table's slot):
  // the counter is read, and the rest learned again.
  cGenerationMark* mark = FTableLocked && !NetworkIsInstalled() ? NamedGenerationMark(id) : nullptr;
  if (mark == nullptr) {
    ForgetWhatTheMarkVouchedFor(id);
    return ReloadIfCounterChanged(other);
  }
  // Local mode: every writer steps the file's generation before it sets the
  // modify flag and before it writes the header, under the slot this
  // transaction now holds. The generation this task saw when it last read
  // the counter, found again, means that no counter was written since: no
  // read is needed.
  const uint64_t generation = mark->Load();
  if (id.HeaderLoaded() && !id.FHeaderReadUnlocked && id.FGenSeenValid && id.FGenSeen == generation) return true;
  // Another writer announced a change (or the mark is new to this task):
  // what this task knows of the file beyond the counter (the data file's
  // size, that the flag is clear) is learned again. (A writer killed after
  // its step but before its header leaves the counter as it was, and the
  // generation stepped.) The mark's change list says which bytes changed
  // since this task last looked, when it can: only those are dropped.
  const uint64_t noted = mark->ChangesNoted();
  id.FChangesTo = noted;
  id.FChangesKnown = id.FChangesSeenValid && !id.FHeaderReadUnlocked && mark->ChangesSince(id.FChangesSeen, &id.FChanges);
  const int32_t data_size = id.FDataSize;
  ForgetWhatTheMarkVouchedFor(id);
  id.FChangesApplied = false;
  const bool ok = ReloadIfCounterChanged(other);
  id.FChangesKnown = false;
  if (!ok) return false;
  // The data file's size this task knew holds still when the notes named
  // every change since (the reload dropped only what they wrote; never with
  // the flag set) and none of them cut or grew the data file: no need to ask
  // the file again.
  if (data_size >= 0 && id.FChangesApplied && id.ChangesKeepDataSize(data_size))
    id.FDataSize = data_size;
  // What the counter said belongs to this generation or a later one (a
  // later step makes the next transaction read the counter again).
  id.FGenSeen = generation;
  id.FGenSeenValid = true;
  // Notes of a change not finished (the flag set: a writer that died, or
  // one still at work beside a program on other machine-wide objects) may
  // name bytes written only after this look: they are not taken as seen.
  id.FChangesSeen = noted;
  id.FChangesSeenValid = !id.FlagOnDisk();
  // The flag was read with the counter, under this transaction's hold: no
  // writer sets it while the generation stays (a writer steps it first), so
  // a change of this or a later transaction need not read it again.
  if (!id.FlagOnDisk()) {
    id.FFlagClearKnown = true;
    id.FFlagClearGen = generation;
  }
  return true;
}

bool IdxFile::ReloadIfChangedInChain(IdxFile* other) {
  cIdxIdKey& id = *FIdentity;
  // Network mode, under the byte-range lock: the counter is read as always.
  // When it moved, the mark's chain may say what changed: the notes since
  // this task's last look, unless the chain broke since (the header's own
  // look at the stamp follows in ReloadIfCounterChanged).
  cGenerationMark* mark = NamedGenerationMark(id);
  const uint64_t noted = mark != nullptr ? mark->ChangesNoted() : 0;
  const uint64_t breaks = mark != nullptr ? mark->Breaks() : 0;
  id.FChangesTo = noted;
  id.FChangesKnown = mark != nullptr && id.FChangesSeenValid && !id.FHeaderReadUnlocked && id.FBreaksSeen == breaks &&
                     mark->ChangesSince(id.FChangesSeen, &id.FChanges);
  // The counter read under the lock unchanged and the flag clear: nobody
  // else began or finished a change since this task's last transaction (a
  // writer that died in one left the flag set; one put back restored the
  // sizes the change began with), so the data file's size this task
  // learned still holds, as the cached pages do.
  const bool may_keep = id.HeaderLoaded() && !id.FHeaderReadUnlocked;
  const int32_t data_size = id.FDataSize;
  const uint64_t reloads = id.FReloads;
  id.FFlagClearKnown = false;
  id.FDataSize = -1;
  const bool ok = ReloadIfCounterChanged(other);
  id.FChangesKnown = false;
  if (!ok) {
    id.FChangesSeenValid = false;
    return false;
  }
  if (may_keep && id.FReloads == reloads && !id.FlagOnDisk()) id.FDataSize = data_size;
  id.FChangesSeen = noted;
  id.FBreaksSeen = breaks;
  // Notes of a change not finished may name bytes written only later.
  id.FChangesSeenValid = mark != nullptr && !id.FlagOnDisk();
  return true;
}

bool IdxFile::ReloadIfCounterChanged(IdxFile* other) {
  cIdxIdKey& id = *FIdentity;
  if (id.FHeaderReadUnlocked) {
    // The copy an open read without the transaction lock may hold the
    // counter of another process's header write and the rest from before
    // it: it is read whole now, under the lock, instead of trusting the
    // counter.
    const ModifyCounter opened = id.Counter();
    if (!LoadHeaderAfterChange()) return false;
    if (!(id.Counter() == opened)) ForgetCachedState(other);
    return true;
  }
  // The counter, the rest of the header, the modify flag and the change tag
  // in one read: a flag set tells of a writer that died in its change. In
  // local mode the mark's copy of the header, when the last change left one
  // (and with it the file's size), spares the read.
  uint8_t bytes[idx::kHeaderReadSize];
  int32_t size = -1;
  ++id.FCounterReads;
  if (HeaderCopyOfMark(bytes, &size)) ++id.FHeaderCopiesTaken;
  else if (!ReadAt(idx::kCounterOffset, bytes, sizeof bytes)) return false;
  // Under the writer's lock (network mode) the flag read now stays as it is
  // until the lock goes: this transaction's change need not read it again.
  id.FFlagClearUnderLock = FNetWriteLocked && bytes[idx::kHeaderCopySize] == 0;
  ModifyCounter counter;
  counter.Load(bytes);
  // Unchanged counter: nobody else finished a write, so the file did not
  // grow either (pages a writer appends count only once its counter step is
  // written); the size is asked only after a change.
  if (counter == id.Counter() && id.HeaderLoaded()) {
    id.NoteFlagOnDisk(bytes[idx::kHeaderCopySize] != 0);
    id.FTagOnDisk = idx::ChangeTagIn(bytes);
    return true;
  }
  if (size < 0) size = FileSize();
  if (size > id.FileSizeHint() || !id.HeaderLoaded()) id.SetFileSizeHint(size);
  // The change list vouches only for finished changes: with the flag set a
  // change may have noted bytes it has not written yet.
  if (bytes[idx::kHeaderCopySize] != 0) id.FChangesKnown = false;
  // Network mode: the notes vouch only for a header of this machine's chain.
  if (NetworkIsInstalled() &&
      !(id.FGenMark.IsOpen() && id.FGenMark.StampIs(cIdxIdKey::StampCounter(counter), idx::ChangeTagIn(bytes))))
    id.FChangesKnown = false;
  ForgetCachedState(other);
  return LoadHeaderAfterChange(bytes, size);
}

bool IdxFile::HeaderCopyOfMark(uint8_t* bytes, int32_t* size) {
  cIdxIdKey& id = *FIdentity;
  // Only a task that knows the file under this mark takes it; the first
  // look of an opening goes to the file.
  if (NetworkIsInstalled() || !FTableLocked || !id.HeaderLoaded() || !id.FGenMark.IsOpen()) return false;
  return id.FGenMark.HeaderNow(bytes, idx::kHeaderReadSize, size) && *size >= 0;
}

bool IdxFile::LoadHeaderAfterChange(const uint8_t* read, int32_t size) {
  cIdxIdKey& id = *FIdentity;
  if (!id.LoadHeader(read, size)) return false;
  if (id.FNumberFromHeader) {
    // As at a first open: the identity takes the file's number.
    id.FNumberFromHeader = false;
    id.SetNumber(id.Header().file_no != 0 ? id.Header().file_no : 1);
  }
  return true;
}

void IdxFile::ForgetCachedState(IdxFile* other) {
  cIdxIdKey& id = *FIdentity;
  // Another task or process wrote the file: what this task cached in the
  // bytes it wrote is stale (all, when the change list cannot say which).
  ++id.FReloads;
  // Only when no note came after the list was taken (one that came later
  // belongs to a change this header may already show).
  id.FChangesApplied = id.FChangesKnown && id.FGenMark.IsOpen() && id.FGenMark.ChangesNoted() == id.FChangesTo;
  if (id.FChangesApplied) {
    id.ForgetChanged();
  } else {
    FCache->DropIdentity(&id);
    id.ForgetFullDupPages();
  }
  DropDataCache();
  if (other != nullptr) other->DropDataCache();
  id.BumpStructVersion();
}

// ---- transactions ----

bool IdxFile::StartTransaction(cTransActionData& t, IdxFile* other) {
  if (!IsOpen()) {
    SetFileError(FTask, FileName(), false, kWeFileNotOpen, kFnIdxTransaction);
    return false;
  }
  cIdxIdKey& id = *FIdentity;
  const bool write = t.FWrite;
  t.SetIdentity(&id);
  if (id.FExclusiveMode != kExclNone) {
    if (write && id.FExclusiveMode != kExclWrite) {
      // A write never runs under a read hold: other processes may be reading.
      ShowError(Log(), "Fatal falscher Exklusivetype", "IdxFile.StartTransaction");
      SetFileError(FTask, FileName(), false, kWeLocked, kFnIdxTransaction);
      return false;
    }
  } else if (FBoostRead) {
    if (write) {
      ShowError(Log(), "Fatal WriteLock in BoostRead", "IdxFile.StartTransaction");
      SetFileError(FTask, FileName(), false, kWeLocked, kFnIdxTransaction);
      return false;
    }
  } else {
    if (!FollowFileOfName() || !LockForTransaction(write)) {
      t.SetLockNumber(cTransActionData::kNoLock);
      return false;
    }
    t.SetLockNumber(id.Number());
    // A change joins the chain of network mode afresh (a reader's put-back
    // may have joined it in an earlier transaction).
    id.FNetNoting = false;
    id.PushOwner(this, write);
    // A file this task started over on is read even by the only program.
    bool ok = !id.FCheckMadeAnew || FollowFileMadeAnew();
    if (ok && (!OnlyOneAppHeld() || !id.HeaderLoaded())) ok = ReloadIfChanged(other);
    // The callers' buffers were made for the layout this opening gave out.
    if (ok && !LayoutAsGiven()) {
      RefuseChangedLayout(kFnIdxTransaction);
      ok = false;
    }
    // A change a writer did not finish (it died in it): put back from its
    // journal before anything of the file is read.
    if (ok && id.FlagOnDisk() && !id.ModifyFlagSet() && !id.FJournalRefused) ok = PutBackAtStart(write, other);
    // A change of this task that failed is still in the file: nothing is
    // answered from its pages (report 107 until it is put back).
    if (ok && id.FOwnChangeLeft && id.FlagOnDisk()) {
      ShowReport(107, 1, 0);
      SetFileError(FTask, FileName(), false, kWeIndexDamaged, kFnIdxTransaction);
      ok = false;
    }
    // Another program's change that this one may not put back (it may only
    // read the files): nothing is answered from them until a program that
    // may write them has put it back.
    if (ok && id.FWaitsForWriter && id.FlagOnDisk()) {
      SetFileError(FTask, FileName(), false, kWeChangeNotPutBack, kFnIdxTransaction);
      ok = false;
    }
    if (!ok) {
      // Given up: the lock goes, the error that made it so stays.
      id.PopOwner(this);
      ErrorPair pair = GetErrorPair(FTask);
      SetErrorSilently(FTask, 0, 0);
      UnlockTransaction(false, nullptr);
      SetErrorPair(FTask, pair);
      return false;
    }
    if (write) {
      // What this write changes stays in the cache until it ends; only an
      // exclusive hold, which may run long, lets the cache write back early.
      if (!FStartingExclusive) {
        FCache->List().HoldWriteBack(true);
        t.FHoldsWriteBack = true;
        ++FWriteBackHolds;
      }
    }
    ++FTransactionDepth;
    SetModifyMode(true);
    return true;
  }
  id.PushOwner(this, write);
  ++FTransactionDepth;
  SetModifyMode(true);
  return true;
}

void IdxFile::EndTransaction(bool write, bool flush, cTransActionData& t, IdxFile* other) {
  if (!IsOpen() || FTransactionDepth <= 0) return;
  cIdxIdKey& id = *FIdentity;
  // The operation's own error is kept aside: what this end sets is its own.
  ErrorPair saved = GetErrorPair(FTask);
  SetErrorSilently(FTask, 0, 0);
  // A change refused at its first write because the file lost its name:
  // nothing of it was written, and its end writes nothing either (no header
  // with the counter's step into the unnamed file).
  if (write && !t.FAborted && saved.code == kWeFileUnnamed) t.SetAborted(true);
  FRaiseMode = false;
  if (t.FHoldsWriteBack) {
    FCache->List().HoldWriteBack(false);
    t.FHoldsWriteBack = false;
    --FWriteBackHolds;
  }
  if (FBoostRead && id.FExclusiveMode == kExclNone) {
    if (write) ShowError(Log(), "Fatal : WriteLock in BoostModus", "InternEndTransaction");
  } else if (id.FExclusiveMode == kExclNone) {
    if (write && !t.FAborted) {
      ModifyCounter& counter = id.MutableHeader().counter;
      counter.Step();
      id.MarkHeaderDirty();
      FLastCounter = counter;
      if (!(OnlyOneAppHeld() && !flush)) {
        FCache->Flush();
        id.SetCounter(counter);
      }
      if (id.ModifyFlagSet()) {
        // Some of the change could not be written (its journal could not
        // grow on a full disk, a page write failed): it is taken back whole
        // rather than left half written.
        ErrorPair pair = GetErrorPair(FTask);
        SetErrorSilently(FTask, 0, 0);
        FCache->DropIdentity(&id);
        if (PutBackUnfinishedChange()) FLastCounter = id.Counter();
        SetErrorPair(FTask, pair.code != 0 ? pair : ErrorPair{kWeWriteError, kFnAbsWrite});
      }
    }
    UnlockTransaction(write, other);
    if (write) id.EndOfWrite();
  }
  // A write that failed may have left the file other than the cache: what
  // is known of its duplicate pages is forgotten.
  if (write && (t.FAborted || saved.code != 0 || PeekWorkError(FTask) != 0)) id.ForgetFullDupPages();
  id.PopOwner(this);
  --FTransactionDepth;
  SetModifyMode(false);
  FRaiseMode = true;
  if (PeekWorkError(FTask) != 0) {
    FRaiseMode = false;
    FatalReport(116, 0, PeekWorkError(FTask));
    FRaiseMode = true;
  } else if (t.FAborted && saved.code == 0) {
    SetFileError(FTask, FileName(), false, kWeTransactionFailed, kFnIdxTransactionFailed);
  } else {
    SetErrorPair(FTask, saved);
  }
}

bool IdxFile::LockExclusive(cTransActionData& t, IdxFile* other) {
  if (!IsOpen()) {
    SetFileError(FTask, FileName(), false, kWeFileNotOpen, kFnIdxExclusive);
    return false;
  }
  cIdxIdKey& id = *FIdentity;
  if (id.FExclusiveMode != kExclNone) {
    if (t.FWrite && id.FExclusiveMode != kExclWrite) {
      ShowError(Log(), "Fatal falscher Exklusivetype", "IdxFile.StartTransaction");
      SetFileError(FTask, FileName(), false, kWeLocked, kFnIdxExclusive);
      return false;
    }
    ++id.FExclusiveCount;
    return true;
  }
  if (FBoostRead) {
    SetFileError(FTask, FileName(), false, kWeLocked, kFnIdxExclusive);
    return false;
  }
  FStartingExclusive = true;
  const bool started = StartTransaction(t, other);
  FStartingExclusive = false;
  if (!started) return false;
  id.FExclusiveCount = 1;
  id.FExclusiveMode = t.FWrite ? kExclWrite : kExclRead;
  return true;
}

void IdxFile::UnlockExclusive(cTransActionData& t, IdxFile* other) {
  if (!IsOpen()) return;
  cIdxIdKey& id = *FIdentity;
  if (id.FExclusiveMode == kExclNone) return;
  if (--id.FExclusiveCount > 0) return;
  bool write = id.FExclusiveMode == kExclWrite;
  id.FExclusiveMode = kExclNone;
  id.FExclusiveCount = 0;
  EndTransaction(write, true, t, other);
}

// ---- reports ----

AnsiString IdxFile::ReportCodeText(int32_t code) {
  switch (code) {
    case 1: return "ReadErr";
    case 100: return "Read->CompLen<4";
    case 101: return "Read->CompLen>RecLen";
    case 102: return "Del->CompLen>RecLen";
    case 105: return "Del->KeyDeleteError";
    case 106: return "Rewrite->KeyDeleteError";
    case 107: return "File ist zerst\xF6rt! Bitte reorganisieren!";
    case 108: return "Cache nicht sauber geflusht! Bitte reorganisieren!";
    case 109: return "Seekpos nicht an Recordgrenze!";
    case 110: return "Seekpos gr\xF6sser Dateigr\xF6sse!";
    case 111: return "Indexfile nicht in Modifymodus!";
    case 112: return "Exception aufgetreten!";
    case 113: return "Exception bei Endtransaction aufgetreten!";
    case 114: return "Clear DirtyByte";
    case 115: return "Set DirtyByte";
    case 116: return "End Transaction";
    case 117: return "Fatal => Overwrite Index";
    default: return "UnKnown : Zahl" + std::to_string(code);
  }
}

void IdxFile::FatalReport(int32_t code, int32_t amount, int32_t result) {
  const AnsiString sep = "\n\r";
  AnsiString text = ReportCodeText(code) + sep + "Menge\t\t" + std::to_string(amount) + sep + "Res\t\t" +
                    std::to_string(result) + sep;
  if (FIdentity == nullptr) text += "IdxData\t\tNIL";
  else if (FIdentity->HeaderLoaded()) text += "RecLen\t\t" + std::to_string(FIdentity->Header().rec_len);
  else text += "RecLen\t\tUnKnown (ev. Corrupt)";
  ErrorPair pair = GetErrorPair(FTask);
  SetErrorSilently(FTask, 0, 0);
  int32_t size = MulIsOpen(FFile) ? FileSize() : -1;
  SetErrorPair(FTask, pair);
  text += sep + "Pos\t\t" + std::to_string(FPosition) + sep + "fSize\t\t" + std::to_string(size) + sep +
          "Instance\t\t" + std::to_string(FTask) + sep + "Datei\t\t" + FileName();
  if (text.size() > 255) text.resize(255);
  if (!FRaiseMode) ShowError(Log(), text, FileName());
  else Log()->fatal(text);
  if (FRaiseMode) throw EVornixsFatal(AnsiToUnicode(text));
}

void IdxFile::ShowReport(int32_t code, int32_t amount, int32_t result) {
  const bool old = FRaiseMode;
  FRaiseMode = false;
  FatalReport(code, amount, result);
  FRaiseMode = old;
}

// ---- scoped transaction ----

IdxTransaction::IdxTransaction(IdxFile& file, bool write)
    : FFile(file), FData(write, false), FExceptions(std::uncaught_exceptions()) {
  FOk = FFile.StartTransaction(FData);
}

IdxTransaction::~IdxTransaction() {
  if (!FOk) return;
  // Left by an exception: the changes begun are discarded, not written.
  if (std::uncaught_exceptions() > FExceptions) FData.SetAborted(true);
  FFile.EndTransaction(FData.FWrite, true, FData);
}
