// TQELDataSet: one record file of the record engine as a dataset of the
// framework (dataset/framework/TDataSet.h). It turns the file's header file
// into field definitions, keeps the framework's record buffers, bookmarks
// and record numbers, and maps navigation, edit, insert, post and delete
// onto its record access object TQELDB (TQELDB.h). Programs create its keyed
// descendant TQELTable (TQELTable.h); a TQELDataSet cannot be created on its
// own (its constructor takes a key only TQELTable can make, so that is
// checked when the program is compiled).
//
// RECORD BUFFER (one per framework buffer; allocated FRecBufSize + 256
// bytes, zeroed)
//   offset                              length
//   0                                   FRecordSize   the engine record
//   FRecordSize                         CalcFieldsSize the calculated part:
//                                       per calculated or lookup field one
//                                       "has a value" byte and its data, at
//                                       the field's Offset
//   FBlobCacheOfs = record + calc       4 per blob field
//   FRecInfoOfs = blob cache + 4 x blobs 13   record info (TQELDB.h)
//   FBookmarkOfs = record info + 13     BookmarkSize   the bookmark (TQELDB.h)
// FRecBufSize = FBookmarkOfs + BookmarkSize. The bookmark handed out is the
// bookmark part.
//
// FILE NAME. MakeOpenDBName: the table name without its extension (a "."
// in the file-name part), plus the first two characters of the master
// abbreviation, plus ".DAT", made a full name by the current name server
// (dataset/names/cNameServer.h) with the folder kind QELPathTyp. So the table
// STAMM with the abbreviation "ab" opens STAMMAB.DAT. An empty table name
// raises -1013 "Eigenschaft TableName muss gesetzt sein !". A program that
// wants the folders of its ini files installs cNameServer::IniNameServer()
// as the current server before it opens tables.
//
// ERRORS (RaiseDBError): every result of TQELDB other than 0 in InternalOpen,
// InternalEdit, InternalPost, InternalAddRecord and InternalDelete (but -5)
// raises a TQELDataSetException: -1020 as "Der aktuelle Record ist gelockt
// !", -1011 as "Unbekannter Index : " + name, -9 as "Datensatz ist bereits
// vorhanden" (these three without "DBFehler"), every other code as
// "DBFehler : <code> bei <text> [<file name>]". A -9 of a post or an added
// record whose main key is not in the file is no key that exists: it is
// raised as "DBFehler : -9 bei <why> [<file name>]", why being the engine's
// report "File ist zerstört! Bitte reorganisieren!" when the file's index is
// marked damaged, else "Schreiben fehlgeschlagen" (TQELDB::WriteRefusal); so
// is a rewrite of a post that the engine refused while its record is there
// (a read-only file). Layout properties (folder
// kind, table name, abbreviation, compression, header file, field overhead,
// attribute expansion, open medium, read-only) raise -1 "Property kann nicht
// gesetzt werden wenn DB offen ist !" while open.
//
// EDIT. Edit locks the active record (when locking is on) and reads it again
// by key 1 before the edit starts, so a change another process made since
// the record was read is shown and not overwritten; a record deleted or
// given another key 1 meanwhile makes Edit raise (with "InternalEdit") and
// frees the lock. Post rewrites and releases the lock; a failed post keeps
// the edit and its lock; Cancel releases it.
//
// RECORD NUMBERS. RecNo and RecordCount are counted by the engine on the
// current key (within the range) when a buffer's number is unknown or its
// time stamp is no longer TQELDB's; the other buffers then get numbers
// relative to the active one.
//
// Single caller thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/text/text.h"
#include "dataset/compress/cQELDBCompressor.h"
#include "dataset/engine/IOpenDataSet.h"
#include "dataset/fields/cDBCachedFields.h"
#include "dataset/filter/TQELUrFilter.h"
#include "dataset/framework/TDataSet.h"
#include "dataset/names/cNameServer.h"
#include "dataset/table/IQELExternalEditFields.h"
#include "dataset/table/QELDBSettings.h"
#include "dataset/table/TKeyBuffer.h"
#include "dataset/table/TQELDB.h"

class TQELFld;
class cDBHdr;
class TQELTable;
class TQELDBExternalFields;

