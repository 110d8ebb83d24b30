// The index file object: files, header values, deleted positions and pages.
// (Transactions and reports: IdxTransaction.cpp; trees: IdxTree.h and the
// files it names.)
#include "engine/index/IdxFile.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/EngineText.h"
#include "engine/base/KillPoints.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/index/cIdxIdKeyList.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/KeyHelpers.h"
#include "engine/net/NetworkRecord.h"
#include "platform/file_stamp.h"
#include "platform/side_file.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.uidxfile.idxfile"); }

AnsiString HexBytes(const uint8_t* bytes, size_t n) {
  AnsiString out;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += ' ';
    out += engine_text::IntToBase(bytes[i], 16, 2);
  }
  return out;
}

// The 2048 bytes of a header page from its values and the flag byte.
std::vector<uint8_t> HeaderPage(const idx::IdxHeader& header, uint8_t flag) {
  std::vector<uint8_t> page(idx::kPageSize, 0);
  std::memcpy(page.data(), idx::kMagic.data(), idx::kMagic.size());
  header.Store(page.data() + idx::kHeaderCopyOffset);
  page[idx::kModifyFlagOffset] = flag;
  return page;
}

idx::IdxHeader MakeHeader(const IdxKeyTable& keys, int32_t rec_len, uint8_t max_keys, int32_t file_no,
                          int32_t file_vers, uint8_t file_type) {
  idx::IdxHeader h;
  h.rec_len = rec_len;
  h.max_keys = max_keys;
  h.keys = keys;
  for (IdxKeyDescriptor& d : h.keys) d.root = 0;
  h.file_no = file_no;
  h.file_vers = file_vers;
  h.file_type = file_type;
  return h;
}

}  // namespace

idx::IdxHeader NewFileLayout(idx::IdxHeader header) {
  for (IdxKeyDescriptor& d : header.keys) d.ComputeEntriesPerPage();
  header.dup_page = header.max_keys >= 2 ? idx::kPageSize : 0;
  header.del_count = 0;
  header.del_list_head = 0;
  header.free_head = 0;
  int32_t at = idx::kPageSize + header.dup_page;
  for (int k = 0; k < header.max_keys && k < idx::kMaxKeys; ++k, at += idx::kPageSize) header.keys[k].root = at;
  return header;
}

int32_t NewFileSize(const idx::IdxHeader& header) {
  return idx::kPageSize * (1 + (header.max_keys >= 2 ? 1 : 0) + header.max_keys);
}

bool WriteNewFilePages(DosFileVar& var, const idx::IdxHeader& laid_out, uint8_t flag) {
  std::vector<uint8_t> zero(idx::kPageSize, 0);
  if (laid_out.max_keys >= 2) {
    std::vector<uint8_t> dup(idx::kPageSize, 0);
    PutInt32LE(dup.data() + 8, 1);
    if (MulWriteAt(var, idx::kPageSize, idx::kPageSize, dup.data()) != idx::kPageSize) return false;
  }
  for (int k = 0; k < laid_out.max_keys; ++k)
    if (MulWriteAt(var, laid_out.keys[k].root, idx::kPageSize, zero.data()) != idx::kPageSize) return false;
  // The header last: an index that names roots only once they are there.
  std::vector<uint8_t> page = HeaderPage(laid_out, flag);
  return MulWriteAt(var, 0, idx::kPageSize, page.data()) == idx::kPageSize;
}

AnsiString NormalizeKey(AnsiStringView value, uint8_t kind) {
  AnsiString out(value);
  NormalizeKeyInPlace(out.data(), out.size(), kind);
  return out;
}

void NormalizeKeyInPlace(char* bytes, size_t n, uint8_t kind) {
  if (kind == kaNumerisch) std::reverse(bytes, bytes + n);
  if (kind == kaAlphaGross) AnsiUpperCaseInPlace(bytes, n);
}

IdxFile::IdxFile(cIdxCache* cache) : AbstractIdxFile(cache->Task()), FCache(cache), FLocking(&FFile) {}

IdxFile::~IdxFile() {
  if (IsOpen()) Close();
}

// ---- files ----

