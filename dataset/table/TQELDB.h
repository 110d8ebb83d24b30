// TQELDB: the record access object behind every dataset. It owns the engine
// file of one data file (and a second handle of the same file, opened on
// first need for counts, positions and numbering), the current record, the
// key table of the file's header record, the engine-side range, two filter
// slots and the record lock; it turns the dataset's requests for the current,
// next and prior record and its writes, rewrites and deletes into engine
// calls (through the module's entry table, dataset/engine/VornixEntries.h).
// It also finds the file's header file and builds the record layout and the
// record compression.
//
// READ MODES (LastReadMode) and what leads to them:
//   TRMNone     after open, close, a failed search or key read
//   TRMNext     after SetOnStart, a forward read, a key search
//   TRMPrev     after SetOnEnd, a backward read
//   TRMRead     after a write, rewrite, bookmark read, absolute read, key read
//   TRMDeleted  after a delete, a refresh, or a bookmark read that failed
// The next forward read continues directly after TRMNext (backward after
// TRMPrev); after TRMRead the engine cursor is first put back on the current
// record (start on the current key, read until key 1 equals); after
// TRMDeleted it continues from the anchor (below).
//
// THE ANCHOR. A delete keeps the deleted record as the anchor: its bytes stay
// in the current record and its engine position is kept. The next read
// either way starts on the anchor's key and passes over the records of that
// key that lie before the anchor's engine position (forwards) or after it
// (backwards), and the anchor itself: on a key with duplicates (ordered by
// engine position) no record is read twice or skipped. A refresh anchors on
// the current record without passing over it (it is still there); a failed
// bookmark read anchors on the bookmark's key and position.
//
// THE PREVIOUS-RECORD RULE. After every read: with a current record a copy of
// it is kept; a read that failed makes that copy current again, so the last
// valid record stays current (GetCurrentRecord answers it after EOF).
//
// RECORD NUMBERS. FAktRecPos is the current record's number in the key order
// (from 1; -1 unknown), FAktRecCount the number of records (in the range);
// both become unknown at every change of positions (write, rewrite, delete,
// refresh, range), and the time stamp goes up by one then. A number carried
// in a record buffer is valid while its time stamp equals TimeStamp(). (The
// stamp is a counter, not a clock: two changes in one tick of a clock would
// leave a stale number valid.)
//
// RECORD INFO (13 bytes in a dataset's record buffer, SetRecordInfo):
//   0  uint8  bookmark flag
//   1  int32  engine position of the record
//   5  int32  record number in the key order, -1 unknown
//   9  uint32 time stamp of that number
// BOOKMARK (SetBookmarkData, GetLenBookmark bytes): the bytes of key 1, then
// the bytes of the current key, then, as its last 13 bytes, a copy of the
// record info. GetLenBookmark = length of key 1 + the longest key length
// among keys 2 .. number of keys + 13.
//
// -24 RETRIES. Writes, rewrites, deletes and new file numbers that answer -24
// (the local part of a linked file is not open) are repeated once after the
// open callback reopened the local part (operation omReopen; only when the
// table's medium is not the disk and a callback is set).
//
// ERRORS. Engine results are returned; the dataset raises them. Raised here
// (TQELDataSetException): -1 "File not open" (an operation on a closed
// object, and Open on an open one), -1 "HlpFile not open", -1026
// "OpenFunction not set !" (as a result of Open), -1032, -1031 (field
// definitions), -1024 (rewrite with a changed main key), -1025 (new file
// number). A failed lock is a result (-1020, -1021), not an exception.
//
// Single caller thread. The engine's command queue is switched on only
// around key starts (IdxSetUseCommandQueue -1 before, 0 after).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/text/text.h"
#include "dataset/compress/cQELDBCompressor.h"
#include "dataset/errors/DataSetErrorCodes.h"
#include "dataset/fields/TQELFlds.h"
#include "dataset/filter/TQELUrFilter.h"
#include "dataset/framework/DataSetTypes.h"
#include "dataset/framework/FilterOptions.h"
#include "dataset/table/QELDBSettings.h"
#include "include/vornix32.h"

