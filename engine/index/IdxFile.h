// The index file object: one opening of an index file by a task.
//
// It owns the format of engine/index/IdxFormat.h: creating a file, opening
// it (with the header check and the upgrade of older headers), the header
// values, the deleted record positions and the page allocation; the
// transactions that every operation runs in (read or write, guarded between
// processes by byte-range locks in network mode and by the machine-wide lock
// table otherwise, with the header reload when another process changed the
// file); and the B-tree operations on the keys with the read cursor.
//
// The data file object derives from it and overrides the hooks at the end.
// Used by one task on one thread at a time.
//
// A transaction: build a cTransActionData, StartTransaction, do the work,
// EndTransaction (IdxTransaction below does this for a scope). Every change
// must run in a write transaction. Failures are work errors of the task
// (engine/io/FileErrors.h); the fatal reports of the file raise EVornixsFatal
// outside the end of a transaction (the caller reports and aborts).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/text/text.h"
#include "engine/cache/cIdxCache.h"
#include "engine/index/AbstractIdxFile.h"
#include "engine/index/IdxFormat.h"
#include "engine/index/IdxJournal.h"
#include "engine/keys/KeyDescriptor.h"
#include "engine/locking/LockTable.h"
#include "engine/locking/cIdxLocking.h"
#include "engine/locking/cTransActionData.h"

class cIdxIdKey;
class cIdxIdKeyList;
class cMapLockArray;

// Function numbers of the index file's work errors.
enum IdxFileFunction : int32_t {
  kFnIdxOpen = 31,
  kFnIdxHeader = 32,
  kFnIdxTransaction = 34,
  kFnIdxExclusive = 35,
  kFnIdxTransactionFailed = 36,
  kFnIdxPages = 41,
  kFnIdxPath = 42,
  kFnIdxSearch = 43,
  kFnIdxNext = 44,
  kFnIdxPrev = 45,
  kFnIdxStart = 47,
  kFnIdxDuplicates = 48,
  kFnIdxInsert = 49,
  kFnIdxDelete = 50,
};

// Start modes of a key.
enum IdxStartMode : int { kStartEqual = 0, kStartGreaterEqual = 1, kStartGreater = 2 };

// The key values of a new file (offset, length and kind of each of the 60
// keys; the rest is computed).
using IdxKeyTable = std::array<IdxKeyDescriptor, idx::kMaxKeys>;

// The normalised form of a key value: kind N reversed (little-endian numbers
// compare in numeric order), kind G upper-cased with the shared Windows-1252
// table, kind A as stored.
AnsiString NormalizeKey(AnsiStringView value, uint8_t kind);
// The same on n bytes in place.
void NormalizeKeyInPlace(char* bytes, size_t n, uint8_t kind);

// Local mode: steps the file's generation mark (engine/locking/
// cGenerationMark.h); called under the transaction lock before anything of
// a change reaches the file (before the modify flag is set, before the
// header, its generation counter, is written). When the identity had seen
// the generation just before the step, it has seen the step too: the change
// is its own. The mark stepped is the one of its name (a mark removed from
// /dev/shm is let go first, once per transaction). Network mode: joins the
// chain instead (JoinNetworkChain), and is true whatever came of it.
// False, with work error 16 and a log line, when the mark cannot be mapped
// (or is refused): the change must then not be made, since other processes
// may trust the mark.
bool StepIndexGeneration(cIdxIdKey& id);
// Network mode, under a change's exclusive hold: the change joins the
// mark's chain (engine/locking/cGenerationMark.h) - the chain broken first
// when the header this task knows on disk is not the mark's stamp - so that
// its writes are noted and its header stamps the mark. Once per change;
// false when the mark cannot be mapped now (the change then notes nothing
// and stamps nothing: readers of this machine drop all after it).
bool JoinNetworkChain(cIdxIdKey& id);
// Whether the file's modify flag is known to be 0 without a read. Local
// mode: this task cleared it and the generation has not moved since.
// Network mode: this transaction read it 0 under the writer's lock it holds.
bool IndexFlagKnownClear(cIdxIdKey& id);
// After this task cleared the flag: remembers it for IndexFlagKnownClear.
void NoteIndexFlagCleared(cIdxIdKey& id);

