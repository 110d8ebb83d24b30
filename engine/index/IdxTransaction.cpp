// Transactions of the index file object, its exclusive hold and its reports.
#include <algorithm>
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
#include "platform/win_error.h"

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
  id.FFlagClearKnown = false;
  id.FDataSize = -1;
}

}  // namespace

// ---- the generation mark ----

bool StepIndexGeneration(cIdxIdKey& id) {
  if (NetworkIsInstalled()) return true;
  cGenerationMark* mark = GenerationMark(id);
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
  if (NetworkIsInstalled() || !id.FFlagClearKnown || !id.FGenMark.IsOpen()) return false;
  return id.FGenMark.Load() == id.FFlagClearGen;
}

void NoteIndexFlagCleared(cIdxIdKey& id) {
  id.FFlagClearKnown = !NetworkIsInstalled() && id.FGenSeenValid;
  id.FFlagClearGen = id.FGenSeen;
}

// ---- the file under the name ----

bool IdxFile::FollowFileOfName() {
  if (MulHandleIsOpen(FFile) && MulRenewals(FFile) == FRenewalsSeen) return true;
  if (!MulOpenHandle(FFile)) return false;
  const int32_t renewals = MulRenewals(FFile);
  if (renewals == FRenewalsSeen) return true;
  platform::FileStamp stamp;
  if (!MulFileStamp(FFile, &stamp)) {
    SetFileError(FTask, FileName(), false, kWeNoIdentity, kFnIdxTransaction);
    return false;
  }
  Log()->info("Datei neu geoeffnet, der Stand der alten gilt nicht mehr - " + FileName());
  cIdxIdKey& id = *FIdentity;
  id.StartOver(stamp.identity, stamp.group);
  // Every opening of the identity has followed this renewal with it.
  for (IdxFile* file : id.Files()) {
    file->DropDataCache();
    file->FRenewalsSeen = MulRenewals(file->FFile);
  }
  return true;
}

// ---- locks ----

bool IdxFile::LockForTransaction(bool write) {
  if (NetworkIsInstalled()) {
    FLocking.Lock(write ? kIdxLockExclusive : kIdxLockShared);
    if (!FLocking.Held()) {
      int32_t error = PeekWorkError(FTask);
      FLocking.Unlock();  // the count rose also for the failed attempt
      if (error == 0) SetFileError(FTask, FileName(), false, kWeLocked, kFnIdxTransaction);
      return false;
    }
    // The region lock keeps every other handle's locks off the header page,
    // the only bytes of an index file that anyone locks: no probe is needed
    // before this transaction's reads and writes.
    MulHoldUnchecked(FFile, true);
    return true;
  }
  // Reads take the table too, so that a reader never sees a half-written tree.
  // The slot names the file by its identity, not by its number, which a
  // program may change while others hold the file open.
  const int32_t key = FIdentity->LockKey();
  if (!TableLock(LockObjectForNewSlot(), FTask, key)) {
    SetFileError(FTask, FileName(), false, kWeLocked, kFnIdxTransaction);
    return false;
  }
  FTableLocked = true;
  FTableKey = key;
  return true;
}

void IdxFile::UnlockTransaction(bool write, IdxFile* other) {
  if (FTableLocked) {
    if (write && !OnlyOneAppHeld()) {
      DropDataCache();
      if (other != nullptr) other->DropDataCache();
    }
    FTableLocked = false;
    TableUnlock(LockObject(), FTask, FTableKey);
  } else {
    MulHoldUnchecked(FFile, false);
    FLocking.Unlock();
  }
}

bool IdxFile::HoldsTransactionLock() const {
  return FTableLocked || FLocking.Held() || (FIdentity != nullptr && FIdentity->FExclusiveMode != kExclNone);
}

