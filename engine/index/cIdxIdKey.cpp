#include "engine/index/cIdxIdKey.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <random>

#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/KillPoints.h"
#include "engine/base/OnlyOneApp.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/index/IdxFile.h"
#include "engine/io/FileErrors.h"
#include "engine/locking/TransactionLockKey.h"
#include "engine/net/NetworkRecord.h"
#include "platform/win/win_error.h"

namespace {

// A change tag for the header a change writes in network mode: random, 48
// bits, never 0 (the tag of a file no such change wrote).
uint64_t NewChangeTag() {
  thread_local std::mt19937_64 numbers{std::random_device{}()};
  uint64_t tag = 0;
  while (tag == 0) tag = numbers() & ((uint64_t{1} << 48) - 1);
  return tag;
}

engine_log::cScriboLogger* FilesLog() { return engine_log::GetLogger("qel.vornixs.idxkeyid.idxidkeyopnfiles"); }

}  // namespace

bool ValidateHeader(const idx::IdxHeader& h, int32_t file_size, AnsiString* why) {
  auto fail = [why](const AnsiString& text) {
    *why = text;
    return false;
  };
  auto page_ok = [file_size](int32_t p) { return p > 0 && p % idx::kPageSize == 0 && p < file_size; };
  if (h.rec_len <= 0) return fail("RecLaenge " + std::to_string(h.rec_len));
  if (h.max_keys < 1 || h.max_keys > idx::kMaxKeys) return fail("MaxKeys " + std::to_string(h.max_keys));
  for (int k = 0; k < h.max_keys; ++k) {
    const IdxKeyDescriptor& d = h.keys[k];
    std::string key = "Key " + std::to_string(k + 1) + " ";
    if (d.length < 1) return fail(key + "Laenge 0");
    if (d.kind > kaAlphaGross) return fail(key + "Art " + std::to_string(d.kind));
    if (d.n != IdxKeyDescriptor::EntriesPerPage(d.length) || d.n2 != 2 * d.n) return fail(key + "Seitenfuellung");
    if (static_cast<int64_t>(d.offset) + d.length > h.rec_len) return fail(key + "ausserhalb des Records");
    if (!page_ok(d.root)) return fail(key + "Wurzel " + std::to_string(d.root));
  }
  if (h.dup_page != 0 && !page_ok(h.dup_page)) return fail("Duplikatseite " + std::to_string(h.dup_page));
  if (h.del_count > idx::kMaxDelInHeader) return fail("Geloeschte " + std::to_string(h.del_count));
  if (h.del_list_head != 0 && !page_ok(h.del_list_head))
    return fail("Liste geloeschter Saetze " + std::to_string(h.del_list_head));
  if (h.free_head != 0 && !page_ok(h.free_head)) return fail("Freie Seite " + std::to_string(h.free_head));
  // A variable-length record's used length is a 16-bit word.
  const bool variable = h.file_type == 'V' || h.file_type == 'W';
  if (variable && (h.rec_len < 4 || h.rec_len > 65535)) return fail("RecLaenge " + std::to_string(h.rec_len));
  return true;
}

cIdxIdKey::cIdxIdKey(cIdxIdKeyList* list, cIdxCache* cache, int32_t number, AnsiString name,
                     platform::FileIdentity file_id)
    : FList(list),
      FCache(cache),
      FNumber(number),
      FName(std::move(name)),
      FFileId(file_id),
      FLockKey(TransactionLockKey(file_id)) {}

cIdxIdKey::~cIdxIdKey() {
  if (!FFiles.empty()) ReportWithPlace(FilesLog(), "cIdxIdKeyOpnFiles::Fatal=> Still open files", "Destroy");
  if (!FOwners.empty()) ReportWithPlace(FilesLog(), "FLockOwner <> NIL", "Destroy");
}

