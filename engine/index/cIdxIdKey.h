// The key identity of one physical index file within a task.
//
// All open index file objects of a task that name the same physical file
// (same device and inode, whatever the spelling of the name) share one
// identity: the working copy of the header (bytes 5..752), the generation
// counter last seen, the exclusive mode, the list of open files and the stack
// of lock owners. Identities are per task: each task has its own page cache,
// so each must notice another task's or process's changes by the counter.
//
// The identity is also what the task's page cache loads and stores pages
// through (engine/cache/cKeyIdentity.h). Everything read from the file is
// checked before use: a damaged header or page gives work error 29 or 28 and
// a report, never a crash or an endless loop.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/text/text.h"
#include "engine/cache/cIdxCache.h"
#include "engine/cache/cKeyIdentity.h"
#include "engine/index/IdxFormat.h"
#include "engine/index/IdxJournal.h"
#include "engine/cache/cDtaFileCache.h"
#include "engine/io/FileErrors.h"
#include "engine/locking/cGenerationMark.h"
#include "engine/locking/cHeaderModifyData.h"
#include "platform/ipc/file_identity.h"

class IdxFile;
class cIdxIdKeyList;

// Exclusive modes of an identity.
enum IdxExclusiveMode : uint8_t { kExclNone = 0, kExclRead = 1, kExclWrite = 2 };

struct cLockOwner {
  IdxFile* file = nullptr;
  bool for_write = false;
};

class cIdxIdKey : public cKeyIdentity, public cDtaFileCacheOwner {
 public:
  cIdxIdKey(cIdxIdKeyList* list, cIdxCache* cache, int32_t number, AnsiString name, platform::FileIdentity file_id);
  ~cIdxIdKey() override;

  int32_t Number() const { return FNumber; }
  void SetNumber(int32_t number) { FNumber = number; }
  // The file name, lower-cased.
  const AnsiString& Name() const { return FName; }
  const platform::FileIdentity& FileId() const { return FFileId; }
  // The value of this file's transactions in the lock table
  // (engine/locking/TransactionLockKey.h): follows the file, not its number.
  int32_t LockKey() const { return FLockKey; }
  int32_t Task() const { return FCache->Task(); }
  cIdxCache& Cache() { return *FCache; }

  // ---- header copy ----
  const idx::IdxHeader& Header() const { return FHeader; }
  idx::IdxHeader& MutableHeader() { return FHeader; }
  bool HeaderLoaded() const { return FHeaderLoaded; }
  bool HeaderDirty() const { return FHeaderDirty; }
  // Marks the copy dirty; the first time in a write also sets the file's
  // modify flag (BeginModification).
  void MarkHeaderDirty();
  // Reads bytes 5..2041 (the copy and the modify flag) through the I/O file
  // (or takes them from `read`, 2037 bytes just read) and checks the copy
  // against the file's size (`size` when the caller just asked it, else
  // asked now); false with work error 29 and a report when it is not a
  // sound header. A copy loaded is no longer one read outside the lock
  // (below).
  bool LoadHeader(const uint8_t* read = nullptr, int32_t size = -1);
  // Writes the copy when dirty, and with it (in the same write, bytes
  // 5..2041) the modify flag 0: only in a change this task began (it set the
  // flag for a change whose pages are all written now, or found it clear in
  // this write). Nothing is written (and the flag stays set) once a page of
  // the file could not be written back: the file on disk is then reported
  // as damaged rather than marked sound; nor when the change could not
  // begin (the flag set by a change not put back: a header written over it
  // would make that change's journal another state's, work error 28).
  bool WriteHeader();
  // The copy was read without the transaction lock (an open in local mode,
  // where nothing keeps another process from writing the header meanwhile:
  // the read may see that write's counter and the rest from before it), or
  // it is that of a change left in the file (LeaveOwnChange). The next
  // transaction reads the whole copy again rather than trusting the
  // counter. In network mode an open holds a lock that writers respect.
  bool FHeaderReadUnlocked = false;
  // The generation counter this task last read or wrote.
  const ModifyCounter& Counter() const { return FCounter; }
  void SetCounter(const ModifyCounter& counter) { FCounter = counter; }