bool IdxFile::ReloadIfChanged(IdxFile* other) {
  cIdxIdKey& id = *FIdentity;
  // Network mode (nothing of the mark holds there), or a mark that cannot
  // be mapped: the counter is read, and the rest learned again.
  cGenerationMark* mark = FTableLocked ? GenerationMark(id) : nullptr;
  if (mark == nullptr) {
    ForgetWhatTheMarkVouchedFor(id);
    return ReloadIfCounterChanged(other);
  }
  // Local mode: every writer steps the file's generation before it sets the
  // modify flag and before it writes the header, under the slot this
  // transaction now holds. The generation this task saw when it last read
  // the counter, found again, means that no counter was written since: no
  // read is needed.
  uint64_t generation = mark->Load();
  if (id.HeaderLoaded() && !id.FHeaderReadUnlocked && id.FGenSeenValid && id.FGenSeen == generation) {
    // Only the mark every other program meets vouches: one that was removed
    // meanwhile (its writers step another) is mapped anew, and the file read.
    if (mark->StillNamed()) return true;
    id.FGenMark.Close();
    mark = GenerationMark(id);
    if (mark == nullptr) {
      ForgetWhatTheMarkVouchedFor(id);
      return ReloadIfCounterChanged(other);
    }
    generation = mark->Load();
  }
  // Another writer announced a change (or the mark is new to this task):
  // what this task knows of the file beyond the counter (the data file's
  // size, that the flag is clear) is learned again. (A writer killed after
  // its step but before its header leaves the counter as it was, and the
  // generation stepped.)
  ForgetWhatTheMarkVouchedFor(id);
  if (!ReloadIfCounterChanged(other)) return false;
  // What the counter said belongs to this generation or a later one (a
  // later step makes the next transaction read the counter again).
  id.FGenSeen = generation;
  id.FGenSeenValid = true;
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
  // The counter, the rest of the header and the modify flag in one read: a
  // flag set tells of a writer that died in its change.
  uint8_t bytes[idx::kHeaderCopySize + 1];
  ++id.FCounterReads;
  if (!ReadAt(idx::kCounterOffset, bytes, sizeof bytes)) return false;
  ModifyCounter counter;
  counter.Load(bytes);
  // Unchanged counter: nobody else finished a write, so the file did not
  // grow either (pages a writer appends count only once its counter step is
  // written); the size is asked only after a change.
  if (counter == id.Counter() && id.HeaderLoaded()) {
    id.NoteFlagOnDisk(bytes[idx::kHeaderCopySize] != 0);
    return true;
  }
  int32_t size = FileSize();
  if (size > id.FileSizeHint() || !id.HeaderLoaded()) id.SetFileSizeHint(size);
  ForgetCachedState(other);
  return LoadHeaderAfterChange(bytes);
}

bool IdxFile::LoadHeaderAfterChange(const uint8_t* read) {
  cIdxIdKey& id = *FIdentity;
  if (!id.LoadHeader(read)) return false;
  if (id.FNumberFromHeader) {
    // As at a first open: the identity takes the file's number.
    id.FNumberFromHeader = false;
    id.SetNumber(id.Header().file_no != 0 ? id.Header().file_no : 1);
  }
  return true;
}

void IdxFile::ForgetCachedState(IdxFile* other) {
  cIdxIdKey& id = *FIdentity;
  // Another task or process wrote the file: what this task cached is stale.
  ++id.FReloads;
  FCache->DropIdentity(&id);
  id.ForgetFullDupPages();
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
    id.PushOwner(this, write);
    // A file this task started over on is read even by the only program.
    if ((!OnlyOneAppHeld() || !id.HeaderLoaded()) && !ReloadIfChanged(other)) {
      id.PopOwner(this);
      ErrorPair pair = GetErrorPair(FTask);
      SetErrorSilently(FTask, 0, 0);
      UnlockTransaction(false, nullptr);
      SetErrorPair(FTask, pair);
      return false;
    }
    // A change a writer did not finish (it died in it): put back from its
    // journal before anything of the file is read.
    if (id.FlagOnDisk() && !id.ModifyFlagSet() && !id.FJournalRefused && !PutBackAtStart(write, other)) {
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