void cIdxIdKey::AddFile(IdxFile* file) {
  if (std::find(FFiles.begin(), FFiles.end(), file) != FFiles.end()) {
    ReportWithPlace(FilesLog(), "cIdxIdKeyOpnFiles::Fatal=> File exists already", "AddFile");
    return;
  }
  FFiles.push_back(file);
}

void cIdxIdKey::RemoveFile(IdxFile* file) {
  auto it = std::find(FFiles.begin(), FFiles.end(), file);
  if (it == FFiles.end()) {
    ReportWithPlace(FilesLog(), "cIdxIdKeyOpnFiles::Fatal=> File exists not", "DelFile");
    return;
  }
  FFiles.erase(it);
  FBulk.reset();  // it may read through the opening that goes
}

void cIdxIdKey::PushOwner(IdxFile* file, bool for_write) {
  if (file == nullptr) throw EVornixsLockOwnerIsNull(u"LockOwner ist null");
  FOwners.push_back(cLockOwner{file, for_write});
}

void cIdxIdKey::PopOwner(IdxFile* file) {
  if (FOwners.empty()) return;
  if (FOwners.back().file != file)
    ReportWithPlace(FilesLog(),
                    "FLockOwner <> IdxFile: Reihenfolge der ExklLocks und UnLockExkl muss \xFC" "bereinstimme",
                    "SetIsLockOwner.FALSE");
  FOwners.pop_back();
}

void cIdxIdKey::DropOwnersOf(IdxFile* file) {
  std::erase_if(FOwners, [file](const cLockOwner& o) { return o.file == file; });
}

IdxFile* cIdxIdKey::IoFile(bool for_write) {
  if (FFiles.empty()) {
    ReportWithPlace(FilesLog(), "cIdxIdKeyOpnFiles::Fatal=> No open files", "OpenFile");
    throw EVornixsFatal(u"No open files");
  }
  if (FOwners.empty()) {
    if (!OnlyOneAppHeld())
      ReportWithPlace(FilesLog(), "cIdxIdKeyOpnFiles::Fatal=> No LockOwner\r\nDatei " + FName, "OpenFile");
    return FFiles.back();
  }
  const cLockOwner& top = FOwners.back();
  if (for_write && !top.for_write && !OnlyOneAppHeld())
    ReportWithPlace(FilesLog(), "cIdxIdKeyOpnFiles::Fatal=> ForWrite <> WriteLock", "OpenFile");
  return top.file;
}

bool cIdxIdKey::ValidPage(int32_t position) const {
  return position > 0 && position % idx::kPageSize == 0 && position < FFileSize;
}

void cIdxIdKey::ReportDamage(const AnsiString& what, int32_t function) {
  ShowError(engine_log::GetLogger("qel.vornixs.uidxfile.idxfile"),
            "IndexFile ist zerst\xF6rt !\r\n" + what + "\r\nDatei " + FName, "IdxFile");
  SetErrorSilently(Task(), function, kWeIndexDamaged);
}

bool cIdxIdKey::LoadHeader(const uint8_t* read, int32_t size) {
  IdxFile* io = IoFile(false);
  // The copy, the modify flag and the change tag after it, in one read.
  uint8_t copy[idx::kHeaderReadSize];
  if (read != nullptr) {
    std::memcpy(copy, read, sizeof copy);
  } else if (!io->ReadAt(idx::kHeaderCopyOffset, copy, sizeof copy)) {
    SetErrorSilently(Task(), kFnIdxHeader, kWeHeaderReadError);
    return false;
  }
  std::memcpy(FHeaderOnDisk.data(), copy, FHeaderOnDisk.size());
  FFlagOnDisk = copy[idx::kHeaderCopySize] != 0;
  FTagOnDisk = idx::ChangeTagIn(copy);
  FJournalRefused = false;
  if (!FFlagOnDisk) FOwnChangeLeft = false;
  idx::IdxHeader header;
  header.Load(copy);
  if (read == nullptr || size < 0) size = io->FileSize();
  AnsiString why;
  if (!ValidateHeader(header, size, &why)) {
    ShowError(engine_log::GetLogger("qel.vornixs.uidxfile.idxfile"),
              "Fehler beim Lesen des Index-Fileheaders !\r\n" + why + "\r\nDatei " + FName, "IdxFile");
    SetErrorSilently(Task(), kFnIdxHeader, kWeHeaderReadError);
    return false;
  }
  std::vector<int32_t> layout = {header.rec_len, header.file_type, header.max_keys};
  for (int k = 0; k < header.max_keys && k < idx::kMaxKeys; ++k) {
    const IdxKeyDescriptor& d = header.keys[static_cast<size_t>(k)];
    layout.insert(layout.end(), {d.offset, d.length, d.kind});
  }
  if (!FLayout.empty() && layout != FLayout) ++FLayoutVersion;
  FLayout = std::move(layout);
  FHeader = header;
  FHeaderLoaded = true;
  FHeaderDirty = false;
  FCounter = header.counter;
  FFileSize = size;
  FHeaderReadUnlocked = false;
  // The file as it is now: nothing of this task is pending any more.
  FStoreFailed = false;
  return true;
}