// Converts a file of the oldest header layout in place: -1 when converted or
// when it is not of that layout, 0 when it cannot be read or written.
int32_t ConvertHeader(const AnsiString& name);

// The header of a new file with these values: the first duplicate page
// (two or more keys) at 2048, one empty root per key after it, no deleted
// positions, no lists.
idx::IdxHeader NewFileLayout(idx::IdxHeader header);
// The size of that new file.
int32_t NewFileSize(const idx::IdxHeader& header);
// Writes the pages of a new file over the opening (its duplicate page and
// roots, then the header page with the flag byte given), without cutting
// what lies beyond them.
bool WriteNewFilePages(DosFileVar& var, const idx::IdxHeader& laid_out, uint8_t flag);

class IdxFile : public AbstractIdxFile {
 public:
  explicit IdxFile(cIdxCache* cache);
  ~IdxFile() override;

  // ---- files ----
  // Writes a new index file (replacing one that is not open elsewhere).
  static bool Create(int32_t task, const AnsiString& name, const IdxKeyTable& keys, int32_t rec_len, uint8_t max_keys,
                     int32_t file_no, int32_t file_vers, uint8_t file_type);
  // Writes the header and empty trees over the open file (in a write
  // transaction), keeping its counter plus one step; with `empties_data` the
  // data file is emptied too (EmptyDataFile). A re-creation is finished by
  // the next program when its writer dies in it.
  bool RebuildHeader(const IdxKeyTable& keys, int32_t rec_len, uint8_t max_keys, int32_t file_no, int32_t file_vers,
                     uint8_t file_type, bool empties_data = false);
  // Opens the file and checks its header: work error 16 (lock), 31 (not an
  // index file, or the oldest layout), 29 (damaged header), 32 (no identity).
  bool Open(const AnsiString& name);
  void Close();
  bool IsOpen() const { return FIdentity != nullptr; }
  cIdxIdKey* Identity() const { return FIdentity; }
  // Whether the file still has the layout (record length, kind, keys) this
  // opening gave out at its open: after the file under the name was
  // replaced by one of another layout, the opening's callers' buffers no
  // longer fit, and every call is refused (work error 41) until the file is
  // opened again.
  bool LayoutAsGiven() const;
  // Work error 41 (function), and the first time for this opening a message
  // that the file must be opened again.
  void RefuseChangedLayout(int32_t function);
  // Whether the file this opening has open still has a name: one renamed
  // over (a restore by rename) or removed while open lives on unnamed, and
  // what is written into it no other program finds. When not, work error 43
  // and, the first time for this opening, a message that the file must be
  // opened again. One system call (fstat of the handle); asked once per
  // writing transaction, at its first write (cIdxIdKey::BeginModification).
  bool StillNamed();
  // Whether this opening holds the transaction lock (slot or region lock),
  // or its identity is held exclusively: no other writer can change the
  // file meanwhile.
  bool HoldsTransactionLock() const;
  cIdxCache& Cache() { return *FCache; }

  // ---- header values (from the identity's copy) ----
  int32_t RecLength() const;
  uint8_t MaxKeys() const;
  // Key k (1..MaxKeys); another k raises EVornixs "GetKeyData mit Key
  // ausserhalb des Bereiches. Key: " + k.
  const IdxKeyDescriptor& KeyData(int k) const;
  // A start's check of its key number: a k outside 1..MaxKeys makes the
  // cursor forget its position (a read that follows finds no start) and
  // raises the range error of KeyData.
  void RequireKey(int k);
  int32_t FileNo() const;
  int32_t FileVers() const;
  // The kind letter; a blank when no header is loaded.
  uint8_t FileType() const;
  // In a write transaction.
  bool SetFileVers(int32_t version);
  bool WriteFileNo(int32_t number);
  // The identity number in memory only.
  void SetFileNoInMemory(int32_t number);
  // The 616-byte header record for callers.
  void FillHeaderRecord(uint8_t* record) const;
  // The generation counter this file last saw.
  const ModifyCounter& LastCounter() const { return FLastCounter; }