class TQELDataSet : public TDataSet, public IOpenDataSet {
 public:
  ~TQELDataSet() override;

  // The record access object.
  TQELDB* QELTable() const { return FQELTable.get(); }

  // ---- Open ----

  // Opening counts the speed lock of the open and releases it; a lock count
  // that changed otherwise (or did not change with UseExklSpeedLocks on)
  // shows "Speedlockproblem bei open".
  void SetActive(bool Value) override;

  // ---- Layout properties (refused while open, see the header) ----

  TQELCompress QELCompress() const { return FQELCompress; }
  void SetQELCompress(TQELCompress Value);
  TQELPathes QELPathTyp() const { return FQELPathTyp; }
  void SetQELPathTyp(TQELPathes Value);
  // Stored upper-cased in full.
  const String& TableName() const { return FQELDBName; }
  void SetTableName(const String& Value);
  const String& StammKuerzel() const { return FKuerzel; }
  void SetStammKuerzel(const String& Value);
  const String& HdrFile() const { return FHdrFile; }
  void SetHdrFile(const String& Value);
  bool DelFldOverhead() const { return FDelFldOverhead; }
  void SetDelFldOverhead(bool Value);
  bool ExpandAttrFlds() const { return FQELTable->ExpandAttrFlds(); }
  void SetExpandAttrFlds(bool Value);
  TQELOpnMedium OpenMedium() const { return FQELTable->OpenMedium(); }
  void SetOpenMedium(TQELOpnMedium Value);
  void SetReadOnly(bool Value) override;
  // Fired when field definitions were built with fields beyond the record
  // dropped (DelFldOverhead).
  std::function<void(TQELDataSet&)> OnDelFldOverhead;

  // ---- Keys ----

  // The current key number (1..). Changing it on an open dataset keeps the
  // active record and refetches the buffers in the new key's order.
  int32_t StartKey() const { return FAktKey; }
  void SetStartKey(int32_t Value);
  // The key by name (without regard to case; empty: key 1). While open an
  // unknown name raises -1011; while closed only the name is stored and
  // checked at the open.
  const String& IndexName() const { return FIdxName; }
  void SetIndexName(const String& Value);
  int32_t KeySize() const { return FKeySize; }
  int32_t IndexFieldCount() const { return FIndexFieldCount; }
  // The field number (from 1) of the current key's field Index.
  int32_t IndexFieldNo(int32_t Index) const { return FIndexFieldMap.at(static_cast<size_t>(Index)); }
  TIndexDefs& IndexDefs() { return FIndexDefs; }
  // The header's key names in order.
  void GetIndexNames(std::vector<String>& List);
  bool QELRanges() const { return FRangeQELKompatible; }
  void SetQELRanges(bool Value) { FRangeQELKompatible = Value; }
  // The current key compares upper-cased (kaAlphaGross).
  bool isCurKeyUpperCase() const;

  // ---- Other properties ----

  bool AutoTranslate() const { return FAutoTranslate; }
  void SetAutoTranslate(bool Value) { FAutoTranslate = Value; }
  bool RawData() const { return FRawData; }
  // Answers the previous value.
  bool SetRawData(bool Flag);
  bool ShouldLock() const { return FQELTable->ShouldLock(); }
  void SetShouldLock(bool Value) { FQELTable->SetShouldLock(Value); }
  bool AutoExpand() const { return FQELTable->AutoExpand(); }
  void SetAutoExpand(bool Value) { FQELTable->SetAutoExpand(Value); }
  int32_t FieldGroup() const { return FQELTable->FieldGroup(); }
  // On an open dataset each field becomes visible exactly when its group
  // matches.
  void SetFieldGroup(int32_t Value);
  bool UseExklSpeedLocks() const { return FUseExklSpeedLocks; }
  void SetUseExklSpeedLocks(bool Value) { FUseExklSpeedLocks = Value; }
  // The burst and exclusive locks held (counted).
  int32_t ExklLocks() const { return FExklLocks; }
  // FieldByName / FindField through a name-sorted cache (case-sensitive)
  // while on; switching on while open builds it at once.
  bool QuiqeFindField() const { return FQuiqeFindField; }
  void SetQuiqeFindField(bool Value);
  TField* FindField(StringView Name) override;
  TField* FieldByName(StringView Name) override;
  // The database (alias file) name the dataset opens under ("" default).
  const String& DatabaseName() const { return FDatabase; }
  // The external edit fields (nullptr when the table has none).
  IQELExternalEditFields* ExternalEditFields() const { return FExternalEditFields.get(); }
  void SetExternalEditFields(std::unique_ptr<IQELExternalEditFields> Fields) { FExternalEditFields = std::move(Fields); }