bool cIdxIdKey::BeginModification(bool replacing) {
  // A change needs the write lock: never under a read lock, where other
  // processes may be reading.
  bool write_locked = OnlyOneAppHeld() || FExclusiveMode == kExclWrite || (!FOwners.empty() && FOwners.back().for_write);
  if (!write_locked) {
    ReportWithPlace(FilesLog(), "cIdxIdKeyOpnFiles::Fatal=> ForWrite <> WriteLock", "OpenFile");
    SetErrorSilently(Task(), kFnIdxTransaction, kWeLocked);
    return false;
  }
  if (FModifyState == kModifyAllowed) return true;
  if (FModifyState == kModifyRefused && !replacing) {
    // Refused before in this write: refused again with the same error (a
    // caller that went on meanwhile must not answer as if nothing was).
    if (PeekWorkError(Task()) == 0 && FRefusal.code != 0) SetErrorPair(Task(), FRefusal);
    return false;
  }
  IdxFile* io = IoFile(true);
  // The file renamed over or removed while open: nothing of the change may
  // go into it, where no other program would find it.
  if (!io->StillNamed()) {
    FModifyState = kModifyRefused;
    FRefusal = GetErrorPair(Task());
    return false;
  }
  uint8_t flag = 0;
  // The flag this task cleared at the end of its last write, with no change
  // announced since, is still 0: it is not read again. Any other writer
  // steps the generation before it sets the flag, a writer killed after
  // that included, so then the flag is read as always. In network mode: the
  // flag this transaction read 0 with the counter, under the writer's lock.
  const bool known_clear = !replacing && IndexFlagKnownClear(*this);
  if (!known_clear && !io->ReadByteAt(idx::kModifyFlagOffset, &flag)) {
    FModifyState = kModifyRefused;
    ErrorPair pair = GetErrorPair(Task());
    FRefusal = pair.code != 0 ? pair : ErrorPair{kWeHeaderReadError, kFnIdxHeader};
    io->FatalReport(115, 1, 0);  // "Set DirtyByte"
    SetErrorPair(Task(), pair);
    return false;
  }
  if (flag != 0 && !replacing) {
    // A writer did not finish, and no journal of it could put the file
    // back (a transaction's start tries that): the file may be inconsistent.
    FFlagOnDisk = true;
    FModifyState = kModifyRefused;
    SetErrorSilently(Task(), kFnIdxHeader, kWeIndexDamaged);
    FRefusal = GetErrorPair(Task());
    io->FatalReport(107, flag, 0);
    return false;
  }
  // Announced before the change's first write (its journal, the flag), so
  // no other task trusts a clear flag or a data file size it knew from
  // before.
  if (!StepIndexGeneration(*this)) {
    FModifyState = kModifyRefused;
    FRefusal = GetErrorPair(Task());
    return false;
  }
  FFlagClearKnown = false;
  FFlagClearUnderLock = false;
  // The flag is set with the change's first write, after its journal
  // (cIdxIdKeyJournal.cpp); a change that writes only the header writes
  // it in one write and needs neither.
  FModifyState = kModifyAllowed;
  return true;
}