bool IdxFile::Create(int32_t task, const AnsiString& name, const IdxKeyTable& keys, int32_t rec_len,
                     uint8_t max_keys, int32_t file_no, int32_t file_vers, uint8_t file_type) {
  DosFileVar var;
  // The share modes refuse a file that anyone has open: nobody holds a
  // cache of what is written here, so no generation is stepped.
  if (!MulRewrite(var, task, name)) return false;
  bool ok = WriteNewFilePages(var, NewFileLayout(MakeHeader(keys, rec_len, max_keys, file_no, file_vers, file_type)), 0);
  if (!ok && PeekWorkError(task) == 0) SetErrorSilently(task, kFnAbsWrite, kWeWriteError);
  MulClose(var);
  return ok && PeekWorkError(task) == 0;
}

bool IdxFile::RebuildHeader(const IdxKeyTable& keys, int32_t rec_len, uint8_t max_keys, int32_t file_no,
                            int32_t file_vers, uint8_t file_type, bool empties_data) {
  if (!IsOpen()) {
    SetFileError(FTask, FileName(), false, kWeFileNotOpen, kFnIdxHeader);
    return false;
  }
  cIdxIdKey& id = *FIdentity;
  // The rebuild replaces everything, so it also repairs a file whose last
  // writer did not finish.
  if (!id.BeginModification(true)) return false;
  bool old_mark = FHeaderOperation;
  FHeaderOperation = true;
  FCache->DropIdentity(&id);
  id.ForgetFullDupPages();
  idx::IdxHeader header = MakeHeader(keys, rec_len, max_keys, file_no, file_vers, file_type);
  header.counter = id.Header().counter;
  header.counter.Step();
  header = NewFileLayout(header);
  // Its journal first: a writer that dies in it leaves the re-creation to
  // the next program to finish (the data file may be emptied already). The
  // file is written over in place, the header page last, and cut to its new
  // size; the flag stays set until then.
  bool ok = StepIndexGeneration(id);
  if (ok) id.NoteChange(cGenerationMark::kWholeFile, 0, -1);
  ok = ok && id.CoverRebuild(header, empties_data) && (!empties_data || EmptyDataFile()) &&
            WriteNewFilePages(FFile, header, 1);
  if (ok) engine_kill_points::Reach("file re-created");
  ok = ok && MulTruncate(FFile, NewFileSize(header));
  if (ok) ok = id.LoadHeader();
  if (ok) ok = id.FinishRebuild();
  if (ok) {
    // The transaction's end writes the new header once more, with its step.
    id.MarkHeaderDirty();
    id.SetNumber(id.Header().file_no);
    // This opening gave the new layout.
    FLayoutVersion = id.LayoutVersion();
  }
  id.BumpStructVersion();
  ResetCursor();
  FHeaderOperation = old_mark;
  if (!ok && PeekWorkError(FTask) == 0) SetErrorSilently(FTask, kFnAbsWrite, kWeWriteError);
  return ok;
}