class TQELDataSet;
class TQELFld;
class cDBHdr;

enum TReadMode : int32_t { TRMNone, TRMNext, TRMPrev, TRMRead, TRMDeleted };

// Key kinds of the header record (GetKeyRec.art).
enum VornixsKeyArten : uint8_t { kaNumerisch = 0, kaAlpha = 1, kaAlphaGross = 2 };

// The description of one key: its length and the layout fields whose bytes
// overlap it, in layout order (numbers from 1; a key over more than 16
// fields keeps all of them).
struct QELIDXDesc {
  int32_t iKeyNo = 0;
  int32_t iKeyLen = 0;
  int32_t iFldsInKey = 0;
  std::vector<int32_t> aiKeyFld;
  std::vector<TQELFld*> aiKeyFlds;
};

// The kinds of a key search (TQELDB::SetToKey).
enum QELSearchCond : int32_t { QELSEARCHEQ = 0, QELSEARCHGT = 1, QELSEARCHGEQ = 2, QELSEARCHLE = 3 };

// Offsets within the 13-byte record info.
constexpr int32_t kRecInfoSize = 13;
constexpr int32_t kRecInfoFlag = 0;
constexpr int32_t kRecInfoSeekPos = 1;
constexpr int32_t kRecInfoRecNo = 5;
constexpr int32_t kRecInfoStamp = 9;

class TQELDB {
 public:
  // Takes a share of the module's record lock list (cQELLockList).
  explicit TQELDB(TQELDataSet* DataSet);
  // Closes, and gives the share of the lock list back.
  ~TQELDB();
  TQELDB(const TQELDB&) = delete;
  TQELDB& operator=(const TQELDB&) = delete;

  // ---- Open and close ----

  // Opens the file with the engine task: 0, or the negative result of the
  // open (-1026 without callback for a medium that needs one, -1029 for a
  // missing medium, -3 ...; -1 when the header record cannot be read).
  int32_t Open(int32_t hVornixs, const String& DBName);
  // Closes both handles (through the callback for a medium that needs one)
  // and resets everything; the result of closing the main handle.
  int32_t Close();
  bool IsOpen() const { return hFile >= 0; }
  int32_t FileHandle() const { return hFile; }
  int32_t hVornixs() const { return FhVornixs; }
  const String& DBName() const { return FDBName; }
  // Engine IdxReCreate of the file.
  int32_t ReCreate();
  // Reopens the local part through the callback: true when done.
  bool DoLocalCreate();
  // Engine IdxGetIsLokalOpen.
  int32_t GetIsLokalFileOpen();
  // New time stamp, counters unknown, TRMDeleted anchored on the current
  // record (kept), no current or previous record.
  void Refresh();
  // New time stamp, counters unknown; the next read starts again from the
  // current record (the current key changed).
  void ResetPositions();

  // ---- Reading ----

  // The current record (GetMode gmCurrent), the next or the prior one on key
  // AktKey into Buffer (record length bytes); 0 or the engine's result (-1
  // when there is none to read from). Records that do not pass the record
  // filter are passed over.
  int32_t GetRecord(uint8_t* Buffer, TGetMode GetMode, int32_t AktKey);
  // SetOnStart/SetOnEnd first when Restart, then the next (GoForward) or
  // prior record into the current record: found when 0.
  bool FindRecord(bool Restart, bool GoForward, int32_t AktKey);
  // Copies the current record into Buffer: whether there is one.
  bool GetCurrentRecord(uint8_t* Buffer);
  // Takes another object's current record (TRMRead); -1 when it has none.
  int32_t SetToCursor(TQELDB& SrcDB);
  // Before the first record / after the last one of key Key (inside the
  // range): no current record.
  void SetOnStart(int32_t Key);
  void SetOnEnd(int32_t Key);
  // Makes the bookmark's record current: nothing (0) when the current record
  // has its key 1 already; else a read by key 1 (IdxReadExt). A failure
  // leaves no current record (TRMDeleted, anchored on the bookmark's
  // AktKey bytes and position when AktKey is given); success is TRMRead with
  // the bookmark's record number when its stamp is current.
  int32_t GotoBookmark(const uint8_t* Bookmark, int32_t BookmarkSize, int32_t AktKey = 0);
  // Reads the current record again by key 1 (IdxReadExt) and makes the read
  // record current: 0 or the engine's result (-5 when it was deleted or its
  // key 1 changed). The read mode and record number stay.
  int32_t ReReadCurrent();

