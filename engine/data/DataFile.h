// DataFile: the engine's object for one opened record file.
//
// A record file is a data file (the records, default extension ".DAT") and an
// index file beside it (extension ".IDX": the header with record length,
// keys and file number, and one B-tree per key; engine/index/IdxFormat.h).
// A DataFile IS the index file object (it derives from IdxFile: the index's
// transactions, header values and B-tree operations are its own) and adds
// the data file's opening, the task's record lock file, the data page cache
// and the exclusive hold of a caller.
//
// DATA FILE FORMAT (no header; a record's identity is the int32 byte position
// of its slot, which the index entries of every key hold)
//
//   Kinds I and J (fixed length): every slot is exactly RecLaenge bytes, the
//   record itself. A deleted record's slot is overwritten with RecLaenge zero
//   bytes and its position goes on the index's list of deleted positions;
//   the next write takes the position deleted last (last in, first out),
//   otherwise it appends at the end of the file.
//
//   Kinds V and W (variable length): a slot is
//       offset  size  field
//            0     2  uint16 LE used length of the record, prefix included
//                     (4..RecLaenge)
//            2     2  uint16 LE capacity: the size of the slot; the used
//                     length when the record was written, kept when it is
//                     rewritten in place
//            4   n-4  the record's data (n = used length)
//   A record that grows beyond its capacity moves to the end of the file; its
//   old slot, like a deleted one, becomes zeros except for the capacity word
//   (capacity bytes long). Slots are never reused: new records are appended.
//
//   Key k is the run of the record's bytes at the key's offset with its
//   length (for V and W the prefix counts in the offset, and every key must
//   lie within the used length: a record that does not hold its keys is
//   refused with work error 38). Key 1 is unique.
//   In kinds J and W a secondary key (2 and up) of text kind (A or G) whose
//   bytes are all blanks has no index entry.
//
//   Positions are int32: a write that would place a record beyond 2^31 - 1
//   fails (work error 19) instead of wrapping.
//
// VIRTUAL OPERATIONS ("slots"), in the fixed order that LinkDtaFile (a shared
// DataFile with a local DataFile laid over it) overrides them:
//
//    0 Done                   16 StartGleich
//    1 LastReadWasCD          17 StartGroeGleich
//    2 IsLokalOpen            18 ReadNext
//    3 WriteNewFileNo         19 ReadPrev
//    4 GetFileVers            20 ReadNextInTransaction
//    5 SetFileVers            21 ReadPrevInTransaction
//    6 NewFilter              22 DoReadNext
//    7 SetOldFilter           23 DoReadPrev
//    8 ClearFilters           24 GetRecLength
//    9 SetFilter              25 GetRecCount
//   10 Close                  26 ExtTableInitFunc
//   11 Read                   27 GetRecCountInRange
//   12 Write                  28 ReadNextAbsolute
//   13 ReWrite                29 ChangeKey
//   14 Delete                 30 OpenLinkFile
//   15 StartGroesser
//
// The filter chain and the walks over key ranges (slots 6 to 9 and 26 to 28,
// and the filter test of the read loops) live in DataFileFilter.cpp.
//
// TASKS. A DataFile belongs to one task: it is made with the task's index
// page cache (cIdxCache, whose Task() is the task) and the task's record lock
// file (LockFile, engine/data/LockFile.h), both owned by the task
// (engine/tasks/cTaskList.h). The operations take no task argument: every
// work error goes to the file's task. Close the file (or destroy it) before
// the task's cache goes.
//
// FAILURES are the task's work errors (engine/io/FileErrors.h): an operation
// answers false (or its failure value) and leaves the error for the caller
// to take and map. Every operation checks first that the file is open (else
// work error 10) and runs in a transaction of its own (reads in a read
// transaction, changes in a write transaction). An exception inside an
// operation aborts its transaction and is reported (place "DataFile." + the
// operation); the operation then fails with what the transaction left
// (work error 40 when nothing else).
//
// Work errors of the record operations: 5, 6, 8, 10, 16 from the file layer,
// 19 a short seek, read or write of the data file, 20 duplicate main key, 21
// record not found, 23 no further record, 24 invalid definition file, 38 and
// 39 a variable-length record shorter than 4 or longer than RecLaenge, 12 a
// variable-length rewrite with RecLaenge 65535 or more, 33 the record lock
// file unusable, 26 the record locked by another, 37 OpenLinkFile on a plain
// data file. A change that fails leaves the index and the data file as they
// were (what it changed is undone).
//
// Opening the same record file more than once in a task is allowed: each
// DataFile is its own opening with its own cursor; they share the platform
// handles and the key identity (so each sees the other's records at once).
// Used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/text/text.h"
#include "engine/data/DefFile.h"
#include "engine/filters/cFilterChain.h"
#include "engine/filters/cSavedFilters.h"
#include "engine/index/IdxFile.h"
#include "engine/cache/cDtaFileCache.h"
#include "engine/io/MulDosFile.h"
#include "engine/locking/cTransActionData.h"