bool IdxFile::Open(const AnsiString& name) {
  SetFileError(FTask, name, false, 0, kFnIdxOpen);
  if (IsOpen() || MulIsOpen(FFile)) {
    SetFileError(FTask, name, false, kWeAlreadyOpen, kFnIdxOpen);
    return false;
  }
  if (!MulReset(FFile, FTask, name, false)) return false;
  FRenewalsSeen = MulRenewals(FFile);
  FReopensSeen = MulReopens(FFile);
  const AnsiString full = MulFileName(FFile);
  auto fail = [&](int32_t code) {
    FLocking.UnlockAll();
    ErrorPair pair = GetErrorPair(FTask);
    SetErrorSilently(FTask, 0, 0);
    MulClose(FFile);
    SetErrorPair(FTask, pair.code != 0 ? pair : ErrorPair{code, kFnIdxOpen});
    return false;
  };
  // The identity of the file this handle has open (its name may lead
  // elsewhere a moment later).
  platform::FileStamp stamp;
  if (!MulFileStamp(FFile, &stamp)) return fail(kWeNoIdentity);
  const platform::FileIdentity file_id = stamp.identity;
  const int64_t file_group = stamp.group;
  cIdxIdKeyList& list = cIdxIdKeyList::Of(*FCache);
  cIdxIdKey* id = list.Find(file_id);
  bool held_exclusively = id != nullptr && id->FExclusiveMode != kExclNone;
  if (!held_exclusively) {
    // Alone, for the header's upgrade below; a handle open for reading only
    // writes nothing and cannot take a lock for writing: it shares the byte
    // (which keeps writers out all the same).
    if (!FLocking.NetworkReadLock(!MulReadOnly(FFile))) return fail(kWeLocked);
    uint8_t magic[5] = {0, 0, 0, 0, 0};
    int32_t got = MulReadAt(FFile, 0, 5, magic);
    if (PeekWorkError(FTask) != 0) return fail(kWeBadHeader);
    auto is = [&](const std::array<uint8_t, 5>& m) { return got == 5 && std::memcmp(magic, m.data(), 5) == 0; };
    if (is(idx::kMagicF7) || is(idx::kMagicF9)) {
      bool ok = MulWriteAt(FFile, 0, 5, idx::kMagic.data()) == 5;
      if (ok && is(idx::kMagicF9)) {
        const uint8_t zero[9] = {0};
        ok = MulWriteAt(FFile, idx::kDelListHeadOffset, 9, zero) == 9;
      }
      if (!ok) return fail(kWeWriteError);
    } else if (!is(idx::kMagic)) {
      ShowError(Log(), "Vornixs->Headerstring stimmt nicht !", full);
      ShowError(Log(), HexBytes(magic, got > 0 ? static_cast<size_t>(got) : 0) + " " + full, full);
      return fail(kWeBadHeader);
    }
  }
  if (id == nullptr) {
    uint8_t number_bytes[4] = {0, 0, 0, 0};
    if (MulReadAt(FFile, idx::kFileNoOffset, 4, number_bytes) != 4) return fail(kWeHeaderReadError);
    int32_t number = GetInt32LE(number_bytes);
    if (number == 0) {
      ShowError(Log(), "File : " + full + "\r\nIdxId ist 0", "ShowIdError");
      number = 1;
    }
    id = list.Add(number, AnsiLowerCase(full), file_id);
    if (!id->HoldObjectPlace(full)) {
      list.Remove(id);
      return fail(kWeObjectPlace);
    }
    id->FFileGroup = file_group;
    id->AddFile(this);
    FIdentity = id;
    id->PushOwner(this, false);
    bool loaded = id->LoadHeader();
    // Only network mode holds a lock around this read (the one taken above).
    id->FHeaderReadUnlocked = loaded && !NetworkIsInstalled();
    id->PopOwner(this);
    if (!loaded) {
      ErrorPair pair = GetErrorPair(FTask);
      id->RemoveFile(this);
      list.Remove(id);
      FIdentity = nullptr;
      SetErrorPair(FTask, pair);
      return fail(kWeHeaderReadError);
    }
  } else {
    id->AddFile(this);
    FIdentity = id;
  }
  if (FKeptJournal != nullptr) id->UseJournalWriter(FKeptJournal);
  ResetCursor();
  FLastCounter = id->Counter();
  FLayoutVersion = id->LayoutVersion();
  FLayoutReported = false;
  if (!held_exclusively) FLocking.UnlockAll();
  // Without the network flag nobody takes region locks on an index file (the
  // lock table orders the transactions), so probing for them before every
  // page read and write would find nothing.
  FUncheckedForLife = !NetworkIsInstalled();
  if (FUncheckedForLife) MulHoldUnchecked(FFile, true);
  return true;
}