  // ---- Names ----

  // See FILE NAME above; empty without raising when not ExceptIfEmpty.
  virtual String MakeOpenDBName(bool ExceptIfEmpty);
  // The header file of the table: HdrFile, else the catalogue's header of
  // the master abbreviation + ".DAT" or of the table name; ".dbh" appended
  // to a name without ".".
  String GetNameOfHeader();
  String getWorkHeaderFile() { return DoGetWorkHeaderFile(); }
  // Folder kind and table name (open when asked); the tariff forms.
  void AssignValuesForOpen(TQELDataSet& Source, bool DoOpen);
  void InitPathTable(TQELPathes Path, const String& Name, bool DoOpen);
  void InitForTarifTable(const String& Name, bool DoOpen) { InitPathTable(TAPOffTarif, Name, DoOpen); }
  void InitForTarifTableExt(const String& Name, bool DoOpen, const String& tarifJahr);
  void InitForOffTable(const String& Name, bool DoOpen) { InitPathTable(TAPOff, Name, DoOpen); }
  void InitForAdrTable(const String& Name, bool DoOpen) { InitPathTable(TAPAdr, Name, DoOpen); }
  void InitForAdrRootTable(const String& Name, bool DoOpen) { InitPathTable(TAPAdrRoot, Name, DoOpen); }
  void InitForArtStamm(const String& Name, const String& Kuerzel, bool DoOpen);
  void InitForArtStammExt(const String& Name, const String& Kuerzel, const String& tarifJahr, bool DoOpen);

  // ---- Header and compression ----

  const GetIdxDataRec& GetQELHdrRecord() const { return FQELTable->GetQELHdrRecord(); }
  // The engine's record count of the file.
  int32_t CountRecords();
  int32_t getFileHandle() const { return FQELTable->FileHandle(); }
  bool IsCompressed() const { return FQELTable->Compressor().IsCompressed(); }
  // Packs Buf into CompBuf (record length + 10 bytes); CompressedLen the
  // stored length, -1 when nothing was packed.
  void DoCompress(const uint8_t* Buf, uint8_t* CompBuf, int32_t& CompressedLen);
  void DoExpand(uint8_t* Buf);
  // The 16-bit stored length at the start of the active buffer.
  int32_t getCompressRecLen();
  void setCompressRecLen(int32_t Value);
  // The whole header of the table.
  cDBHdr* getDBHdr();
  TQELFld* GetNativeDBField(int32_t Idx) const { return FQELTable->GetFieldOfIdx(Idx); }

  // ---- Locks ----

  // Locks the active record buffer through the lock list (browse, edit,
  // insert and set-key states with a record buffer, else -1022
  // "LockRecord"); LockNo the lock number or 0; true when locked.
  bool LockRecord(int32_t& LockNo);
  bool LockRecordExt(int32_t& LockNo, int32_t& lockCount);
  void UnLockRecord(int32_t LockNo);
  // Releases TQELDB's record lock (same states, else -1022 "DoUnLock").
  void DoUnLock();
  // Burst mode and exclusive locks; refusals raise -1028 with
  // "StartBurstMode failed", "StartBurstModeExt failed", "Exklusivelock
  // failed"; each counts ExklLocks up, the ends count down.
  void StartBurstMode(bool forWrite) override;
  void StartBurstModeExt(bool forWrite, TBurstType burstType);
  void EndBurstMode() override;
  void DangerLockExklusiv(bool ForWrite) override;
  void DangerUnlockExklusiv() override;
  int32_t getBurstListRecCount() { return FQELTable->getBurstListRecCount(); }
  // A speed lock: false when speed locks are not used; else the burst mode
  // starts at the first lock (for writing when ForWrite or editing) and
  // further locks count up. SpeedUnlockExklusiv(true) ends it at the last.
  bool SpeedLockExklusiv(bool ForWrite);
  void SpeedUnlockExklusiv(bool wasLocked);