  // The modify flag (byte 2041): before the first change of a write, a 0 is
  // turned into 1; a 1 found there means that an earlier writer did not
  // finish: fatal report 107 ("File ist zerstört! Bitte reorganisieren!").
  // False when the flag could not be read or written, or was found set.
  // `replacing`: the write replaces the whole file (a rebuild, the repair of
  // a damaged file), so a flag found set is no reason to refuse it.
  bool BeginModification(bool replacing = false);
  // Whether this process set the flag and must clear it (a change of this
  // task is on its way to the files: its journal is written).
  bool ModifyFlagSet() const { return FModifySet; }
  // Whether this write began a change (the flag was found clear).
  bool ChangeBegun() const { return FModifySet || FModifyState == kModifyAllowed; }
  // The end of a write transaction: the next write checks the flag again.
  void EndOfWrite();

  // ---- the journal of the change in progress (cIdxIdKeyJournal.cpp) ----
  // Before anything of a change reaches the index file or the data file,
  // the journal beside the index file keeps what it overwrites (engine/
  // index/IdxJournal.h); the first time in a change the modify flag is set
  // right after it. Each answers false (a work error set, nothing written)
  // when the change may not begin or its journal cannot be written.
  // Changed pages are about to be written back (cKeyIdentity).
  bool CoverPages(const std::vector<cCacheSeite*>& pages) override;
  // A page is appended to the index file.
  bool CoverIndexGrowth();
  // `n` bytes of the data file at `position` are overwritten; `old` holds
  // the first `known` of them as the file has them (the rest is read).
  bool CoverDataBytes(DosFileVar& data, int32_t position, const uint8_t* old, int32_t known, int32_t n);
  // The data file grows from the size `old_size`.
  bool CoverDataGrowth(int32_t old_size);
  // The file is made anew from the header (and the data file emptied): a
  // journal of its own that the next program finishes instead of undoing.
  bool CoverRebuild(const idx::IdxHeader& header, bool empties_data);
  // A re-creation is written whole: the flag is cleared and the change ends.
  bool FinishRebuild();
  // The change is finished (its header and flag written) or taken back.
  void EndChange();
  // The journal's native path and the index file's; false when they do not
  // resolve.
  bool JournalPaths(std::string* journal, std::string* index);
  // Whether this task holds the journal open (it began a change).
  bool JournalOpen() const { return FJournalWriter->IsOpen(); }
  void CloseJournal() { FJournalWriter->Close(); }
  // The journal writer of a file that keeps it across its openings (the
  // record lock file); nullptr: the identity's own.
  void UseJournalWriter(idxjournal::Writer* writer) { FJournalWriter = writer != nullptr ? writer : &FOwnJournal; }
  // The modify flag as this task last read or wrote it.
  bool FlagOnDisk() const { return FFlagOnDisk; }
  // The flag as just read (the header unchanged otherwise).
  void NoteFlagOnDisk(bool set) {
    if (set != FFlagOnDisk) FJournalRefused = false;
    FFlagOnDisk = set;
    if (!set) FOwnChangeLeft = false;
    if (!set) FWaitsForWriter = false;
  }
  // A journal found unusable for the flag as it is now: not read again
  // until the file changes.
  bool FJournalRefused = false;
  // A sound journal of another program's change that this program cannot
  // put back: it may only read the files. Nothing is answered from them
  // while the flag stays set (each transaction is refused and tries again).
  bool FWaitsForWriter = false;
  // A change of this task failed and could not be put back either (its
  // writes failed too): it is in the file, half written, with the flag set.
  // What this task knew of the file goes (its pages, its header copy, the
  // change it was in); every transaction of it tries the put-back again, and
  // answers nothing from the file while that fails (report 107). Over when
  // the flag is found clear.
  void LeaveOwnChange();
  bool FOwnChangeLeft = false;