void IdxFile::Close() {
  if (!IsOpen()) return;
  cIdxIdKey* id = FIdentity;
  // What is still to be written goes now; the first failure of it stays the
  // task's work error after the close (the caller learns that the close did
  // not save everything), and each is reported.
  ErrorPair failure{0, 0};
  auto keep_failure = [&] {
    if (failure.code == 0 && PeekWorkError(FTask) != 0) failure = GetErrorPair(FTask);
    SetErrorSilently(FTask, 0, 0);
  };
  keep_failure();
  if (id->FExclusiveMode != kExclNone && id->UseCount() == 1) {
    // An exclusive hold that nobody ended ends with the last file.
    cTransActionData t(id->FExclusiveMode == kExclWrite, true);
    id->FExclusiveCount = 1;
    UnlockExclusive(t);
    keep_failure();
  }
  if (id->HeaderDirty()) {
    IdxTransaction write(*this, true);
  }
  keep_failure();
  if (!FCache->List().FlushAll()) {
    if (PeekWorkError(FTask) == 0) SetErrorSilently(FTask, kFnAbsWrite, kWeWriteError);
    ShowReport(116, 0, PeekWorkError(FTask));
  }
  keep_failure();
  if (id->UseCount() <= 1) FCache->DropIdentity(id);
  id->ForgetFullDupPages();
  ResetCursor();
  // A transaction that was never ended: its locks go with the file.
  FLocking.UnlockAll();
  GiveTableSlotBack();
  FTransactionDepth = 0;
  for (; FWriteBackHolds > 0; --FWriteBackHolds) FCache->List().HoldWriteBack(false);
  if (id->HasOwners()) {
    ReportWithPlace(Log(), "LockTrouble", "IdxFile.close");
    id->DropOwnersOf(this);
  }
  // The journal goes with the task's last opening that wrote through it,
  // when no program keeps it open and no change is left to put back (the
  // flag read while nobody can take the journal): a file not in use has
  // none beside it.
  if (FKeptJournal == nullptr && id->UseCount() == 1 && id->JournalOpen() && !id->ModifyFlagSet()) {
    std::string journal, index;
    const bool named = id->JournalPaths(&journal, &index);
    id->CloseJournal();
    if (named)
      platform::SideFile::RemoveUnused(journal, [&] {
        uint8_t flag = 1;
        const bool read = MulReadAt(FFile, idx::kModifyFlagOffset, 1, &flag) == 1;
        SetErrorSilently(FTask, 0, 0);
        return read && flag == 0;
      });
  }
  id->RemoveFile(this);
  FIdentity = nullptr;
  if (id->UseCount() == 0) cIdxIdKeyList::Of(*FCache).Remove(id);
  if (FUncheckedForLife) MulHoldUnchecked(FFile, false);
  FUncheckedForLife = false;
  MulClose(FFile);
  if (failure.code != 0) SetErrorPair(FTask, failure);
}

// ---- header values ----

int32_t IdxFile::RecLength() const { return FIdentity != nullptr ? FIdentity->Header().rec_len : 0; }
uint8_t IdxFile::MaxKeys() const { return FIdentity != nullptr ? FIdentity->Header().max_keys : 0; }
int32_t IdxFile::FileVers() const { return FIdentity != nullptr ? FIdentity->Header().file_vers : 0; }
uint8_t IdxFile::FileType() const { return FIdentity != nullptr ? FIdentity->Header().file_type : ' '; }

int32_t IdxFile::FileNo() const {
  if (FIdentity == nullptr) {
    ReportWithPlace(Log(), "FIdxIdKey = NIL", "IdxFile.IdxId");
    return 0;
  }
  return FIdentity->Number();
}

namespace {

EVornixs KeyRangeError(int k) {
  return EVornixs(AnsiToUnicode("GetKeyData mit Key ausserhalb des Bereiches. Key: " + std::to_string(k)));
}

}  // namespace

const IdxKeyDescriptor& IdxFile::KeyData(int k) const {
  if (FIdentity == nullptr || k < 1 || k > FIdentity->Header().max_keys) throw KeyRangeError(k);
  return FIdentity->Header().keys[k - 1];
}

void IdxFile::RequireKey(int k) {
  if (FIdentity != nullptr && k >= 1 && k <= FIdentity->Header().max_keys) return;
  ResetCursor();
  throw KeyRangeError(k);
}

bool IdxFile::SetFileVers(int32_t version) {
  if (!IsOpen()) return false;
  if (FIdentity->Header().file_vers == version) return true;
  bool old_mark = FHeaderOperation;
  FHeaderOperation = true;
  if (!FIdentity->BeginModification()) {
    FHeaderOperation = old_mark;
    return false;
  }
  FIdentity->MutableHeader().file_vers = version;
  FIdentity->MarkHeaderDirty();
  FHeaderOperation = old_mark;
  return true;
}