  // ---- deleted record positions (in a write transaction) ----
  bool AddDeletedPosition(int32_t position);
  // The last deleted position (last in, first out), -1 when none.
  int32_t TakeDeletedPosition();

  // ---- pages (in a write transaction) ----
  // A zero-filled page: the first free page, else appended. 0 on failure.
  int32_t NewPage(uint8_t kind, cIdxCachePage& handle);
  // Puts the page of the handle on the free chain.
  bool FreePage(cIdxCachePage& handle);

  // ---- transactions ----
  // Takes the lock (network: byte-range lock; else the lock table), reloads
  // the header when another changed the file (dropping cached pages and, by
  // the hook, data caches of this and the other file). False with work error
  // 16 when the lock was not had or the request does not fit an exclusive
  // hold (a write never runs under a read lock).
  bool StartTransaction(cTransActionData& t, IdxFile* other = nullptr);
  // Steps the counter and flushes for a write (unless flush is off while
  // the only-one-app lock is held), then releases the lock.
  void EndTransaction(bool write, bool flush, cTransActionData& t, IdxFile* other = nullptr);
  // Counted exclusive transaction: several operations under one lock.
  bool LockExclusive(cTransActionData& t, IdxFile* other = nullptr);
  void UnlockExclusive(cTransActionData& t, IdxFile* other = nullptr);
  bool InTransaction() const { return FTransactionDepth > 0; }

  // The record lock file keeps its journal beside it when it closes, and
  // open in `writer` across its openings (it is opened and closed for every
  // lock); other files let theirs go.
  void KeepJournal(idxjournal::Writer* writer) { FKeptJournal = writer; }

  // Bulk reading without locks (boost mode); a write is refused meanwhile.
  void SetBoostRead(bool on) { FBoostRead = on; }
  bool BoostRead() const { return FBoostRead; }

  // ---- B-tree operations (values are raw key bytes, normalised inside) ----
  // The record position of the value, -1 with work error 21 when missing.
  int32_t FindKey(int k, AnsiStringView value);
  // Positions the cursor so that Next returns the first record of the range:
  // equal (work error 21 when missing), greater or equal, greater.
  bool Start(int k, AnsiStringView value, int mode);
  // The next record position in key order (value ascending, then position
  // ascending); -1 with work error 23 at the end or without a start.
  int32_t Next(bool recheck = true);
  // The previous one: value descending; within a value positions descending,
  // or ascending when `ascending_within_key` is set.
  int32_t Prev(bool recheck = true, bool ascending_within_key = false);
  // Work error 20 for a value of key 1 that exists; 28 for a position that
  // the value holds already.
  bool Insert(int k, AnsiStringView value, int32_t position);
  // Work error 21 when the value does not hold the position.
  bool Delete(int k, AnsiStringView value, int32_t position);
  // The cursor: key number, normalised value and record position of the
  // record last returned.
  // Forgets the cursor's position: a read that follows finds no start.
  void ResetPosition() { ResetCursor(); }
  int CursorKey() const { return FCursor.key; }
  const AnsiString& CursorValue() const { return FCursor.value; }
  int32_t CursorPosition() const { return FCursor.position; }