void cIdxIdKey::EndOfWrite() {
  FNetNoting = false;
  FModifyState = kModifyUnchecked;
  FRefusal = ErrorPair{};
}

void cIdxIdKey::MarkHeaderDirty() {
  BeginModification();
  FHeaderDirty = true;
  FModify.FFlushNeeded = true;
}

bool cIdxIdKey::WriteHeader() {
  if (FStoreFailed) {
    // A page did not reach the file: the header must not call it sound.
    if (PeekWorkError(Task()) == 0) SetErrorSilently(Task(), kFnAbsWrite, kWeWriteError);
    return false;
  }
  bool ok = true;
  if (FHeaderDirty) {
    // Only a change this task began writes the header: one whose modify
    // flag could not be taken (set by a change not put back, or not to be
    // read) must leave the header as it is, or that change's journal would
    // no longer be the one of the file and could never put it back.
    if (!ChangeBegun()) {
      if (PeekWorkError(Task()) == 0)
        SetErrorPair(Task(), FRefusal.code != 0 ? FRefusal : ErrorPair{kWeIndexDamaged, kFnIdxHeader});
      return false;
    }
    IdxFile* io = IoFile(true);
    uint8_t copy[idx::kHeaderReadSize];
    FHeader.Store(copy);
    // The flag goes in the same write, cleared: a kill finds either the
    // change whole and the flag clear, or the old header and the flag set
    // (and the journal that puts the rest back).
    copy[idx::kHeaderCopySize] = 0;
    // Announced before it is written: a writer killed during the write has
    // still made the readers look at the counter.
    if (!StepIndexGeneration(*this)) return false;
    // A change in the chain of network mode writes a fresh change tag with
    // the header and stamps the mark with both once they are written (a kill
    // between leaves a header that is not the stamp: readers drop all).
    const bool stamps = FNetNoting && FGenMark.IsOpen();
    const uint64_t tag = stamps ? NewChangeTag() : FTagOnDisk;
    if (stamps) idx::PutChangeTag(tag, copy);
    const int32_t length = stamps ? idx::kHeaderReadSize : idx::kHeaderCopySize + 1;
    if (!io->WriteAt(idx::kHeaderCopyOffset, copy, length)) return false;
    if (stamps) {
      FGenMark.SetStamp(StampCounter(FHeader.counter), tag);
      FTagOnDisk = tag;
    }
    // Local mode: the header as the file now has it, for the programs whose
    // counter moved (the tag bytes as they stand; unknown: no copy).
    if (!NetworkIsInstalled() && FGenMark.IsOpen() && FTagOnDisk != kTagUnknown) {
      idx::PutChangeTag(FTagOnDisk, copy);
      FGenMark.PutHeader(copy, idx::kHeaderReadSize, FFileSize);
    }
    std::memcpy(FHeaderOnDisk.data(), copy, FHeaderOnDisk.size());
    engine_kill_points::Reach("header written");
    FHeaderDirty = false;
    FCounter = FHeader.counter;
    FFlagOnDisk = false;
    if (FModifySet) {
      EndChange();
      NoteIndexFlagCleared(*this);
    }
  }
  if (FModifySet) {
    IdxFile* io = IoFile(true);
    if (!io->WriteByteAt(idx::kModifyFlagOffset, 0)) {
      ErrorPair pair = GetErrorPair(Task());
      io->FatalReport(114, 1, 0);  // "Clear DirtyByte"
      SetErrorPair(Task(), pair);
      ok = false;
    } else {
      FFlagOnDisk = false;
      EndChange();
      NoteIndexFlagCleared(*this);
    }
  }
  FModify.ClearMarks();
  return ok;
}

void cIdxIdKey::PageModified() {
  FModify.FModified = true;
  ++FStructVersion;
}