class LockFile;

// Function numbers passed with the work errors of the data file.
enum DataFileFunction : int32_t {
  kFnDtaLockSatz = 56,
  kFnDtaUnLockSatz = 57,
  kFnDtaOpenLinkFile = 58,
  kFnDtaCreate = 59,
  kFnDtaClose = 60,
  kFnDtaSeek = 61,
  kFnDtaReadBytes = 62,
  kFnDtaWriteBytes = 63,
  kFnDtaRead = 64,
  kFnDtaWrite = 65,
  kFnDtaChangeKey = 66,
  kFnDtaSetFileVers = 67,
  kFnDtaWriteNewFileNo = 68,
  kFnDtaReWrite = 69,
  kFnDtaOpen = 71,
  kFnDtaDelete = 72,
  kFnDtaLockRecord = 73,
  kFnDtaStart = 74,
  kFnDtaNext = 75,
  kFnDtaPrev = 76,
  kFnDtaCount = 77,
  kFnDtaRange = 78,
  kFnDtaAbsolute = 79,
};

// File numbers of the record lock file's entries that are not record files.
constexpr int32_t kUserKeyFileNo = 23117;

class DataFile : public IdxFile {
  // The linked file works on its local part's filters and read loops.
  friend class LinkDtaFile;

 public:
  // cache: the task's index page cache; lock_file: the task's record lock
  // file (not owned; may be null, then record locks give work error 33).
  DataFile(cIdxCache* cache, LockFile* lock_file);
  // Runs Done.
  ~DataFile() override;

  // ---- names ----
  // The data file name of a caller's name: an extension "IDX" (any case)
  // becomes "DAT", and the whole name is upper-cased (Windows-1252).
  static AnsiString DataFileName(AnsiStringView name);
  // The index file of a data file: its extension changed to "IDX".
  static AnsiString IndexFileName(AnsiStringView data_name);
  // The definition file and the index file that creation uses: the data
  // file's name with the extension "def" and "idx" (lower case; the platform
  // finds them again under any case).
  static AnsiString DefFileName(AnsiStringView data_name);
  static AnsiString NewIndexFileName(AnsiStringView data_name);

  // ---- creating and opening ----
  // Reads the definition file beside the data file and creates the record
  // file from it: an existing record file is emptied and its index rebuilt
  // with the definition's keys; otherwise an empty data file and a new index
  // are written. The object is closed afterwards. Work error 24 (59) for an
  // invalid definition, 2 when this task has the data file open, or the
  // error of the file that could not be read or written. Call on a closed
  // object.
  bool CreateFromDef(const AnsiString& name);
  // Empties the open record file and rebuilds its index with the values.
  bool ReCreateFile(const DefFileValues& values);
  // The same with the open file's own header values (IdxReCreate).
  bool ReCreate();
  // Opens the record file (name as for DataFileName): work error 5 when the
  // data file is missing, the index file's error when that cannot be opened.
  bool Open(const AnsiString& name);
  // Whether the data file is open.
  bool DataOpen() const { return MulIsOpen(FData); }
  // The upper-cased data file name given at open.
  const AnsiString& DataName() const { return FDataName; }

