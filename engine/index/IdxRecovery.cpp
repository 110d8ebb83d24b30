// A change that did not finish: the next transaction puts the file back from
// the journal its writer kept (engine/index/IdxJournal.h).
//
// Whoever holds the transaction lock knows that no writer is inside a change
// of the file: every writer holds that lock from its first write to its
// last (local mode: the lock table's slot, freed when its holder dies;
// network mode: the byte-range lock on the header, gone with its handle).
// So a modify flag found set under the lock is the mark of a writer that
// died, or of this task's own change that failed at its end, and its journal
// is the one of that change when it still matches the file. Nothing is
// forced to the disk: a kill, not a power cut, is the case.
#include <vector>

#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/index/IdxFile.h"
#include "engine/index/IdxJournal.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
#include "engine/net/NetworkRecord.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.uidxfile.journal"); }

// Copies an entry's bytes from the journal to a file, where the file holds
// others (what the change never reached, or its own undo put back, is left
// alone).
bool PutBack(platform::SideFile& journal, const idxjournal::PlannedEntry& e, DosFileVar& target) {
  std::vector<uint8_t> bytes(static_cast<size_t>(e.length)), now(static_cast<size_t>(e.length));
  if (!journal.ReadAt(e.offset, bytes.data(), bytes.size())) return false;
  if (MulReadAt(target, e.position, e.length, now.data()) == e.length && now == bytes) return true;
  SetErrorSilently(target.Task(), 0, 0);
  return MulWriteAt(target, e.position, e.length, bytes.data()) == e.length;
}

}  // namespace

bool IdxFile::JournalByAWriter(const platform::SideFile& journal, DosFileVar* data, AnsiString* why) {
  // The folder may be writable by users who may not write the files: a
  // journal only one of those could have made or changed is no journal of
  // this file's writers.
  platform::FileRights own, index, data_rights;
  std::vector<platform::FileRights> files;
  if (!journal.Rights(&own) || !MulFileRights(FFile, &index) ||
      (data != nullptr && !MulFileRights(*data, &data_rights))) {
    *why = "Rechte nicht lesbar";
    return false;
  }
  files.push_back(index);
  if (data != nullptr) files.push_back(data_rights);
  return idxjournal::WrittenByAWriterOf(own, files, why);
}

bool IdxFile::PutBackUnfinishedChange() {
  cIdxIdKey& id = *FIdentity;
  const AnsiString name = FileName();
  // This task's own change (failed at its end, or left by a failure before).
  const bool own = id.ModifyFlagSet() || id.FOwnChangeLeft;
  // Not to be put back now: a change of another program is not tried again
  // until the file changes; one of this task's is left (LeaveOwnChange).
  auto not_now = [&] {
    if (own) id.LeaveOwnChange();
    else id.FJournalRefused = true;
  };
  // What the file holds now: the header, the flag, both sizes.
  uint8_t disk[idx::kHeaderCopySize + 1];
  if (!ReadAt(idx::kHeaderCopyOffset, disk, sizeof disk)) {
    if (own) id.LeaveOwnChange();
    return false;
  }
  if (disk[idx::kHeaderCopySize] == 0) {
    // Put back meanwhile (this task's own change: its copy is read anew).
    if (own) id.LeaveOwnChange();
    id.NoteFlagOnDisk(false);
    return true;
  }
  DosFileVar* data = DataFileForChanges();
  idxjournal::Facts facts;
  facts.index_size = FileSize();
  facts.data_size = data != nullptr ? MulFileSize(*data) : -1;
  facts.header = disk;
  std::string journal_path, index_path;
  platform::SideFile journal;
  idxjournal::Plan plan;
  AnsiString why;
  if (!id.JournalPaths(&journal_path, &index_path) || !journal.OpenForReading(journal_path)) {
    why = "kein Journal";
  } else if (!JournalByAWriter(journal, data, &why) || !idxjournal::Read(journal, facts, &plan, &why)) {
    why = "Journal verworfen: " + why;
  }
  if (!why.empty() || facts.index_size < 0) {
    Log()->warn("Unvollendete Aenderung nicht zurueckzunehmen (" + why + ") - " + name);
    not_now();
    SetErrorSilently(FTask, 0, 0);
    return false;
  }
  // Another program's change that this program cannot put back, since it
  // opened the files for reading only (it may not write them): it writes
  // nothing and answers nothing from the half-done files until a program
  // that may write them has put the change back (StartTransaction refuses).
  if (!own && (MulReadOnly(FFile) || (data != nullptr && MulReadOnly(*data)))) {
    if (!id.FWaitsForWriter) {
      ShowError(Log(),
                "Die Datei enth\xE4lt eine unterbrochene \xC4nderung eines beendeten Programms. Dieses Programm "
                "darf die Datei nur lesen und kann die \xC4nderung nicht zur\xFC" "cknehmen; bis ein Programm mit "
                "Schreibrecht die Datei benutzt hat, wird nichts aus ihr gelesen - " + name,
                name);
    }
    id.FWaitsForWriter = true;
    return false;
  }
  id.FWaitsForWriter = false;
  // Others learn of it as of any change (local mode) before a byte changes.
  if (!StepIndexGeneration(id)) {
    if (own) id.LeaveOwnChange();
    return false;
  }
  id.NoteChange(cGenerationMark::kWholeFile, 0, -1);
  bool ok = true;
  if (plan.rebuild) {
    // A re-creation cannot be undone: it is finished.
    idx::IdxHeader header;
    header.Load(plan.new_header.data());
    if (plan.empties_data) ok = MulTruncate(*data, 0);
    ok = ok && WriteNewFilePages(FFile, header, 1) && MulTruncate(FFile, NewFileSize(header));
    std::copy(plan.new_header.begin(), plan.new_header.end(), disk);
  } else {
    // The header on disk is still the one the change began with (the journal
    // belongs to it only so): it stays, with its flag cleared below.
    for (const idxjournal::PlannedEntry& e : plan.entries) {
      if (!ok) break;
      ok = PutBack(journal, e, e.kind == idxjournal::kData ? *data : FFile);
    }
    if (ok && plan.data_size >= 0 && facts.data_size > plan.data_size) ok = MulTruncate(*data, plan.data_size);
    if (ok && facts.index_size > plan.index_size) ok = MulTruncate(FFile, plan.index_size);
  }
  // Last the header (the new one of a re-creation), with the flag cleared in
  // the same write: a program killed before it finds the journal as it was.
  disk[idx::kHeaderCopySize] = 0;
  ok = ok && WriteAt(idx::kHeaderCopyOffset, disk, sizeof disk);
  id.FDataSize = -1;
  if (!ok) {
    // Not tried again until the file changes (a program that may only read
    // it, a failing disk); a change is refused with report 107 meanwhile.
    // This task's own change: tried again at its next transaction.
    Log()->error("Unvollendete Aenderung konnte nicht zurueckgenommen werden - " + name);
    not_now();
    return false;
  }
  // What this task knew of the file goes (the data file's size too: the
  // put-back may have cut it); the header is read as it is now.
  ForgetCachedState(nullptr);
  id.FDataSize = -1;
  id.EndChange();
  if (!LoadHeaderAfterChange()) return false;
  Log()->warn(AnsiString(plan.rebuild ? "Neuanlage eines beendeten Programms abgeschlossen"
                                      : "Unvollendete Aenderung zurueckgenommen") +
              " - " + name);
  return true;
}