bool cIdxIdKey::LoadPage(int32_t position, uint8_t* page) {
  if (!ValidPage(position)) {
    ReportDamage("Seite " + std::to_string(position) + " ausserhalb der Datei", kFnIdxPages);
    return false;
  }
  IdxFile* io = IoFile(false);
  if (FBulk) {
    FBulk->SetPosition(position);
    int32_t read = 0;
    FBulk->Read(page, idx::kPageSize, &read);
    if (read == idx::kPageSize) return true;
  } else if (MulReadAt(io->FileVar(), position, idx::kPageSize, page) == idx::kPageSize) {
    ++FPageReads;
    return true;
  }
  if (PeekWorkError(Task()) == 0) ReportDamage("Seite " + std::to_string(position) + " unvollstaendig", kFnIdxPages);
  return false;
}

void cIdxIdKey::NoteChange(uint32_t kind, int32_t position, int32_t length) {
  // Network mode: only a change in the chain notes (joined at its first
  // note at the latest).
  if (NetworkIsInstalled() && !FNetNoting && !JoinNetworkChain(*this)) return;
  if (!FGenMark.IsOpen()) return;
  const uint64_t before = FGenMark.NoteChange(kind, position, length);
  if (FChangesSeenValid && FChangesSeen == before) FChangesSeen = before + 1;
  else FChangesSeenValid = false;
}

void cIdxIdKey::ForgetChanged() {
  for (const cGenerationMark::Change& c : FChanges) {
    if (c.kind == cGenerationMark::kWholeFile) {
      FCache->DropIdentity(this);
      FFullDupPages.clear();
      return;
    }
    if (c.kind == cGenerationMark::kDataBytes) {
      FCache->Records().Forget(this, c.position, c.length);
      continue;
    }
    FCache->List().DropRange(this, c.position, c.length);
    if (c.length < 0) {
      FFullDupPages.clear();
      continue;
    }
    const int32_t first = c.position - c.position % idx::kPageSize;
    for (int64_t page = first; page < static_cast<int64_t>(c.position) + c.length; page += idx::kPageSize)
      FFullDupPages.erase(static_cast<int32_t>(page));
  }
}

bool cIdxIdKey::ChangesKeepDataSize(int32_t size) const {
  for (const cGenerationMark::Change& c : FChanges) {
    if (c.kind == cGenerationMark::kWholeFile) return false;
    if (c.kind != cGenerationMark::kDataBytes) continue;
    if (c.length < 0 || static_cast<int64_t>(c.position) + c.length > size) return false;
  }
  return true;
}

bool cIdxIdKey::StorePage(int32_t position, const uint8_t* page) { return StorePages(position, page, 1); }

bool cIdxIdKey::StorePages(int32_t position, const uint8_t* bytes, int32_t count) {
  IdxFile* io = IoFile(true);
  const int32_t size = count * idx::kPageSize;
  NoteChange(cGenerationMark::kIndexBytes, position, size);
  if (MulWriteAt(io->FileVar(), position, size, bytes) == size) {
    if (position + size > FFileSize) FFileSize = position + size;
    engine_kill_points::Reach("page written");
    return true;
  }
  FStoreFailed = true;
  if (PeekWorkError(Task()) == 0) SetErrorSilently(Task(), kFnAbsWrite, kWeWriteError);
  return false;
}

namespace {
std::atomic<bool> full_dup_page_hint{true};
}  // namespace

void cIdxIdKey::SetFullDupPageHint(bool on) {
  full_dup_page_hint.store(on, std::memory_order_relaxed);
}

bool cIdxIdKey::FullDupPageNext(int32_t page, int32_t* next) const {
  if (!full_dup_page_hint.load(std::memory_order_relaxed)) return false;
  auto it = FFullDupPages.find(page);
  if (it == FFullDupPages.end()) return false;
  *next = it->second;
  return true;
}

void cIdxIdKey::NoteFullDupPage(int32_t page, int32_t next) {
  if (full_dup_page_hint.load(std::memory_order_relaxed)) FFullDupPages[page] = next;
}