bool IdxFile::WriteFileNo(int32_t number) {
  if (!IsOpen()) return false;
  bool old_mark = FHeaderOperation;
  FHeaderOperation = true;
  if (!FIdentity->BeginModification()) {
    FHeaderOperation = old_mark;
    return false;
  }
  FIdentity->MutableHeader().file_no = number;
  FIdentity->MarkHeaderDirty();
  FIdentity->SetNumber(number);
  FHeaderOperation = old_mark;
  return true;
}

void IdxFile::SetFileNoInMemory(int32_t number) {
  if (!IsOpen()) return;
  FIdentity->SetNumber(number);
}

void IdxFile::FillHeaderRecord(uint8_t* record) const {
  if (FIdentity == nullptr || !FIdentity->HeaderLoaded()) return;
  idx::FillHeaderRecord(FIdentity->Header(), record);
}

// ---- deleted record positions ----

bool IdxFile::IsRootPage(int32_t position) const {
  const idx::IdxHeader& h = FIdentity->Header();
  for (int k = 0; k < h.max_keys; ++k)
    if (h.keys[static_cast<size_t>(k)].root == position) return true;
  return false;
}

namespace {

// Kept with a list page whose values were all found plausible record
// positions, for its bytes as they were then (any change of the bytes drops
// it, cCacheSeite::Form).
struct ListValuesChecked : cPageForm {};

}  // namespace

void IdxFile::KeepListChecked(cCacheSeite& cached) {
  static const std::shared_ptr<const cPageForm> checked = std::make_shared<ListValuesChecked>();
  cached.SetForm(checked);
}

bool IdxFile::UsableListPage(int32_t position, cCacheSeite& cached) {
  cIdxIdKey& id = *FIdentity;
  const idx::IdxHeader& h = id.Header();
  const cIndexPage& list = cached.Buffer();
  // A list page is none of the pages the header names for something else,
  // links only to another page, and holds only what can be a record position.
  bool sound = id.ValidPage(position) && !IsRootPage(position) && position != h.dup_page &&
               position != h.free_head && list.Count() <= cIndexPage::kMaxValues &&
               list.NextPage() != position && (list.NextPage() == 0 || id.ValidPage(list.NextPage()));
  // Up to 510 values: checked once, not at every push or pop.
  const bool known = sound && dynamic_cast<const ListValuesChecked*>(cached.Form().get()) != nullptr;
  for (uint32_t i = 0; sound && !known && i < list.Count(); ++i) sound = PlausibleRecordPosition(list.Value(i));
  if (!sound) id.ReportDamage("Liste geloeschter Saetze " + std::to_string(position), kFnIdxPages);
  else if (!known) KeepListChecked(cached);
  return sound;
}

bool IdxFile::AddDeletedPosition(int32_t position) {
  if (!IsOpen() || !FIdentity->BeginModification()) return false;
  cIdxIdKey& id = *FIdentity;
  idx::IdxHeader& h = id.MutableHeader();
  if (h.del_count < idx::kMaxDelInHeader) {
    h.deleted[h.del_count] = position;
    ++h.del_count;
    id.MarkHeaderDirty();
    return true;
  }
  const int32_t head = h.del_list_head;
  if (head != 0) {
    if (!id.ValidPage(head)) {
      id.ReportDamage("Liste geloeschter Saetze " + std::to_string(head), kFnIdxPages);
      return false;
    }
    ScopedCachePage page;
    if (!FCache->GetPage(&id, kPageDeleted, head, *page)) return false;
    if (!UsableListPage(head, *page->Seite())) return false;
    id.ForgetDupPage(head);  // only a damaged file has a page of both kinds
    if (page->Page().Push(position)) {
      if (PlausibleRecordPosition(position)) KeepListChecked(*page->Seite());
      return true;
    }
  }
  ScopedCachePage fresh;
  int32_t at = NewPage(kPageDeleted, *fresh);
  if (at == 0) return false;
  fresh->Page().SetNextPage(head);
  fresh->Page().Push(position);
  h.del_list_head = at;
  id.MarkHeaderDirty();
  return true;
}