  // A write transaction keeps its changes in the task's cache and in the
  // header copy until it ends; until then only its journal, the modify flag,
  // its records and pages appended at the end (zero-filled, to reserve their
  // space before any page refers to them) reach the files, each after the
  // journal keeps what it overwrites. A transaction that is taken back
  // (DiscardPendingHeaderChanges) puts the files back from that journal.

  // Header lock counter and modification marks.
  cHeaderModifyData FModify{this};

  // How often a transaction found the file changed by another and reloaded.
  uint64_t FReloads = 0;
  // How often a transaction read the generation counter (from the file, or
  // from the header copy of the mark).
  uint64_t FCounterReads = 0;
  // Of those, how many took the header copy of the mark.
  uint64_t FHeaderCopiesTaken = 0;

  // ---- the generation mark (IdxTransaction.cpp; network mode uses its
  // change list only, below) ----
  // The file's mark in shared memory (engine/locking/cGenerationMark.h),
  // mapped on first use; the group a new mark takes (the file's, -1: the
  // creator's); and the generation that was current when this task last
  // read or wrote the counter (valid or not).
  cGenerationMark FGenMark;
  int64_t FFileGroup = -1;
  uint64_t FGenSeen = 0;
  bool FGenSeenValid = false;
  // The modify flag is known to be 0 while the generation is still
  // FFlagClearGen: this task cleared it and nobody announced a change since
  // (a writer steps the generation before it sets the flag).
  bool FFlagClearKnown = false;
  uint64_t FFlagClearGen = 0;
  // Network mode: the flag was read 0 under the writer's lock this task
  // holds now, which keeps every other writer out until it goes.
  bool FFlagClearUnderLock = false;
  // The transaction (TransactionSlotsTaken) in which the mark was last found
  // still the one of its name (a mark in /dev/shm can be removed).
  uint64_t FMarkNamedAt = 0;
  // The mark's change list: its count when this task last learned the file
  // (together with FGenSeen; valid or not), and the changes a transaction
  // found noted since (FChangesKnown: the list could say), which
  // IdxFile::ReloadIfChanged takes to drop only what they touched.
  uint64_t FChangesSeen = 0;
  bool FChangesSeenValid = false;
  bool FChangesKnown = false;
  std::vector<cGenerationMark::Change> FChanges;
  uint64_t FChangesTo = 0;  // the list's count when FChanges was taken
  // Notes a write of this task's change in the mark's list before it is
  // made (local mode: the mark is open since the change's step; network
  // mode: once the change joined the chain). A note right after this task's
  // last look is its own: its cache holds it.
  void NoteChange(uint32_t kind, int32_t position, int32_t length);
  // Drops what the changes in FChanges wrote: the pages and records cached
  // in those bytes, and the duplicate pages known full among them.
  void ForgetChanged();
  // The last reload dropped only what FChanges named (IdxFile::ForgetCachedState).
  bool FChangesApplied = false;
  // Whether the changes in FChanges left a data file of the given size as
  // long as it was: none cut it, grew it or wrote the whole file.
  bool ChangesKeepDataSize(int32_t size) const;
  // ---- the chain of network mode (cGenerationMark.h) ----
  // The change tag of the header as this task last read or wrote it
  // (kTagUnknown: not known, matches no stamp).
  static constexpr uint64_t kTagUnknown = ~uint64_t{0};
  uint64_t FTagOnDisk = kTagUnknown;
  // The mark's breaks when this task last learned the file (valid with
  // FChangesSeen).
  uint64_t FBreaksSeen = 0;
  // This write joined the chain (JoinNetworkChain): its writes are noted and
  // its header stamps the mark. Until the end of the write.
  bool FNetNoting = false;
  // The counter as the mark's stamp keeps it.
  static uint64_t StampCounter(const ModifyCounter& c) {
    return static_cast<uint64_t>(static_cast<uint32_t>(c.high)) << 32 | static_cast<uint32_t>(c.low);
  }
  // How many index pages this identity read from the file.
  uint64_t FPageReads = 0;

  // ---- the data file's size (engine/data) ----
  // As learned while this task held the transaction lock, -1 when unknown.
  // Forgotten at the start of every transaction that cannot rule out
  // another writer's change since (IdxFile::ReloadIfChanged).
  int32_t FDataSize = -1;