void cIdxIdKey::SetFullDupPageNext(int32_t page, int32_t next) {
  auto it = FFullDupPages.find(page);
  if (it != FFullDupPages.end()) it->second = next;
}

bool cIdxIdKey::HoldObjectPlace(const AnsiString& path) {
  if (NetworkIsInstalled()) return true;
  std::string refusal;
  if (FGenMark.HoldPlace(AnsiToUtf8(path), FFileId, &refusal)) return true;
  if (refusal.empty())
    refusal = "Objekte von " + AnsiToUtf8(path) + " nicht angelegt (Fehler " + std::to_string(platform::GetLastError()) + ")";
  ShowError(FilesLog(), Utf8ToAnsi(refusal), "ObjectPlace");
  return false;
}

void cIdxIdKey::StartOver(const platform::FileIdentity& file_id, int64_t group) {
  FCache->DropIdentity(this);
  FBulk.reset();
  FFullDupPages.clear();
  FFileId = file_id;
  FFileGroup = group;
  FLockKey = TransactionLockKey(file_id);
  FGenMark.Close();
  FGenMark.ReleasePlace();
  if (!FFiles.empty()) HoldObjectPlace(FFiles.front()->FileName());
  FGenSeenValid = false;
  FChangesSeenValid = false;
  FFlagClearKnown = false;
  FDataSize = -1;
  FHeaderLoaded = false;
  FHeaderDirty = false;
  FModifySet = false;
  FModifyState = kModifyUnchecked;
  FRefusal = ErrorPair{};
  FModify.ClearMarks();
  FStoreFailed = false;
  FFileSize = 0;
  // The journal beside the name stays; what this task knew of it goes.
  FJournalWriter->Close();
  EndChange();
  FFlagOnDisk = false;
  FJournalRefused = false;
  FOwnChangeLeft = false;
  FNumberFromHeader = true;
  ++FStructVersion;
}

void cIdxIdKey::LeaveOwnChange() {
  FCache->DropIdentity(this);
  FFullDupPages.clear();
  FHeaderDirty = false;
  FStoreFailed = false;
  FModify.ClearMarks();
  EndChange();
  FOwnChangeLeft = true;
  FFlagOnDisk = true;
  // The header copy is the change's: read whole at the next transaction,
  // which also tries the put-back again.
  FHeaderReadUnlocked = true;
  FGenSeenValid = false;
  FChangesSeenValid = false;
  FFlagClearKnown = false;
  FDataSize = -1;
  FJournalRefused = false;
  ++FStructVersion;
}

void cIdxIdKey::DiscardPendingHeaderChanges() {
  ErrorPair pair = GetErrorPair(Task());
  SetErrorSilently(Task(), 0, 0);
  FCache->DropIdentity(this);
  FFullDupPages.clear();
  FHeaderDirty = false;
  if (FModifySet && !FFiles.empty()) {
    // What the change wrote is put back from its journal: the file is as
    // it was, and the flag clear. Should that fail, the flag stays set.
    IdxFile* io = IoFile(true);
    io->PutBackUnfinishedChange();
    SetErrorSilently(Task(), 0, 0);
  }
  EndChange();
  FModifyState = kModifyUnchecked;
  FRefusal = ErrorPair{};
  FModify.ClearMarks();
  ++FStructVersion;
  if (!FFiles.empty()) LoadHeader();
  SetErrorPair(Task(), pair);
}

void cIdxIdKey::SetBulkRead(bool on) {
  // Any opening of the task reads the same file through the same handle.
  if (on && !FBulk && !FFiles.empty()) FBulk = std::make_unique<cDtaFileCache>(&FFiles.back()->FileVar(), this);
  if (!on) FBulk.reset();
}

bool cIdxIdKey::CacheOwnerBoosted() const {
  for (IdxFile* f : FFiles)
    if (f->BoostRead()) return true;
  return false;
}