  // ---- Key searches (TQELDBKeys.cpp) ----

  // Copies the key bytes of key AktKey into the current record at the key's
  // position: from KeyBuffer (key bytes) when UseKey, else from RecBuffer at
  // the key's position. A missing buffer raises -1006 / -1007
  // "TQELDB.InitAktRecordForStart".
  void InitAktRecordForStart(bool UseKey, int32_t AktKey, const uint8_t* RecBuffer, const uint8_t* KeyBuffer);
  // Searches key AktKey from pRec (key bytes when UseKey, else a record):
  // 0 with the found record current, or a negative result (-6 for a failed
  // equal or below search, -1 for an exact equal search whose record the
  // record filter rejects). An equal search given a field count or a length
  // compares only those leading bytes (the layout lengths of the first
  // FieldCount key fields plus Len, cut at the key length) and passes over
  // equal records the filter rejects. A greater search that finds nothing
  // falls back to the last record that passes the filter (result 0, TRMPrev).
  // The "below" test of QELSEARCHLE compares in the engine's key order
  // (kind N reversed, kind G upper-cased).
  int32_t SetToKey(QELSearchCond SearchCond, bool UseKey, const uint8_t* pRec, int32_t Len, int32_t FieldCount,
                   int32_t AktKey);
  // Reads the record of a key: SetToKey (QELSEARCHLE when Below, else
  // QELSEARCHEQ) when a range is set, the key is not key 1, a field count
  // without prefetch, a length, or Below is given; else a direct read by key
  // 1 (a record the filter rejects is not found; values for every field of
  // key 1 count as the whole key). Found: true, the record
  // current and copied to Buffer when given.
  bool GetRecordForKey(bool UseKey, int32_t AktKey, bool Prefetch, bool Below, uint8_t* Buffer, const uint8_t* pRec,
                       int32_t Len, int32_t FieldCount);
  // The key's bytes (key length) of RecBuffer, or of the current record
  // when RecBuffer is null, into Dest.
  void ExtractKey(int32_t AktKey, const uint8_t* RecBuffer, uint8_t* Dest) const;
  // The key's field names joined by ";".
  String GetIndexFldNames(int32_t AktKey);
  // The first key (from 1) whose leading field names are exactly the names
  // of KeyFields (";"-separated, case-sensitive, whole names); 0 when none.
  int32_t GetIndexForFields(const String& KeyFields);
  // Compares Len key bytes of key KeyNo in the engine's order: negative,
  // 0 or positive (kind N over the whole key length reversed, kind G
  // upper-cased, kind A as stored).
  int32_t CompareKeys(int32_t KeyNo, const uint8_t* A, const uint8_t* B, int32_t Len) const;

  // ---- The second handle (bulk deletes) ----

  // Deletes the record of Record's key 1 (the current record when null)
  // through the second handle (opened on first need): the engine's result;
  // -1 without a record.
  int32_t HlpDelete(const uint8_t* Record);
  int32_t setHlpUseCommandQueue(bool flag);
  void setHlpCheckCmdQueueErr(bool flag);
  int32_t flushHlpCommandQueue();
  // Deletes the record whose key 1 is in the current record (retrying), and
  // leaves no current record (TRMNone): the engine's result.
  int32_t DeleteByMainKey();