int32_t IdxFile::TakeDeletedPosition() {
  if (!IsOpen() || !FIdentity->BeginModification()) return -1;
  cIdxIdKey& id = *FIdentity;
  idx::IdxHeader& h = id.MutableHeader();
  if (h.del_count > 0) {
    --h.del_count;
    id.MarkHeaderDirty();
    int32_t position = h.deleted[h.del_count];
    if (!PlausibleRecordPosition(position)) {
      id.ReportDamage("Geloeschte Position " + std::to_string(position), kFnIdxPages);
      return -1;
    }
    return position;
  }
  // Positions that went to the list pages are taken back once the header's
  // are used up, so that their space is reused too.
  for (int guard = 0; h.del_list_head != 0 && guard < 64; ++guard) {
    const int32_t head = h.del_list_head;
    if (!id.ValidPage(head)) {
      id.ReportDamage("Liste geloeschter Saetze " + std::to_string(head), kFnIdxPages);
      return -1;
    }
    ScopedCachePage page;
    if (!FCache->GetPage(&id, kPageDeleted, head, *page)) return -1;
    cIndexPage& list = page->Page();
    if (!UsableListPage(head, *page->Seite())) return -1;
    id.ForgetDupPage(head);  // only a damaged file has a page of both kinds
    int32_t position = list.Count() > 0 ? list.Pop() : -1;
    KeepListChecked(*page->Seite());  // what is left was checked
    if (list.Count() == 0) {
      h.del_list_head = list.NextPage();
      id.MarkHeaderDirty();
      if (!FreePage(*page)) return -1;
    }
    if (position >= 0) return position;
  }
  return -1;
}

// ---- pages ----

bool IdxFile::UsableFreePage(int32_t position, int32_t* next_page) {
  cIdxIdKey& id = *FIdentity;
  const idx::IdxHeader& h = id.Header();
  bool sound = id.ValidPage(position) && !IsRootPage(position) && position != h.dup_page &&
               position != h.del_list_head;
  uint8_t bytes[idx::kPageSize];
  if (sound) {
    // A page freed by this transaction is still in the cache, unwritten.
    cCacheList& list = FCache->List();
    if (list.Contains(&id, position)) {
      ScopedCachePage cached;
      sound = FCache->GetPage(&id, list.KindOf(&id, position), position, *cached);
      if (sound) std::memcpy(bytes, cached->Bytes(), sizeof bytes);
    } else {
      sound = ReadAt(position, bytes, idx::kPageSize);
    }
  }
  // A free page is zeros but for its link to the next one (bytes 4..7).
  for (int32_t i = 0; sound && i < idx::kPageSize; ++i) sound = (i >= 4 && i < 8) || bytes[i] == 0;
  const int32_t next = sound ? GetInt32LE(bytes + 4) : 0;
  if (sound) sound = next != position && (next == 0 || id.ValidPage(next));
  *next_page = next;
  if (!sound && (PeekWorkError(FTask) == 0 || PeekWorkError(FTask) == kWeReadError))
    id.ReportDamage("Freie Seite " + std::to_string(position), kFnIdxPages);
  return sound;
}