  // ---- the virtual operations (slots 0..30) ----
  // 0: closes the file when open and frees what it holds. Runs once more
  // harmlessly. A derived class calls its own Done in its destructor.
  virtual void Done();
  // 1: whether the last record read came from a shared part (false here).
  virtual bool LastReadWasCD();
  // 2: whether the local part is open (true here).
  virtual bool IsLokalOpen();
  // 3: writes the file number into the header (write transaction).
  virtual bool WriteNewFileNo(int32_t number);
  // 4: the header's file version (read transaction); 0 on failure.
  virtual int32_t GetFileVers();
  // 5: writes the file version: -1 when written, 0 when not.
  virtual int32_t SetFileVers(int32_t version);
  // 6..9: the filter chain (DataFileFilter.cpp). NewFilter detaches the
  // chain and answers its handle (a number of this file, > 0); SetOldFilter
  // puts the chain of a handle back (the current one is freed); an unknown
  // handle changes nothing and is reported "OldFilter ! Found".
  virtual int32_t NewFilter();
  virtual void SetOldFilter(int32_t handle);
  virtual void ClearFilters();
  // offset is 1-based; start and end are `length` bytes each. False (the
  // range is not added) unless 1 <= length <= 255 and the range lies inside
  // the record length.
  virtual bool SetFilter(int32_t filter_no, AnsiStringView start, char kind, int32_t length, int32_t offset,
                         AnsiStringView end);
  // 10: clears the filters, ends an exclusive hold, closes index and data
  // file. Work error 10 (60) when not open.
  virtual void Close();
  // 11: reads the record whose key 1 equals the buffer's key 1 into the
  // buffer; its position into *position (may be null).
  virtual bool Read(void* buffer, int32_t* position);
  // 12: writes the buffer as a new record.
  virtual bool Write(void* buffer, int32_t* position);
  // 13: replaces the record with the buffer's key 1; a missing record is
  // written as new when insert_when_missing, else work error 21.
  virtual bool ReWrite(void* buffer, bool insert_when_missing, int32_t* position);
  // Test seam (process-wide; nullptr: none): called with the name of a
  // point inside a change where a test program may end, as a writer killed
  // at that moment would (the points: engine/base/KillPoints.h).
  static void SetKillPointHookForTests(void (*hook)(const char* point));
  // 14: deletes the record with the buffer's key 1; the buffer receives the
  // stored record, then zeros (V and W: zeros with the capacity word).
  virtual bool Delete(void* buffer);
  // 15..17: position key `key` at the buffer's key bytes: first entry
  // greater, equal (work error 21 when none), greater or equal.
  virtual bool StartGroesser(const void* buffer, int key);
  virtual bool StartGleich(const void* buffer, int key);
  virtual bool StartGroeGleich(const void* buffer, int key);
  // 18, 19: the next or previous record of the started key that passes the
  // filter; work error 23 at the end. ascending_within_key: records of one
  // key value are read in position order backwards too.
  virtual bool ReadNext(void* buffer, int32_t* position);
  virtual bool ReadPrev(void* buffer, bool ascending_within_key, int32_t* position);
  // 20, 21: the transaction around 22, 23.
  virtual bool ReadNextInTransaction(void* buffer, int32_t* position);
  virtual bool ReadPrevInTransaction(void* buffer, bool ascending_within_key, int32_t* position);
  // 22, 23: the read loops, inside a transaction t.
  virtual bool DoReadNext(void* buffer, int32_t* position, cTransActionData& t);
  virtual bool DoReadPrev(void* buffer, bool ascending_within_key, int32_t* position, cTransActionData& t);
  // 24: the header's record length.
  virtual int32_t GetRecLength();
  // 25: the number of entries of key 1 (filters do not apply); -100 when
  // the start failed.
  virtual int32_t GetRecCount();
  // 26..28: walks over a key range (DataFileFilter.cpp). The end key is
  // compared in the key's normalised form (a 0xFF tail is the open end).
  // ExtTableInitFunc answers -100 for a capacity below 1.
  virtual int32_t ExtTableInitFunc(int key, void* buffer, const void* current_key, const void* end_key,
                                   int32_t capacity, int32_t* current_ordinal, int32_t* top_ordinal);
  virtual int32_t GetRecCountInRange(int key, const void* start_buffer, const void* end_key, int32_t position,
                                     int32_t* ordinal);
  virtual bool ReadNextAbsolute(int key, int32_t n, void* buffer, int32_t* position);
  // 29: changes the bytes of key `key` of the record with the buffer's key 1
  // to new_key (the key's length); every key overlapping those bytes is
  // re-keyed. A main key that would repeat gives work error 20 and changes
  // nothing. The buffer receives the stored record with the change.
  virtual bool ChangeKey(int key, const void* new_key, void* buffer);
  // 30: links a local part: work error 37 (58) for a plain data file.
  virtual bool OpenLinkFile(const AnsiString& local_name);

  // ---- records, without a slot ----
  // Finds the position of the record with the buffer's key 1 only.
  bool ExtRead(void* buffer, int32_t* position);
  // Reads the record at a position (inside a transaction; nothing when a
  // work error is set).
  bool ReadAtPosition(int32_t position, void* buffer);