bool IdxFile::PutBackUnderSharedSlot(IdxFile* other) {
  // A reader in local mode shares the file's slot with other readers: it
  // takes the slot alone for the moment, and shared again after.
  const int32_t key = FTableKey;
  ReleaseTransactionSlot(FTask, key);
  FTableLocked = false;
  FTableShared = false;
  const bool upgraded = TakeTransactionSlot(FTask, key, false);
  if (upgraded) {
    FTableLocked = true;
    // Another may have put it back meanwhile.
    if (ReloadIfCounterChanged(other) && FIdentity->FlagOnDisk()) PutBackUnfinishedChange();
    SetErrorSilently(FTask, 0, 0);
    ReleaseTransactionSlot(FTask, key);
    FTableLocked = false;
  }
  ErrorPair pair = GetErrorPair(FTask);
  if (!TakeTransactionSlot(FTask, key, true)) {
    if (pair.code == 0) SetFileError(FTask, FileName(), false, kWeLocked, kFnIdxTransaction);
    return false;
  }
  FTableLocked = true;
  FTableShared = true;
  if (!upgraded) {
    if (pair.code != 0) SetErrorPair(FTask, pair);
    return false;
  }
  return ReloadIfChanged(other);
}

bool IdxFile::PutBackAtStart(bool write, IdxFile* other) {
  // A program that may only read the files writes nothing: under its shared
  // lock it only learns whether a sound journal waits for a writer
  // (PutBackUnfinishedChange stops before the first write then).
  DosFileVar* data = DataFileForChanges();
  if (MulReadOnly(FFile) || (data != nullptr && MulReadOnly(*data))) {
    PutBackUnfinishedChange();
    SetErrorSilently(FTask, 0, 0);
    return true;
  }
  if (FTableLocked && FTableShared && !NetworkIsInstalled()) return PutBackUnderSharedSlot(other);
  if (!NetworkIsInstalled() || write || !FLocking.Held()) {
    // The lock held excludes every writer: a failure only leaves the file
    // as it is (a change will then be refused with report 107).
    PutBackUnfinishedChange();
    SetErrorSilently(FTask, 0, 0);
    return true;
  }
  // A reader in network mode shares its lock with other readers: it takes
  // the writer's lock for the moment, and its own again after.
  MulHoldUnchecked(FFile, false);
  FLocking.Unlock();
  FLocking.Lock(kIdxLockExclusive);
  const bool upgraded = FLocking.Held();
  if (upgraded) {
    MulHoldUnchecked(FFile, true);
    // Another may have put it back meanwhile.
    if (ReloadIfCounterChanged(other) && FIdentity->FlagOnDisk()) PutBackUnfinishedChange();
    SetErrorSilently(FTask, 0, 0);
    MulHoldUnchecked(FFile, false);
  }
  ErrorPair pair = GetErrorPair(FTask);
  FLocking.Unlock();
  FLocking.Lock(kIdxLockShared);
  // On failure the transaction's unlock lowers the count again.
  if (!upgraded || !FLocking.Held()) {
    if (pair.code != 0) SetErrorPair(FTask, pair);
    return false;
  }
  MulHoldUnchecked(FFile, true);
  return ReloadIfCounterChanged(other);
}