  // ---- Writing ----

  // Writes Buffer as a new record (IdxWriteExt, or IdxReWriteWrite when
  // withRewrite), numbering auto-increment fields first when
  // UseAutoIncFields is set (under the engine's exclusive write hold; a -9
  // numbers again, at most kAutoIncAttempts times) and compressing when the
  // file is packed. On 0 Buffer is the current record (TRMRead).
  int32_t Write(uint8_t* Buffer, bool withRewrite);
  // Why the last write the engine answered with -9 (idxResWriteFailed) was
  // refused: empty when its main key is in the file (the usual -9, a key
  // that exists); the engine's report "File ist zerstört! Bitte
  // reorganisieren!" when the record file's index is marked damaged (the
  // engine refuses every change then); else "Schreiben fehlgeschlagen".
  // The same for a rewrite in place that the engine refused although its
  // record is there (below).
  const String& WriteRefusal() const { return FWriteRefusal; }
  // Rewrites Buffer, whose bookmark (at BookmarkOfs) holds the key 1 it was
  // read with. Unchanged key 1: rewrite (current when it passes the record
  // filter). Changed key 1: the new record is written, then the old one
  // deleted (-9 when the new key exists; a failed delete raises -1024
  // "Fehler beim löschen nach KeyChange !"). The lock is released when
  // FreeLock. A rewrite of the current record that keeps key 1, its bytes
  // of key AktKey (when given) and its engine position leaves the engine
  // cursor where it was: a forward or backward walk goes on from it without
  // starting again. The engine answers every failed rewrite -5; one whose
  // record is there (a read-only file, a file marked damaged) was refused as
  // a write is and answers -9 with its WriteRefusal.
  int32_t ReWrite(int32_t BookmarkOfs, uint8_t* Buffer, bool FreeLock, int32_t AktKey = 0);
  // The last ReWrite kept key 1 and made the record current (it passed the
  // record filter).
  bool RewroteInPlace() const { return FRewroteInPlace; }
  // Deletes the current record: -1 without one; the engine's result
  // otherwise. The deleted record becomes the anchor (above).
  int32_t Delete(int32_t AktKey, bool FreeLock);
  // Writes a new file number into the header (retrying); a negative result
  // raises -1025 "Fehler beim Schreiben der neuen FileNo !".
  void WriteNewFileNo(int32_t FileNo);
  // Initial values: the first 4 bytes zeroed for a packed file, then every
  // field of the field group.
  void InitRecord(uint8_t* RecBuffer);
  static constexpr int32_t kAutoIncAttempts = 10;

  // ---- Record locks ----

  // Locks the current record through the lock list (only when both the
  // default database's and this object's ShouldLock are on, else 0): 0, or
  // -1021 when this object holds a lock already, -1020 when refused.
  int32_t LockRecord();
  int32_t LockRecordExt(int32_t& lockCount);
  // Releases the stored lock.
  void UnLockRecord();
  // The stored lock, else (locking on) the engine's IdxUnlockRec of Buf.
  void DoUnLock(const uint8_t* Buf);
  bool HoldsLock() const { return FAktLockNo > 0; }
  // Locks any record buffer through the lock list without storing the
  // number: the lock number, -1 when refused.
  int32_t ExpliciteLockRecord(const uint8_t* RecBuf);
  int32_t ExpliciteLockRecordExt(const uint8_t* RecBuf, int32_t& lockCount);
  void ExpliciteUnLockRecord(int32_t LockNo);
  bool ShouldLock() const { return FShouldLock; }
  void SetShouldLock(bool Value) { FShouldLock = Value; }

  // ---- Exclusive locks and burst mode ----

  bool DangerLockExklusiv(bool ForWrite);
  void DangerUnlockExklusive();
  // True when the engine answered non-zero.
  bool StartBurstMode(bool forWrite, TBurstType burstType);
  void EndBurstMode();
  int32_t getBurstListRecCount();