  // ---- IOpenDataSet ----

  String OpenTableDatabaseName() const override { return FDatabase; }
  void CloseOpenTable() override { Close(); }

  // ---- Filters ----

  // A filter expression of this dataset's fields (nullptr for an empty
  // text); parse errors raise as the parser does.
  std::unique_ptr<TQELUrFilter> CreateFilter(const String& Text, TFilterOptions Options);
  // Whether the record of the current state passes it (false without one).
  bool DoesFilterMatch(TQELUrFilter* Filter, TFilterOptions Options);
  void SetFiltered(bool Value) override;
  void SetFilterText(const String& Value) override;
  void SetFilterOptions(TFilterOptions Value) override;
  bool IsSequenced() override;
  // For TQELDB's record filter: OnFilterRecord on Buffer (dsFilter).
  bool CallFilterRecord(uint8_t* Buffer);

  // ---- Record numbers ----

  int32_t GetRecNo() override;
  void SetRecNo(int32_t Value) override;
  int32_t GetRecordCount() override;

  // ---- Editing ----

  void Post() override;
  void Cancel() override;
  // Posts with the rewrite-write call (a missing record is written).
  void PostReWriteWrite();
  void SetIsModified(bool Flag) { SetModified(Flag); }
  // Writes a new file number into the header.
  void WriteNewFileNo(int32_t FileNo) { FQELTable->WriteNewFileNo(FileNo); }
  void updateCalcFields();
  void refreshIfActive();

  // ---- Values ----