  // ---- record locks (the task's record lock file) ----
  // Locks or unlocks the record of the buffer's key 1 under this file's
  // number: work error 26 when another holds it, 21 when unlocking one not
  // locked, 33 when the lock file is not usable.
  bool LockRecord(const void* buffer);
  bool UnlockRecord(const void* buffer);

  // ---- exclusive hold (IdxDangerLockFileExclusiv) ----
  // Takes the file for several operations (write or read); the data page
  // cache is on meanwhile. An operation that starts more than 200 ms after
  // the hold was taken releases it and takes it again, so that other
  // processes get a turn. False when one is held already or the lock was not
  // had.
  bool LockFileExclusivExt(bool write, bool external);
  void UnLockFileExclusivExt();
  bool HoldsExclusive() const { return FExternal != nullptr; }

  // ---- data page cache and boost reading ----
  // On: reads of the data file go through a page cache (only when the record
  // length is below 16384 for V and W, 4096 for I and J) and the index file
  // reads without locks (boost mode); off: both end.
  void SetDataCache(bool on);
  bool HasDataCache() const { return FDataCache != nullptr; }

  // ---- header values ----
  // The file number of the file's key identity (in memory).
  int32_t GetFileNo() const { return FileNo(); }
  // The caller's 616-byte GetIdxDataRec; nothing when the file is not open.
  void GetHeaderRecord(void* record) const;
  // The data file's size (-1 when not open).
  int32_t GetDataFileSize();
  // The first call asks GetFileVers; later calls answer that value.
  int32_t LastReadFileVersion();
  // When other is another file with the same file number, shows both names
  // and asks "Weiter ?" (Yes/No); answers whether to go on.
  bool SameFileNo(DataFile* other);

  // ---- transactions ----
  // Begins a transaction of t's kind (a write parks the data page cache;
  // t.FBoost switches the identity's bulk reading on). False (with the work
  // error) when it could not begin; then EndTransaction must not be called.
  bool StartTransaction(cTransActionData& t);
  // Ends it; the operation's own error stays what the caller sees.
  void EndTransaction(bool changed, cTransActionData& t);
  // Runs work in a transaction of its own; an exception aborts the
  // transaction and is reported with the place. False when the transaction
  // could not begin.
  bool RunTransaction(bool write, const char* place, const std::function<void(cTransActionData&, bool& changed)>& work,
                      bool boost = false);

  // ---- hooks of the index file ----
  void DropDataCache() override;
  DosFileVar* DataFileForChanges() override { return DataOpen() ? &FData : nullptr; }
  bool EmptyDataFile() override;

  // Reports an exception of an operation ("IdxFile.ShowException").
  void ShowException(const AnsiString& place, const std::exception* exception);

 protected:
  // Work error 10 with the function when the data file is not open.
  bool CheckOpen(int32_t function);
  // The data file's size asked in a read transaction (at open, when the size
  // asked without it did not fit the record length); false with the work
  // error when the transaction could not be had.
  bool DataSizeUnderLock(int32_t* size);
  bool IsVariable() const;
  bool SkipsBlankKeys() const;
  // Whether key k (2 and up) of the record is a blank text key that has no
  // entry in this file.
  bool IsUnindexedBlankKey(int k, const uint8_t* record) const;
  // The bytes of key k of a record.
  AnsiString KeyBytes(int k, const void* record) const;