  // ---- Ranges and the command queue ----

  // Drops the range (IdxClearFilters) and, with DoResetPos and TRMNone,
  // positions at the start.
  int32_t ResetRange(int32_t AktKey, bool DoResetPos);
  // Sets the engine range of key AktKey from extracted key bytes: bounds of
  // key length + 1 bytes, the start filled with 0 and the end with 255
  // bytes, then the given number of key fields (by FieldMap, their layout
  // lengths summed, cut at the key length) copied in. Keys not given as
  // bytes and exclusive bounds show the message boxes "SetRange-1-Error",
  // "-2-", "-3-" (the range is then set as if inclusive). The result of
  // IdxSetFilter (filter 1, compare kind "A").
  int32_t SetRange(bool KeysGiven, int32_t AktKey, bool EndInclusive, const uint8_t* EndKey,
                   int32_t EndFieldCount, bool StartInclusive, const uint8_t* StartKey, int32_t StartFieldCount,
                   const int32_t* FieldMap);
  bool HasRange() const { return RangeLen >= 0; }
  // Builds the bounds as SetRange and starts the engine's boost when the
  // burst type is not btNone (IdxBoostStartIfFlag).
  int32_t StartBoost(bool KeysGiven, int32_t AktKey, bool EndInclusive, const uint8_t* EndKey, int32_t EndFieldCount,
                     bool StartInclusive, const uint8_t* StartKey, int32_t StartFieldCount, const int32_t* FieldMap,
                     TBurstType burstType);
  void EndBoost();
  int32_t setUseCommandQueue(bool flag);
  void setCheckCmdQueueErr(bool flag);
  int32_t flushCommandQueue();

  // ---- Positions ----

  // The last record count (-1 unknown).
  int32_t GetRecordCount() const { return FAktRecCount; }
  // SetPos false: counts the records of key AktKey (in the range) on the
  // second handle into the record count and RecPos = the number of the
  // record at engine position SeekPos; answers -1. SetPos true: reads the
  // SeekPos-th record of the key order (IdxReadNextAbsoluteExt) as the
  // current record (TRMRead, number SeekPos); answers the engine's result.
  // TimeStamp becomes the current stamp.
  int32_t DoPosFunction(bool SetPos, int32_t AktKey, uint32_t& TimeStamp, int32_t& RecPos, int32_t SeekPos);
  uint32_t TimeStamp() const { return FAktTimeStamp; }
  int32_t AktSeekPos() const { return FAktSeekPos; }
  int32_t AktRecPos() const { return FAktRecPos; }
  // Writes the record info of the current record (flag bfCurrent) at
  // RecInfoOfs of Buffer.
  void SetRecordInfo(uint8_t* Buffer, int32_t RecInfoOfs);
  // Writes the bookmark of the record in Buffer at BookMarkPos: key 1 and
  // key AktKey from the record, then the record info at RecInfoOfs.
  void SetBookmarkData(uint8_t* Buffer, int32_t BookMarkPos, int32_t AktKey, int32_t RecInfoOfs,
                       int32_t BookMarkLen);
  int32_t GetLenBookmark() const;
  int32_t GetLenMainKey() const;

  // ---- Header and layout ----