  // ---- tree structure version: changes with every page change and reload ----
  uint64_t StructVersion() const { return FStructVersion; }
  void BumpStructVersion() { ++FStructVersion; }

  // ---- duplicate pages known full ----
  // A hint for the search of a free duplicate slot: duplicate pages this task
  // has found without a free slot, each with its next-page link, so that the
  // search steps over them without reading them. It never changes what is
  // written. It holds only while nothing but this task changed the file: it
  // is forgotten when another's change is found, when a transaction fails or
  // is aborted, when the file is rebuilt and when it is closed. A page leaves
  // it when one of its slots is freed or the page is taken or freed.
  // The next page of a page known full (true), else false.
  bool FullDupPageNext(int32_t page, int32_t* next) const;
  void NoteFullDupPage(int32_t page, int32_t next);
  // A page known full got a new next page.
  void SetFullDupPageNext(int32_t page, int32_t next);
  void ForgetDupPage(int32_t page) { FFullDupPages.erase(page); }
  void ForgetFullDupPages() { FFullDupPages.clear(); }
  size_t FullDupPageCount() const { return FFullDupPages.size(); }
  // Test seam: with the hint off (process-wide) every search reads every page.
  static void SetFullDupPageHint(bool on);

  // ---- exclusive mode ----
  uint8_t FExclusiveMode = kExclNone;
  int32_t FExclusiveCount = 0;

  // ---- open files and lock owners ----
  void AddFile(IdxFile* file);
  void RemoveFile(IdxFile* file);
  int32_t UseCount() const { return static_cast<int32_t>(FFiles.size()); }
  const std::vector<IdxFile*>& Files() const { return FFiles; }
  void PushOwner(IdxFile* file, bool for_write);
  void PopOwner(IdxFile* file);
  bool HasOwners() const { return !FOwners.empty(); }
  // Forgets every lock owner entry of a file that closes.
  void DropOwnersOf(IdxFile* file);
  // The file through which the identity reads and writes: the top lock
  // owner's, else the last opened one.
  IdxFile* IoFile(bool for_write);

  // ---- bulk reading ----
  // Pages are read through an 8192-byte page cache of the index file while on.
  void SetBulkRead(bool on);
  bool BulkRead() const { return FBulk != nullptr; }

  // The size of the index file as last seen (pages may be appended since).
  int32_t FileSizeHint() const { return FFileSize; }
  void SetFileSizeHint(int32_t size) { FFileSize = size; }
  // Whether a page position lies inside the file: a positive multiple of 2048
  // below the size.
  bool ValidPage(int32_t position) const;
  // Work error 28 (function) and a report naming the damage.
  void ReportDamage(const AnsiString& what, int32_t function);

  // ---- cKeyIdentity ----
  AnsiString IdentityFileName() const override { return FName; }
  bool LoadPage(int32_t position, uint8_t* page) override;
  bool StorePage(int32_t position, const uint8_t* page) override;
  // Pages next to each other in one write ("page written" once).
  bool StorePages(int32_t position, const uint8_t* bytes, int32_t count) override;
  void PageModified() override;
  void PageRegistered(bool exists) override { FPages += exists ? 1 : -1; }
  int32_t OpenCount() const override { return UseCount(); }
  // After an aborted transaction: the cached pages are dropped unwritten and
  // the header copy is read again. A modify flag already set stays set.
  void DiscardPendingHeaderChanges() override;

  // ---- the file under the name ----
  // The name now names another file (engine/io/DosFile.h, Renewals), or the
  // file was made anew in place, while this task held it closed for the
  // moment: nothing known of the old one is kept, as at a first open. The
  // cached pages and header go unwritten, the generation mark is let go (the
  // file's is mapped at the next transaction), the lock key follows the
  // file, and the next transaction reads the header and takes its file
  // number.
  void StartOver(const platform::FileIdentity& file_id, int64_t group);
  // Holds the place of the file's machine-wide objects, where its mark will
  // lie (local mode, platform/ipc/object_place.h): false, reported with both
  // places, when other programs of the file keep them in another place.
  bool HoldObjectPlace(const AnsiString& path);
  // Set by StartOver until the header was read again.
  bool FNumberFromHeader = false;
  // The handle was opened again on the same file: the next transaction
  // looks, under its lock, whether the file was made anew in place
  // (IdxFile::FollowFileMadeAnew) before it trusts what it knows.
  bool FCheckMadeAnew = false;