int32_t IdxFile::NewPage(uint8_t kind, cIdxCachePage& handle) {
  if (!IsOpen() || !FIdentity->BeginModification()) return 0;
  cIdxIdKey& id = *FIdentity;
  idx::IdxHeader& h = id.MutableHeader();
  int32_t position = h.free_head;
  if (position != 0) {
    int32_t next = 0;
    if (!UsableFreePage(position, &next)) return 0;
    h.free_head = next;
    id.MarkHeaderDirty();
  } else {
    // An appended page: its space is taken on disk now, before any page can
    // refer to it, so that a full disk fails this step and not the end of
    // the transaction (whose pages then only overwrite what exists).
    int32_t size = id.FileSizeHint();
    position = size + (idx::kPageSize - size % idx::kPageSize) % idx::kPageSize;
    static const uint8_t kZeros[idx::kPageSize] = {};
    // The journal knows the size to cut back to before the file grows.
    if (!id.CoverIndexGrowth()) return 0;
    id.NoteChange(cGenerationMark::kIndexBytes, position, idx::kPageSize);
    if (MulWriteAt(FFile, position, idx::kPageSize, kZeros) != idx::kPageSize) {
      ErrorPair pair = GetErrorPair(FTask);
      SetErrorSilently(FTask, 0, 0);
      MulTruncate(FFile, position);  // a part written is cut off again
      SetErrorPair(FTask, pair.code != 0 ? pair : ErrorPair{kWeWriteError, kFnAbsWrite});
      return 0;
    }
    id.SetFileSizeHint(position + idx::kPageSize);
  }
  cCacheList& list = FCache->List();
  cCacheSeite* page = nullptr;
  if (list.Contains(&id, position)) {
    page = list.GetPage(&id, list.KindOf(&id, position), position);
    if (page != nullptr) page->SetKind(kind);
  } else {
    page = list.NewPage(&id, kind, position, false);
  }
  handle.Attach(page, true);
  if (page == nullptr) return 0;
  page->Buffer().Fill(0);  // a new page starts zeroed, whatever the file held there
  id.ForgetDupPage(position);
  id.BumpStructVersion();
  return position;
}

bool IdxFile::FreePage(cIdxCachePage& handle) {
  if (!IsOpen() || !handle.HasPage() || !FIdentity->BeginModification()) return false;
  idx::IdxHeader& h = FIdentity->MutableHeader();
  const int32_t position = handle.Position();
  FIdentity->ForgetDupPage(position);
  // The page stays in the cache, changed, and is written with the
  // transaction's other pages before the header that names it.
  handle.Page().Fill(0);
  handle.Page().SetInt32(4, h.free_head);
  handle.Release();
  h.free_head = position;
  FIdentity->MarkHeaderDirty();
  FIdentity->BumpStructVersion();
  return true;
}

// ---- oldest header layout ----

int32_t ConvertHeader(const AnsiString& name) {
  constexpr int32_t kTask = 0x7FFF0001;  // a task of its own for the conversion
  DosFileVar var;
  ErrorPair pair = GetErrorPair(kTask);
  SetErrorSilently(kTask, 0, 0);
  int32_t result = 0;
  if (MulReset(var, kTask, name, false)) {
    std::vector<uint8_t> old(idx::kPageSize, 0);
    if (MulReadAt(var, 0, idx::kPageSize, old.data()) == idx::kPageSize) {
      if (std::memcmp(old.data(), idx::kMagicOldest.data(), 5) != 0) {
        result = -1;  // not of the oldest layout: nothing to do
      } else {
        std::vector<uint8_t> page(idx::kPageSize, 0);
        std::memcpy(page.data(), idx::kMagic.data(), 5);
        std::memcpy(page.data() + 5, old.data() + 5, 8);
        PutInt32LE(page.data() + idx::kRecLenOffset, GetUInt16LE(old.data() + 13));
        page[idx::kMaxKeysOffset] = old[15];
        std::memcpy(page.data() + idx::kKeyTableOffset, old.data() + 16, 720);
        PutInt32LE(page.data() + idx::kFileNoOffset, GetUInt16LE(old.data() + 736));
        PutInt32LE(page.data() + idx::kFileVersOffset, 1);
        PutInt32LE(page.data() + idx::kDupPageOffset, GetInt32LE(old.data() + 738));
        page[idx::kFileTypeOffset] = old[742];
        // Only as many positions as the current layout holds; the list heads
        // and the modify flag stay zero (never old record positions).
        uint16_t count = GetUInt16LE(old.data() + 743);
        if (count > idx::kMaxDelInHeader) count = idx::kMaxDelInHeader;
        PutUInt16LE(page.data() + idx::kDelCountOffset, count);
        std::memcpy(page.data() + idx::kDelPositionsOffset, old.data() + 745, 4 * static_cast<size_t>(count));
        if (MulWriteAt(var, 0, idx::kPageSize, page.data()) == idx::kPageSize) result = -1;
      }
    }
    MulClose(var);
  }
  if (result == 0) Log()->error("ConvertHeader " + name);
  SetErrorPair(kTask, pair);
  TakeWorkError(kTask);
  return result;
}