  // Builds the layout from the header file (the header table's file of
  // HdrFile, else of the master abbreviation Kuerzel + ".DAT", else of
  // Name), the compression and the key names: false when fields beyond the
  // record were dropped. -1032 without header, -1031 for a header without
  // data.
  bool DoInitFieldDef(int32_t hVornixs, const String& Name, bool DelFldOverhead, TQELCompress Compress,
                      const String& Kuerzel, const String& HdrFile);
  // The header (see DoInitFieldDef); nullptr when there is none.
  static cDBHdr* getHeaderData(const String& HdrFile, const String& Name, const String& Kuerzel);
  const GetIdxDataRec& GetQELHdrRecord() const { return IdxDta; }
  int32_t GetRecLength() const { return IdxDta.RecLaenge; }
  bool IsValidKey(int32_t AktKey) const { return AktKey >= 1 && AktKey <= IdxDta.MaxKeys; }
  // The key number of a key name (without regard to case), 0 when unknown.
  int32_t GetNoOfKey(const String& KeyName) const;
  int32_t GetKeyCount() const { return static_cast<int32_t>(FKeyNames.size()); }
  String GetKeyName(int32_t Idx) const;
  TQELFld* GetFieldOfIdx(int32_t Idx) const { return FFields->GetFieldOfIdx(Idx); }
  const GetKeyRec& KeyRec(int32_t KeyNo) const { return IdxDta.KeyData[KeyNo - 1]; }
  // The cached description of a key (made on first request).
  const QELIDXDesc& GetIndexDesc(int32_t KeyNo);
  // Compares Len key bytes of key KeyNo: equal (upper-cased for a
  // kaAlphaGross key).
  bool KeyBytesEqual(int32_t KeyNo, const uint8_t* A, const uint8_t* B, int32_t Len) const;
  TQELFlds& Fields() { return *FFields; }
  cQELDBCompressor& Compressor() { return *FCompressor; }

  // ---- Filters ----

  // Puts an expression into the first free slot unless it is in one
  // already (the caller keeps owning it); DeactivateFilter empties the slots
  // holding it.
  void ActivateFilter(TQELUrFilter* Filter, TFilterOptions Options);
  void DeactivateFilter(TQELUrFilter* Filter);
  // Whether Buf passes the expression (the layout's field tests).
  bool DoesExternFilterMatch(TQELUrFilter* Filter, TFilterOptions Options, const uint8_t* Buf);
  // Prepares a filter value (TQELFld::FilterCreating of the field).
  void FilterCreating(const String& FieldName, String& Value, double& Number);
  // The record filter: every occupied slot accepts Buffer, and then the
  // dataset's OnFilterRecord when it is filtered (FFiltering meanwhile).
  bool RecordPassesFilter(uint8_t* Buffer);
  bool IsFiltering() const { return FFiltering; }
  uint8_t* FilterBuffer() const { return FFilterBuffer; }

  // ---- Settings ----

  TQELOpnMedium OpenMedium() const { return FOpenMedium; }
  void SetOpenMedium(TQELOpnMedium Value) { FOpenMedium = Value; }
  bool AutoExpand() const { return FAutoExpand; }
  void SetAutoExpand(bool Value) { FAutoExpand = Value; }
  int32_t FieldGroup() const { return FFieldGroup; }
  void SetFieldGroup(int32_t Value) { FFieldGroup = Value; }
  bool ExpandAttrFlds() const { return FExpandAttrFlds; }
  void SetExpandAttrFlds(bool Value) { FExpandAttrFlds = Value; }
  TReadMode LastReadMode() const { return LastReadMode_; }
  bool HasCurRec() const { return HasCurRec_; }
  const uint8_t* AktRecord() const { return AktRecord_.data(); }
  uint8_t* AktRecordForChange() { return AktRecord_.data(); }