  // ---- record internals (DataFileRecords.cpp; inside a write transaction) ----
  bool DoWrite(uint8_t* buffer, int32_t* position, bool* changed);
  // ReWrite's work: the record with the buffer's key 1 replaced (in its slot,
  // only the keys that differ changed), or, when there is none and
  // insert_when_missing, written as new (DoWrite).
  bool DoReWrite(uint8_t* buffer, bool insert_when_missing, int32_t* position, bool* changed);
  // A variable-length record (`length` used bytes) that grew beyond its slot
  // at `pos`: written at the data file's end and keyed there; only then is
  // the old slot given up (zeros but its capacity word). `old` holds the
  // stored record (`got` bytes read), `capacity` its slot's.
  bool MoveGrownRecord(uint8_t* buffer, int32_t length, int32_t pos, const AnsiString& old, int32_t got,
                       uint16_t capacity, int32_t* position, bool* changed);
  // The index entries of a record's keys; undo lists of what was done.
  struct KeyChange {
    int k;
    AnsiString value;
    int32_t position;
    bool inserted;  // true: inserted (undo deletes); false: deleted (undo inserts)
  };
  bool InsertKeys(const uint8_t* record, int32_t position, int first, int last, std::vector<KeyChange>* done);
  bool DeleteKeys(const uint8_t* record, int32_t position, int first, int last, std::vector<KeyChange>* done);
  void UndoKeyChanges(std::vector<KeyChange>& done);
  // Data bytes at a position; fewer than n give work error 19.
  int32_t ReadData(int32_t position, void* buffer, int32_t n);
  // Calls the test seam's hook at that point (SetKillPointHookForTests).
  static void KillPointForTests(const char* point);
  // Overwrites n bytes at a position; `old` holds the first `known` of the
  // bytes there now (the rest is read), which the change's journal keeps
  // first (cIdxIdKey::CoverDataBytes). Bytes beyond the file's end make it
  // longer. `known` below 0: the caller had them kept (AppendData). Work
  // error 19 (or the journal's) when it fails.
  bool WriteData(int32_t position, const void* buffer, int32_t n, const void* old, int32_t known);
  // Writes n bytes at the data file's end (`position` is its size).
  bool AppendData(int32_t position, const void* buffer, int32_t n);
  // The data file's size (-1 at 2 GiB or more, or on a failure). Under the
  // transaction lock the size this task learned before is kept: every
  // change of the data file is made under that lock, this task's own keep
  // it up to date, and a transaction that finds another writer's change
  // announced forgets it (IdxFile::ReloadIfChanged). Otherwise asked anew.
  int32_t DataSize();
  // The used length (V and W) checked with the consistency reports 100, 101.
  void CheckUsedLength(uint16_t used);
  // Whether a variable-length record of this used length holds every key
  // (the bytes beyond it are not stored, so a key there could never be
  // found again).
  bool HoldsKeys(int32_t used) const;
  // The consistency report 110 when the position lies beyond the file's end.
  void CheckPosition(int32_t position);
  // The damaged-file report naming the data file, and work error 28.
  void ReportDataDamage(const AnsiString& what);
  // A position from the list of freed positions: on a record boundary (the
  // index layer asks this of every position of a list page).
  bool PlausibleRecordPosition(int32_t position) const override;
  // Whether the slot at a freed position of a file `size` bytes long may
  // take a new record: inside the file, and free (zeros, and no record's
  // main key leads there). False with the damaged-file report otherwise.
  bool FreedSlotUsable(int32_t position, int32_t size);
  // The length a record occupies when written: RecLaenge or its used length.
  int32_t WriteLength(const uint8_t* buffer) const;
  // Puts the bytes back at a position after a failed write (or cuts the
  // file back to `old_size` when the record was appended there).
  void RestoreData(int32_t position, const AnsiString& old_bytes, int32_t old_size);

  // ---- reads (DataFileReads.cpp) ----
  bool StartKey(const void* buffer, int key, int mode);

  // ---- filter test (DataFileFilter.cpp) ----
  // Clears the prepared bounds (every start does).
  void ResetFilterBounds();
  // Whether the record passes the filter chain; *stop when a range on the
  // started key has been passed (the read ends).
  bool RecordPassesFilters(const void* record, bool forward, bool* stop);
  // The key the cursor follows (length 0 when none is started).
  cStartedKey StartedKey() const;
  // Whether a range at the 1-based offset with the length lies inside the
  // record (and the length is 1..255).
  bool FilterFits(int32_t offset, int32_t length) const;

  // ---- range walks (DataFileFilter.cpp; inside a transaction) ----
  // Starts key at the start value (greater or equal; the filter bounds are
  // reset) and hands visit the position of each index entry, without
  // reading records or testing the filter, up to the first entry whose key
  // lies above the bound (in order form) or a failed step; visit answers
  // false to stop early. False when the key could not be started.
  bool WalkRange(int key, AnsiStringView start, const AnsiString& bound,
                 const std::function<bool(int32_t position)>& visit);

  // Switches only the data page cache (the exclusive hold).
  void SwitchDataCache(bool on);

  LockFile* FLockFile;
  DosFileVar FData;
  AnsiString FDataName;
  int32_t FLastReadFileVersion = -1;
  // The data handle skips the probe for region locks while this opening lives.
  bool FDataUnchecked = false;
  std::unique_ptr<cTransActionData> FExternal;
  std::unique_ptr<cDtaFileCache> FDataCache;
  // The filter chain and the chains detached from it (freed with the file).
  cFilterChain FFilters;
  cSavedFilters<cFilterChain> FSavedFilters;
};