  bool GetFieldData(TField* Field, void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  bool GetCurrentRecord(uint8_t* Buffer) override;
  bool GetIsIndexField(TField* Field) override;
  // A TQELBlobStream on the field (TQELBlobStream.h).
  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;

  // ---- Display labels ----

  // The labels stay as they are; the translation key of the table is "@DB_"
  // + the header's file name without folder and extension. No header name:
  // -1023 "Hdr for Translate not found !".
  void TranslateDisplayLabels(int32_t Sprache);
  void DoAutoTranslateDisplayLabels(int32_t Sprache);
  void DoAutoTranslateWithLastSprache();
  const String& TranslationKey() const { return FTranslationKey; }
  void SetIsFirstOpen() { FirstOpen = true; }

  // ---- Locate and Lookup (TQELDataSetLocate.cpp) ----

  // Searches the first record whose KeyFields (";"-joined) hold KeyValues:
  // by key when the fields begin the current key or another key (whole
  // names), else by a filter expression over the fields (every value quoted
  // with its double quotes doubled, so a value never changes which records
  // match). loPartialKey compares the last value as a prefix of a text
  // field; a wide text field then takes the filter path. Found: the dataset
  // is on it.
  bool Locate(const String& KeyFields, const std::vector<Variant>& KeyValues, uint32_t Options) override;
  // The value of ResultFields of the record Locate would find (calculated
  // fields computed); unassigned when none.
  Variant Lookup(const String& KeyFields, const std::vector<Variant>& KeyValues, const String& ResultFields) override;
  // Fills buffer (length bytes) with InitCh and copies the first FldCount
  // current key fields from Key (their stored values concatenated).
  void MoveKeyToDBBuf(const uint8_t* Key, int32_t FldCount, uint8_t InitCh, uint8_t* buffer, int32_t length);

  // ---- Fields beside the record (TQELDataSetExtern.cpp) ----

  // Adds a field that is not stored in the record (while closed): string
  // (TQELStringField), small integer, integer, word, float, large integer
  // (with displayFormat when given), date, date and time, memo, wide string
  // (TQELWideStringField), wide memo; any other type raises -1027
  // "Falscher externer Feldtyp: " + the type's name. With canModifyField and
  // Calculated a string field becomes editable and an external field of the
  // table's list (TQELDBExternalFields.h; another type raises "Not
  // supported edit-calcfieldtyp"). With a lookup dataset it becomes a lookup
  // field: SourceKeyFields of this dataset, LookUpKey of LookUpDB,
  // ResultField the value.
  TField* AddExternLookupFieldExt(TFieldType FieldType, const String& Name, const String& displayFormat,
                                  const String& ResultField, const String& LookUpKey, TDataSet* LookUpDB,
                                  const String& SourceKeyFields, bool canModifyField, bool Visible, bool Calculated,
                                  int32_t Size, const String& DisplayName);
  TField* AddExternLookupField(TFieldType FieldType, const String& Name, const String& displayFormat,
                               const String& ResultField, const String& LookUpKey, TDataSet* LookUpDB,
                               const String& SourceKeyFields, bool Visible, bool Calculated, int32_t Size,
                               const String& DisplayName);
  TField* AddExternField(TFieldType FieldType, const String& Name, const String& displayFormat, bool Visible,
                         bool Calculated, int32_t Size, const String& DisplayName);
  TField* AddExternFieldExt(TFieldType FieldType, const String& Name, const String& displayFormat,
                            bool canModifyField, bool Visible, bool Calculated, int32_t Size,
                            const String& DisplayName);
  // The table's external fields (made on first need).
  TQELDBExternalFields& ExternalFields();
  // Whether the field's value counts as empty: numbers 0, a date equal to
  // today (an empty stored date reads as today), a date-time 0, any other
  // field an empty text or one of zero characters only.
  bool isFieldEmpty(TField* Field);

  // ---- Ranges (engine ranges of the current key, for keyed tables) ----

  // Drops the range and positions at the start of the key.
  virtual void DoResetRange();
  // Sets the range from extracted start and end key bytes (key length each)
  // with the number of key fields given (0: all); a non-zero result raises.
  virtual void DoSetRange(const uint8_t* StartKey, int32_t StartFieldCount, const uint8_t* EndKey,
                          int32_t EndFieldCount);

  // Raises the result as the table's error (see ERRORS above).
  [[noreturn]] void RaiseDBError(int32_t Code, const String& Text);
  // The same for the result of a write (a post, an added record).
  [[noreturn]] void RaiseWriteError(int32_t Code, const String& Text);

 protected:
  friend class TQELBlobStream;

  // Made only by TQELTable (see the header).
  class TQELTableOnly {
    friend class TQELTable;
    TQELTableOnly() = default;
  };
  explicit TQELDataSet(TQELTableOnly);

  // ---- New virtual operations ----

  // After a change of the start key (the keyed table applies its master
  // link).
  virtual void DoApplyMasterRange() {}
  // The header file for the fields: HdrFile here.
  virtual String DoGetWorkHeaderFile() { return FHdrFile; }
  // Whether speed locks are used: UseExklSpeedLocks here.
  virtual bool DoUseSpeedLocks() { return FUseExklSpeedLocks; }

  // ---- The framework's protocol ----

  uint8_t* AllocRecordBuffer() override;
  void FreeRecordBuffer(uint8_t*& Buffer) override;
  TGetResult GetRecord(uint8_t* Buffer, TGetMode GetMode, bool DoCheck) override;
  int32_t GetRecordSize() override { return FQELTable->GetRecLength(); }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return FQELTable && FQELTable->FileHandle() >= 0; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override { FQELTable->SetOnStart(FAktKey); }
  void InternalLast() override { FQELTable->SetOnEnd(FAktKey); }
  void InternalSetToRecord(uint8_t* Buffer) override { InternalGotoBookmark(Buffer + FBookmarkOfs); }
  void InternalGotoBookmark(const uint8_t* Bookmark) override;
  TBookmarkFlag GetBookmarkFlag(uint8_t* Buffer) override;
  void SetBookmarkFlag(uint8_t* Buffer, TBookmarkFlag Value) override;
  void GetBookmarkData(uint8_t* Buffer, uint8_t* Data) override;
  void SetBookmarkData(uint8_t* Buffer, const uint8_t* Data) override;
  void InternalInitRecord(uint8_t* Buffer) override;
  void InternalAddRecord(uint8_t* Buffer, bool Append) override;
  void InternalDelete() override;
  void InternalPost() override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalRefresh() override;
  bool PostedRecordKeptItsPlace() override;
  void ClearCalcFields(uint8_t* Buffer) override;
  bool FindRecord(bool Restart, bool GoForward) override;
  int32_t GetNextRecords() override;
  int32_t GetPriorRecords() override;
  void Resync(TResyncMode Mode) override;

  void DoAfterPost() override;
  void DoBeforeCancel() override;
  void DoBeforeEdit() override;
  void DoBeforePost() override;
  void DoOnNewRecord() override;

  // The record buffer of the current state (see GetFieldData), nullptr when
  // the state has none.
  uint8_t* GetActiveRecBuf();
  // The key buffers, the one being edited, and the record buffer handed to
  // filter tests (dsFilter).
  TKeyBuffer& KeyBuffer(TKeyIndex Index) { return FKeyBuffers[static_cast<size_t>(Index)]; }
  TKeyBuffer* CurrentKeyBuffer() const { return FKeyBuffer; }
  void SetCurrentKeyBuffer(TKeyBuffer* Buffer) { FKeyBuffer = Buffer; }
  void InitKeyBuffer(TKeyBuffer& Buffer, TKeySetting Setting);
  void SetFilterBuffer(uint8_t* Buffer) { FFilterBuffer = Buffer; }
  int32_t RecordSize() const { return FRecordSize; }
  int32_t BookmarkOfs() const { return FBookmarkOfs; }
  int32_t RecInfoOfs() const { return FRecInfoOfs; }
  int32_t BlobCacheOfs() const { return FBlobCacheOfs; }
  TQELUrFilter* ExprFilter() const { return FExprFilter.get(); }
  // Makes the record Locate searches the current record of TQELDB (into
  // the temporary buffer): found.
  bool LocateRecord(const String& KeyFields, const std::vector<Variant>& KeyValues, uint32_t Options);

 private:
  void CheckNotOpen();
  void ReadKeyLayout();
  void ApplyFieldGroup();
  void PrepareFieldsForOpen();
  uint8_t* RecNoBuffer();
  // The record number (or, with WantCount, the count) of the record in
  // Buffer, counted again when unknown or stale.
  int32_t CountedNumber(uint8_t* Buffer, bool WantCount);
  void NumberOtherBuffers(int32_t ActiveNumber, uint32_t Stamp);
  void RebuildFieldCache();
  void ReplaceFilter(std::unique_ptr<TQELUrFilter> Filter);

  std::unique_ptr<TQELDB> FQELTable;
  bool FirstOpen = true;
  int32_t FBookmarkOfs = 0;
  TQELCompress FQELCompress = TACText;
  TQELPathes FQELPathTyp = TAPNone;
  String FQELDBName;
  String FKuerzel;
  String FWorkKuerzel;
  int32_t FAktKey = 1;
  int32_t FKeySize = 0;
  int32_t FRecordSize = 0;
  int32_t FRecBufSize = 0;
  std::array<TKeyBuffer, kKeyBufferCount> FKeyBuffers;
  TKeyBuffer* FKeyBuffer = nullptr;
  uint8_t* FFilterBuffer = nullptr;
  int32_t FIndexFieldCount = 0;
  std::vector<int32_t> FIndexFieldMap;
  String FHdrFile;
  int32_t FRecInfoOfs = 0;
  int32_t FBlobCacheOfs = 0;
  String FIdxName;
  bool FRangeQELKompatible = true;
  TIndexDefs FIndexDefs;
  std::unique_ptr<TQELUrFilter> FExprFilter;
  bool FAutoTranslate = false;
  int32_t FLastTransSprache = -1;
  String FTranslationKey;
  bool FRawData = false;
  bool FDelFldOverhead = false;
  bool FHasFieldCreated = false;
  bool FUseExklSpeedLocks = false;
  int32_t FExklLocks = 0;
  bool FQuiqeFindField = false;
  std::unique_ptr<cDBCachedFields> FQuiqeFindList;
  bool FNextReWriteWithWrite = false;
  std::unique_ptr<IQELExternalEditFields> FExternalEditFields;

 protected:
  String FDatabase;
};