  // ---- reports ----
  // The fatal report of the file (see IdxReport.cpp); raises EVornixsFatal
  // in raise mode, which is on except while a transaction ends.
  void FatalReport(int32_t code, int32_t amount, int32_t result) override;
  // The same report shown without raising (the consistency reports of the
  // data file, which do not stop the operation).
  void ShowReport(int32_t code, int32_t amount, int32_t result);
  // The text of a fatal report code.
  static AnsiString ReportCodeText(int32_t code);

  // ---- a change that did not finish (IdxRecovery.cpp) ----
  // Under the transaction lock (a writer's, or a slot), with the modify flag
  // set: puts back what the journal beside the file holds (or finishes the
  // re-creation it holds), so that the file is as before the change, and
  // clears the flag. False, with the file left as it is, when there is no
  // journal of that change or it is refused (the reason is logged).
  bool PutBackUnfinishedChange();

  // ---- hooks of the data file ----
  // The data file of the record file, for a change put back (nullptr: a
  // bare index file).
  virtual DosFileVar* DataFileForChanges() { return nullptr; }
  // Empties the data file (a re-creation, after its journal is written).
  virtual bool EmptyDataFile() { return true; }
  // Whether a position from the deleted-position lists can be a record's
  // (the data file checks that it lies on a record boundary).
  virtual bool PlausibleRecordPosition(int32_t position) const { return position >= 0; }
  virtual void SetModifyMode(bool /*on*/) {}
  // Drops the data file's page cache (another process changed the file).
  virtual void DropDataCache() {}

 private:
  friend class IdxTree;
  friend class IdxCursorOps;

  // The cursor of the file's key reads.
  struct PathLevel {
    int32_t page = 0;
    int index = 0;  // entry (on an entry) or the entry whose right child the path goes into
  };
  struct Cursor {
    int key = 0;
    bool positioned = false;
    // On a record (value, position), or in a gap: before the records not
    // below (value, gap_bound); gap_bound INT64_MIN/INT64_MAX stand for the
    // whole value.
    bool on_record = false;
    AnsiString value;
    int32_t position = 0;
    int64_t gap_bound = 0;
    bool at_end = false;    // after the last record
    bool at_begin = false;  // before the first record
    // The path to the current record, valid while the structure version is.
    std::vector<PathLevel> path;
    int32_t slot = 0;     // current duplicate slot, 0: the entry's own position
    int slot_index = 0;   // index in the slot
    uint64_t version = 0; // structure version the path belongs to
  };

  // Checks of pages taken from the header's lists before they are used:
  // false with a damage report (work error 28) when the page is not what
  // the list says.
  bool IsRootPage(int32_t position) const;
  // The values of a list page are checked once for the page's bytes as they
  // are (kept with the cached page); KeepListChecked after this task pushed
  // a checked value or popped one spares the next use the same check.
  bool UsableListPage(int32_t position, cCacheSeite& cached);
  static void KeepListChecked(cCacheSeite& cached);
  // A free page: *next_page is its link to the next one.
  bool UsableFreePage(int32_t position, int32_t* next_page);