 private:
  void CheckOpen() const;
  int32_t OpenFile(const String& Name, int32_t& Handle);
  void CloseFile(int32_t& Handle);
  void OpenHlpFile();
  // An engine call that may answer -24 (see -24 RETRIES).
  int32_t Retrying(const std::function<int32_t()>& call);
  void NewTimeStamp();
  void InvalidatePositions();
  // Takes a read record (see the header): Buffer was read with result
  // Result; Kind: +1 forward, -1 backward, 0 absolute with number AbsNo.
  void TakeRead(int32_t Result, uint8_t* Buffer, int32_t Position, int Kind, int32_t AbsNo);
  void PreviousRecordRule();
  int32_t ReadForward(uint8_t* Buffer, int32_t AktKey);
  int32_t ReadBackward(uint8_t* Buffer, int32_t AktKey);
  int32_t ReadOn(uint8_t* Buffer, int32_t AktKey, bool Forward);
  int32_t ReadFromAnchor(uint8_t* Buffer, int32_t AktKey, bool Forward);
  bool RepositionOnCurrent(int32_t AktKey, bool Forward);
  void AnchorOn(const std::vector<uint8_t>& Record, int32_t Position, bool Gone);
  bool PassedOverByAnchor(const uint8_t* Record, int32_t Position, int32_t AktKey, bool Forward) const;
  // The key starts: IdxStartGroesser, IdxStartGroeGleich.
  enum class TStart { Greater, GreaterEqual };
  int32_t StartInQueue(TStart Start, uint8_t* Buffer, int32_t Key);
  int32_t WriteRecord(uint8_t* Buffer, bool withRewrite, bool numberAutoInc);
  // Finds why the engine refused the write of Record (WriteRefusal).
  String RefusalOf(const uint8_t* Record);
  // Whether the record with the main key of Record is in the file (read on
  // the second handle).
  bool MainKeyThere(const uint8_t* Record);
  int32_t WriteOnce(uint8_t* Buffer, bool withRewrite, int32_t& Position);
  void NumberAutoIncFields(uint8_t* Buffer);
  // The buffer to hand the engine: Buffer, or its packed form in Packed.
  uint8_t* PackedForWrite(const uint8_t* Buffer, std::vector<uint8_t>& Packed);
  void Expand(uint8_t* Buffer);
  bool MainKeyEqual(const uint8_t* A, const uint8_t* B) const;
  void BuildBounds(int32_t AktKey, const uint8_t* EndKey, int32_t EndFieldCount, const uint8_t* StartKey,
                   int32_t StartFieldCount, const int32_t* FieldMap);
  bool ShouldLockNow() const;

  int32_t hFile = -1;
  int32_t FhVornixs = 0;
  TQELDataSet* FDataSet;
  std::unique_ptr<cQELDBCompressor> FCompressor;
  std::unique_ptr<TQELFlds> FFields;
  TReadMode LastReadMode_ = TRMNone;
  GetIdxDataRec IdxDta{};
  std::vector<uint8_t> AktRecord_;
  bool HasCurRec_ = false;
  std::vector<uint8_t> FPrevAktRecord;
  bool FPrevHasCurRec = false;
  int32_t FPrevSeekPos = -1;
  int32_t FPrevRecPos = -1;
  std::vector<uint8_t> StartBuf;
  std::vector<uint8_t> EndBuf;
  int32_t RangeLen = -1;
  int32_t RangeKey = 0;
  std::vector<String> FKeyNames;  // of the header file, in key order
  std::array<TQELUrFilter*, 2> FFilter{};
  TQELFilterTester FTester;  // the layout's field tests
  std::array<TFilterOptions, 2> FFilterOptions{};
  uint8_t* FFilterBuffer = nullptr;
  bool FFiltering = false;
  int32_t FAktLockNo = 0;
  std::vector<std::unique_ptr<QELIDXDesc>> IdxDescList;
  int32_t FAktSeekPos = -1;
  int32_t FAktRecPos = -1;
  int32_t FAktRecCount = -1;
  uint32_t FAktTimeStamp = 1;
  bool FShouldLock;
  bool FAutoExpand = true;
  String FDBName;
  int32_t FHlpFile = -1;
  String FWriteRefusal;
  TQELOpnMedium FOpenMedium = TAOMDisk;
  int32_t FFieldGroup = 0;
  bool FExpandAttrFlds = true;
  // The anchor of TRMDeleted: its record, its engine position, and whether
  // the anchor record itself is passed over (deleted) or read again (refresh).
  std::vector<uint8_t> FAnchor;
  int32_t FAnchorPos = -1;
  bool FAnchorGone = false;
  bool FRewroteInPlace = false;
};