  // ---- the layout ----
  // Record length, kind and keys (offset, length and kind of each) of the
  // header: what an opening gave its caller's buffers. The version steps
  // whenever a header read brings another layout (the file under the name
  // was replaced by one of another record length, say); an opening made at
  // another version refuses its calls.
  int32_t LayoutVersion() const { return FLayoutVersion; }

  // ---- cDtaFileCacheOwner ----
  bool CacheOwnerBoosted() const override;
  bool CacheOwnerLocked() const override { return !FOwners.empty(); }
  bool CacheOwnerExclusive() const override { return FExclusiveMode != kExclNone; }

 private:
  cIdxIdKeyList* FList;
  cIdxCache* FCache;
  int32_t FNumber;
  AnsiString FName;
  platform::FileIdentity FFileId;
  int32_t FLockKey;
  idx::IdxHeader FHeader;
  bool FHeaderLoaded = false;
  bool FHeaderDirty = false;
  ModifyCounter FCounter;
  bool FModifySet = false;
  enum ModifyState { kModifyUnchecked, kModifyAllowed, kModifyRefused } FModifyState = kModifyUnchecked;
  // Why the change of this write was refused (the error given then).
  ErrorPair FRefusal;
  uint64_t FStructVersion = 1;
  std::vector<IdxFile*> FFiles;
  std::vector<cLockOwner> FOwners;
  std::unique_ptr<cDtaFileCache> FBulk;
  int32_t FFileSize = 0;
  int32_t FPages = 0;
  std::unordered_map<int32_t, int32_t> FFullDupPages;  // page -> next page
  // The layout of the header last read: record length, kind letter, keys
  // used, then offset, length and kind of each key used.
  std::vector<int32_t> FLayout;
  int32_t FLayoutVersion = 0;
  bool FStoreFailed = false;
  // What the file holds of the header (bytes 5..2040) and the flag, as last
  // read or written.
  std::array<uint8_t, idx::kHeaderCopySize> FHeaderOnDisk{};
  bool FFlagOnDisk = false;
  // The journal and what it covers of the change in progress: the index
  // file's size when it began, its pages kept (or appended since), the data
  // file's ranges kept (start -> end).
  idxjournal::Writer FOwnJournal;
  idxjournal::Writer* FJournalWriter = &FOwnJournal;
  std::string FJournalPath, FIndexNative;
  int32_t FChangeIndexSize = 0;
  // Sorted; ranges disjoint (kept for their capacity).
  std::vector<int32_t> FCoveredPages;
  std::vector<std::pair<int32_t, int32_t>> FCoveredData;
  bool PageCovered(int32_t position) const;
  // Opens the change (journal, then flag) or adds to its journal.
  bool Cover(const std::vector<idxjournal::Entry>& extra, int32_t data_size);
  // The index file's rights, which a journal opened at that path takes
  // (nothing is asked when it is open there already).
  bool JournalRightsFor(const std::string& journal, platform::FileRights* rights);
  std::vector<idxjournal::Entry> FExtraScratch;
  std::vector<std::pair<int32_t, int32_t>> FGapsScratch;
  std::vector<idxjournal::Entry> FEntries;  // kept for their capacity
  std::vector<cCacheSeite*> FChangedScratch;
};

// Forgets the journal paths the process kept (JournalPaths), when the
// library is unloaded and no file is open any more.
void FreeJournalPaths();

// Checks a header copy against the rules of the format and the file's size;
// false with the reason.
bool ValidateHeader(const idx::IdxHeader& header, int32_t file_size, AnsiString* why);