  // Before a transaction: a handle closed for the moment opens again, and
  // when the name brought another file the identity starts over on it; on
  // the same file it is marked for FollowFileMadeAnew. False with the
  // open's work error.
  bool FollowFileOfName();
  // Under the transaction lock, after the handle was opened again on the
  // same file: the identity starts over when the file was made anew in
  // place meanwhile. An ordinary change by another program never steps the
  // counter back, never changes the header without stepping it and never
  // cuts the file below the pages the header names; a new file does one of
  // these (unless it was written past the old counter since: then it is
  // read as another program's change, and the layout check still holds).
  // False with a read's work error.
  bool FollowFileMadeAnew();
  // Every opening of the identity follows it onto the file its handle has
  // open now, as at a first open.
  bool StartOverOnFileOfName();
  bool LockForTransaction(bool write);
  void UnlockTransaction(bool write, IdxFile* other);
  bool ReloadIfChanged(IdxFile* other);
  bool ReloadIfCounterChanged(IdxFile* other);
  // Another writer changed the file: this task's pages, hints and data
  // file caches of it go, and its tree positions are void.
  void ForgetCachedState(IdxFile* other);
  // Local mode, under the transaction's slot: the header's bytes from 5 on
  // and the file's size as the mark's copy holds them, when the last change
  // left one and nothing changed since (cGenerationMark.h).
  bool HeaderCopyOfMark(uint8_t* bytes, int32_t* size);
  // Reads the header anew after a change (or takes the 2037 bytes at 5 just
  // read, with the file's size asked after them); a file followed to a new
  // one takes that file's number, as at a first open.
  bool LoadHeaderAfterChange(const uint8_t* read = nullptr, int32_t size = -1);
  // At a transaction's start, under its lock, with the flag found set by a
  // writer that died: the change is put back (IdxRecovery.cpp). A reader in
  // network mode takes the writer's lock for it, and its own again after.
  // False only when the locks could not be had again.
  bool PutBackAtStart(bool write, IdxFile* other);
  // The same for a reader that shares the file's slot (local mode): the
  // slot is taken alone for the put-back, then shared again.
  bool PutBackUnderSharedSlot(IdxFile* other);
  // The file's slot in the machine's lock table (engine/locking/LockTable.h),
  // shared for a read, alone for a change or an exclusive hold; in both
  // modes. False with work error 16 when it could not be had.
  bool TakeTableSlot(bool write);
  // Network mode's ReloadIfChanged: the counter read, and on a change only
  // what the mark's chain names dropped when it can say.
  bool ReloadIfChangedInChain(IdxFile* other);
  void GiveTableSlotBack();
  // Whether the journal's author could have written the files it would
  // restore (idxjournal::WrittenByAWriterOf); false with the reason.
  bool JournalByAWriter(const platform::SideFile& journal, DosFileVar* data, AnsiString* why);
  void ResetCursor();

  cIdxCache* FCache;
  cIdxIdKey* FIdentity = nullptr;
  cIdxLocking FLocking;
  Cursor FCursor;
  ModifyCounter FLastCounter;
  bool FBoostRead = false;
  // The index handle skips the probe for other handles' region locks for as
  // long as this opening lives (local mode; see Open).
  bool FUncheckedForLife = false;
  bool FRaiseMode = true;
  int FTransactionDepth = 0;
  bool FTableLocked = false;
  // Network mode: this opening holds the writer's lock on the header.
  bool FNetWriteLocked = false;
  // The lock-table value this opening's slot holds while FTableLocked.
  int32_t FTableKey = 0;
  // Whether that hold is shared with other readers (a read transaction).
  bool FTableShared = false;
  bool FStartingExclusive = false;
  // Write transactions of this file that hold the cache's write-back.
  int FWriteBackHolds = 0;
  // The handle's renewals and reopens (MulRenewals, MulReopens) this
  // opening has followed.
  int32_t FRenewalsSeen = 0;
  int32_t FReopensSeen = 0;
  // The identity's layout version this opening gave out (LayoutAsGiven).
  int32_t FLayoutVersion = 0;
  // The refusal of a changed layout was reported.
  bool FLayoutReported = false;
  // The refusal of a file that lost its name was reported (StillNamed).
  bool FNameLossReported = false;
  idxjournal::Writer* FKeptJournal = nullptr;
};

// A transaction for the life of a scope (ended as changed when `write`; an
// exception leaving the scope aborts it, so its changes are not written).
class IdxTransaction {
 public:
  IdxTransaction(IdxFile& file, bool write);
  ~IdxTransaction();
  IdxTransaction(const IdxTransaction&) = delete;
  IdxTransaction& operator=(const IdxTransaction&) = delete;
  bool Ok() const { return FOk; }
  cTransActionData& Data() { return FData; }

 private:
  IdxFile& FFile;
  cTransActionData FData;
  int FExceptions;
  bool FOk;
};
