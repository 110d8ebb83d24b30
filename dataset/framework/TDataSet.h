// The dataset base of the framework: a cursor over records with a ring of
// record buffers, states, fields, bookmarks, navigation, editing, events,
// calculated fields and data sources. It knows nothing of where records come
// from; a derived dataset supplies them through the record-buffer protocol
// (the protected pure virtual operations below). TQELDataSet derives from it
// for engine files; tests derive an in-memory dataset.
//
// THE BUFFER RING
//   The dataset keeps BufferCount record buffers (at least 1) plus one spare
//   (TempBuffer) and a calculation buffer, all allocated by
//   AllocRecordBuffer. The first FRecordCount buffers hold consecutive
//   records of the cursor's order; ActiveRecord() is the index of the one
//   the fields show (ActiveBuffer). Data links that want more rows raise
//   BufferCount; a program sets it with SetBufferCount.
//   Each buffer carries a bookmark flag (GetBookmarkFlag) and, when it holds
//   a record, that record's bookmark (GetBookmarkData), both kept by the
//   derived dataset inside the buffer.
//
// THE CURSOR
//   The derived dataset has one cursor (for TQELDataSet the record access
//   object's current record). Filling several buffers moves that cursor ahead
//   of the active record, so the base brings it back before every operation
//   that works on "the cursor's record": UpdateCursorPos puts it on the
//   active buffer's record (InternalSetToRecord by the buffer's bookmark, or
//   InternalFirst / InternalLast for a BOF / EOF buffer) before every fetch,
//   before InternalEdit, InternalPost, InternalDelete, InternalCancel and
//   InternalRefresh. FCurrentRecord remembers which buffer the cursor is on
//   (-1 unknown, after CursorPosChanged).
//
// THE PROTOCOL (what a derived dataset implements)
//   AllocRecordBuffer / FreeRecordBuffer    one record buffer
//   GetRecord(Buffer, gmCurrent|gmNext|gmPrior, DoCheck)
//       fetch the cursor's record, the next or the prior one into Buffer and
//       set its bookmark data and flag (bfCurrent); answer grOK, grEOF /
//       grBOF when there is none, grError when the current record is gone.
//       The base computes the calculated fields of a fetched buffer itself.
//   InternalFirst / InternalLast            cursor before the first / after the last
//   InternalSetToRecord(Buffer)             cursor onto the buffer's record
//   InternalGotoBookmark(Bookmark)          cursor onto a bookmark's record
//   Get/SetBookmarkFlag, Get/SetBookmarkData   the bookmark part of a buffer
//   InternalInitRecord(Buffer)              an empty new record
//   InternalEdit / InternalPost / InternalCancel / InternalDelete /
//   InternalAddRecord / InternalRefresh     changes, on the cursor's record
//   InternalOpen / InternalClose / IsCursorOpen / InternalInitFieldDefs
//   GetFieldData / SetFieldData             a field's value in the buffer of
//                                           the current state
// Optional: FindRecord, GetRecNo/SetRecNo/GetRecordCount, IsSequenced,
// GetCurrentRecord, CreateBlobStream, Locate/Lookup, ClearCalcFields,
// InternalHandleException, the Do... event hooks and the filter setters.
//
// EVENTS, in the framework's order
//   Open      BeforeOpen, (InternalOpen, buffers filled), AfterOpen,
//             AfterScroll unless empty
//   Close     BeforeClose, (InternalClose), AfterClose
//   Scrolling (First, Last, Next, Prior, MoveBy, GotoBookmark, FindX, RecNo)
//             BeforeScroll, ..., AfterScroll
//   Edit      BeforeEdit, (InternalEdit), AfterEdit
//   Insert / Append
//             BeforeInsert, BeforeScroll, (InternalInitRecord), OnNewRecord,
//             AfterInsert, AfterScroll
//   Post      BeforePost, (InternalPost), AfterPost
//   Cancel    BeforeCancel, [BeforeScroll when inserting], (InternalCancel),
//             AfterCancel, [AfterScroll when inserting]
//   Delete    BeforeDelete, BeforeScroll, (InternalDelete), AfterDelete,
//             AfterScroll
//   Refresh   BeforeRefresh, (InternalRefresh), AfterRefresh
// Calculated fields: OnCalcFields runs in the dsCalcFields state for every
// buffer fetched and after a data field changed (AutoCalcFields).
// An error of InternalEdit, InternalPost or InternalDelete goes to
// OnEditError / OnPostError / OnDeleteError when set; the handler answers
// daFail (raise), daAbort (raise EAbort) or daRetry.
//
// Single caller thread; a dataset is not shared between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/streams/TStream.h"
#include "core/strings/VarRec.h"
#include "core/text/text.h"
#include "dataset/framework/DataSetTypes.h"
#include "dataset/framework/FilterOptions.h"
#include "dataset/framework/TField.h"
#include "dataset/framework/TFieldDef.h"

class TDataSource;

class TDataSet {
 public:
  using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
  using TFilterRecordEvent = std::function<void(TDataSet&, bool& Accept)>;
  using TDataSetErrorEvent = std::function<void(TDataSet&, const std::exception& E, TDataAction& Action)>;

  TDataSet();
  // A derived dataset must Close() in its own destructor (the protocol's
  // operations are its own); this one only frees what the base holds.
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // ---- Open and close ----

  bool Active() const { return FState != dsInactive && FState != dsOpening; }
  // Opens (true) or closes (false); nothing when already so.
  virtual void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return FState; }

  // ---- Fields ----

  TFields& Fields() { return FFields; }
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  int32_t FieldCount() const { return FFields.Count(); }
  // By name, without regard to letter case; FieldByName raises
  // "Das Feld '<name>' wurde nicht gefunden".
  virtual TField* FindField(StringView Name);
  virtual TField* FieldByName(StringView Name);
  // The fields named in Names (joined by ";"), in that order; a missing one
  // raises as FieldByName.
  std::vector<TField*> GetFieldList(const String& Names);
  // Takes a field of the program (persistent field) before the dataset
  // opens; a calculated or lookup field gets its kind set by the caller.
  // Raises "Operation bei geöffneter Datenmenge nicht möglich" while open.
  TField* AddField(std::unique_ptr<TField> Field);
  // Whether the fields were made from the field definitions at the last
  // open (default fields: freed again at close).
  bool DefaultFields() const { return FDefaultFields; }
  // Bytes of the calculated part: per calculated or lookup field one byte
  // and its DataSize (BindFields).
  int32_t CalcFieldsSize() const { return FCalcFieldsSize; }
  // Computes calculated fields after every data field change (default true).
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool Value) { FAutoCalcFields = Value; }
  // Reads the field definitions without opening (InternalInitFieldDefs when
  // they are not up to date).
  void UpdateFieldDefs();

  // ---- Position ----

  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  // No record: not active, or active with no buffer filled.
  bool IsEmpty() const { return !Active() || FRecordCount == 0; }
  // The record number (from 1) and the number of records, as the derived
  // dataset knows them (GetRecNo -1 and GetRecordCount raising "Operation
  // wird nicht unterstützt" in the base). SetRecNo moves to a record number
  // (nothing in the base).
  int32_t RecNo() { return GetRecNo(); }
  int32_t RecordCount() { return GetRecordCount(); }
  virtual int32_t GetRecNo() { return -1; }
  virtual void SetRecNo(int32_t Value) { (void)Value; }
  virtual int32_t GetRecordCount();
  // Whether RecNo and RecordCount are exact (no filter hides records).
  virtual bool IsSequenced();

  // ---- Navigation ----

  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves the active record by Distance, fetching as needed; answers the
  // distance moved (smaller at BOF/EOF).
  int32_t MoveBy(int32_t Distance);
  // Searches with the dataset's FindRecord (restart from the first / last
  // record, or go on from the active one) and answers Found().
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return FFound; }

  // ---- Bookmarks ----

  int32_t BookmarkSize() const { return FBookmarkSize; }
  // The active record's bookmark; empty when BookmarkAvailable is false.
  TBookmark GetBookmark();
  bool BookmarkAvailable();
  // Moves to the bookmark's record (scroll events; rmExact | rmCenter).
  // An empty bookmark does nothing.
  void GotoBookmark(const TBookmark& Bookmark);

  // ---- Editing ----

  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  void Refresh();
  // Inserts or appends a record of these values (by field index) in one go.
  void InsertRecord(const std::vector<Variant>& Values);
  void AppendRecord(const std::vector<Variant>& Values);
  // Posts an edited or inserted record that was modified, cancels one that
  // was not, posts a key; raises when the dataset is closed.
  void CheckBrowseMode();
  // Lets the data links write their pending edits (deUpdateRecord).
  void UpdateRecord();
  // Empties every field of the record being edited.
  void ClearFields();
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  virtual bool CanModify();
  // The dataset refuses changes (Edit, Insert, Append, Delete).
  bool ReadOnly() const { return FReadOnly; }
  virtual void SetReadOnly(bool Value) { FReadOnly = Value; }

  // ---- Filters ----

  // The filter text, whether filtering is on, and its options. The base's
  // setters store the value; turning Filtered on or off on an open dataset
  // refetches from the first record. Derived datasets parse the text.
  const String& Filter() const { return FFilterText; }
  bool Filtered() const { return FFiltered; }
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  virtual void SetFiltered(bool Value);
  virtual void SetFilterText(const String& Value);
  virtual void SetFilterOptions(TFilterOptions Value);

  // ---- Buffers ----

  int32_t BufferCount() const { return FBufferCount; }
  // The buffer count a program wants (data links may want more); changing
  // it on an open dataset refetches around the active record.
  void SetBufferCount(int32_t Value);
  // The index of the active buffer and the number of filled buffers.
  int32_t ActiveRecord() const { return FActiveRecord; }
  int32_t BufferedRecordCount() const { return FRecordCount; }
  uint8_t* ActiveBuffer() const { return FRecordCount > 0 || FState == dsInsert ? FBuffers[FActiveRecord] : nullptr; }
  // The spare buffer behind the filled ones (searches and lookups use it).
  uint8_t* TempBuffer() const { return FBuffers.empty() ? nullptr : FBuffers[FRecordCount]; }
  // The buffer whose calculated fields are being computed.
  uint8_t* CalcBuffer() const { return FCalcBuffer; }
  // Buffer Index of the ring (0 .. BufferCount), nullptr outside.
  uint8_t* GetBuffer(int32_t Index) const;

  // ---- Controls ----

  // While disabled, the data sources hear nothing (counted).
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // ---- Temporary states ----

  // Switches to a state without events and answers the state before, for a
  // RestoreState in a finally-like scope (TempStateScope).
  TDataSetState SetTempState(TDataSetState Value);
  void RestoreState(TDataSetState Value);

  // ---- Data sources ----

  // The data source this dataset follows (a master), none in the base.
  virtual TDataSource* GetDataSource() { return nullptr; }
  // Whether Source leads (directly or through masters) to this dataset.
  bool IsLinkedTo(TDataSource* Source);
  // Sends an event to the data sources (and handles it here first).
  virtual void DataEvent(TDataEvent Event, intptr_t Info);

  // ---- Values for the fields ----

  // A field's value in the buffer of the current state, in its native form
  // (Buffer nullptr: only whether it has one). False: no value.
  virtual bool GetFieldData(TField* Field, void* Buffer) = 0;
  // Stores a field's value (nullptr: none) in the buffer of the state.
  virtual void SetFieldData(TField* Field, const void* Buffer) = 0;
  // A stream on a blob field's value in the buffer of the state (nullptr when
  // the dataset has none).
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);
  // Copies the cursor's record into Buffer: false when it has none.
  virtual bool GetCurrentRecord(uint8_t* Buffer);
  // Whether a data field belongs to the current key (editable in the
  // set-key state); none in the base.
  virtual bool GetIsIndexField(TField* Field) {
    (void)Field;
    return false;
  }

  // Searches a record whose KeyFields (names joined by ";") hold KeyValues;
  // the base answers false / an unassigned value (keyed datasets implement
  // them).
  virtual bool Locate(const String& KeyFields, const std::vector<Variant>& KeyValues, uint32_t Options);
  virtual Variant Lookup(const String& KeyFields, const std::vector<Variant>& KeyValues, const String& ResultFields);

  // Computes the calculated and lookup fields of Buffer (dsCalcFields).
  void GetCalcFields(uint8_t* Buffer);

  // ---- Events ----

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnNewRecord, OnCalcFields;
  TFilterRecordEvent OnFilterRecord;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

 protected:
  // ---- The record-buffer protocol (see the header comment) ----

  virtual uint8_t* AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(uint8_t*& Buffer) = 0;
  virtual TGetResult GetRecord(uint8_t* Buffer, TGetMode GetMode, bool DoCheck) = 0;
  virtual int32_t GetRecordSize() = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalSetToRecord(uint8_t* Buffer) = 0;
  virtual void InternalGotoBookmark(const uint8_t* Bookmark) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(uint8_t* Buffer) = 0;
  virtual void SetBookmarkFlag(uint8_t* Buffer, TBookmarkFlag Value) = 0;
  virtual void GetBookmarkData(uint8_t* Buffer, uint8_t* Data) = 0;
  virtual void SetBookmarkData(uint8_t* Buffer, const uint8_t* Data) = 0;
  virtual void InternalInitRecord(uint8_t* Buffer) = 0;
  virtual void InternalAddRecord(uint8_t* Buffer, bool Append) = 0;
  virtual void InternalDelete() = 0;
  // The base's InternalPost checks the required fields.
  virtual void InternalPost();
  virtual void InternalEdit() {}
  virtual void InternalCancel() {}
  virtual void InternalInsert() {}
  virtual void InternalRefresh() {}
  // After a successful InternalPost of an edited record: whether the record
  // kept its place in the cursor's order (then only the active buffer is
  // fetched again instead of the whole ring). The base answers false.
  virtual bool PostedRecordKeptItsPlace() { return false; }
  // Hands an exception to the application's handler (ApplicationException.h).
  virtual void InternalHandleException(const std::exception& E);

  // ---- Optional operations ----

  // A search from the first/last record (Restart) or the active one,
  // forwards or backwards; the base finds nothing (Found false).
  virtual bool FindRecord(bool Restart, bool GoForward);
  // Zeroes the calculated part of a buffer (base: nothing).
  virtual void ClearCalcFields(uint8_t* Buffer) { (void)Buffer; }
  // Store a filter property without any other effect (derived setters).
  void StoreFiltered(bool Value) { FFiltered = Value; }
  void StoreFilterText(const String& Value) { FFilterText = Value; }
  void StoreFilterOptions(TFilterOptions Value) { FFilterOptions = Value; }

  // ---- Event hooks (each fires its event) ----

  virtual void DoBeforeOpen() { Fire(BeforeOpen); }
  virtual void DoAfterOpen() { Fire(AfterOpen); }
  virtual void DoBeforeClose() { Fire(BeforeClose); }
  virtual void DoAfterClose() { Fire(AfterClose); }
  virtual void DoBeforeInsert() { Fire(BeforeInsert); }
  virtual void DoAfterInsert() { Fire(AfterInsert); }
  virtual void DoBeforeEdit() { Fire(BeforeEdit); }
  virtual void DoAfterEdit() { Fire(AfterEdit); }
  virtual void DoBeforePost() { Fire(BeforePost); }
  virtual void DoAfterPost() { Fire(AfterPost); }
  virtual void DoBeforeCancel() { Fire(BeforeCancel); }
  virtual void DoAfterCancel() { Fire(AfterCancel); }
  virtual void DoBeforeDelete() { Fire(BeforeDelete); }
  virtual void DoAfterDelete() { Fire(AfterDelete); }
  virtual void DoBeforeScroll() { Fire(BeforeScroll); }
  virtual void DoAfterScroll() { Fire(AfterScroll); }
  virtual void DoBeforeRefresh() { Fire(BeforeRefresh); }
  virtual void DoAfterRefresh() { Fire(AfterRefresh); }
  virtual void DoOnNewRecord() { Fire(OnNewRecord); }
  virtual void DoOnCalcFields() { Fire(OnCalcFields); }

  // ---- The ring (for derived datasets) ----

  // Refetches the buffers around the cursor's record: rmExact fetches that
  // record exactly (raising "Datensatz nicht gefunden" when it is gone);
  // without it the cursor's record, else the next, else the prior one is
  // taken, and with none the buffers are emptied. rmCenter puts it in the
  // middle row, else at the active row.
  virtual void Resync(TResyncMode Mode);
  // Fill the buffers after / before the filled ones (block fetches);
  // answer the number fetched.
  virtual int32_t GetNextRecords();
  virtual int32_t GetPriorRecords();
  // Puts the cursor on the active buffer's record (see THE CURSOR).
  void UpdateCursorPos();
  // The cursor's position is unknown (the next UpdateCursorPos moves it).
  void CursorPosChanged() { FCurrentRecord = -1; }
  void SetCurrentRecord(int32_t Index);
  // Empties the ring (BOF and EOF).
  void ClearBuffers();
  // The buffer the cursor is on (-1 unknown).
  int32_t CurrentRecordIndex() const { return FCurrentRecord; }

  // ---- Helpers for derived datasets ----

  void CheckActive();
  void CheckInactive();
  void SetBookmarkSize(int32_t Size) { FBookmarkSize = Size; }
  // Makes the default fields from the field definitions (owned, freed at
  // close) and binds the fields: data fields get their definition's number
  // (a missing definition raises "Felddefinition '<name>' nicht gefunden"),
  // calculated and lookup fields their offsets and CalcFieldsSize.
  void CreateFields();
  void BindFields(bool Binding);
  // Frees the default fields.
  void DestroyFields();
  // Computes a lookup field's value (LookupDataSet->Lookup).
  void CalcLookupValue(TField* Field);
  // Changes the state and tells the data sources (deUpdateState).
  void SetState(TDataSetState Value);
  bool IsFiltering() const { return FState == dsFilter; }
  // Calls OnFilterRecord in the dsFilter state with the record in Buffer
  // visible to the fields through FilterRecordBuffer (true without handler).
  bool DoFilterRecord(uint8_t* Buffer);
  uint8_t* FilterRecordBuffer() const { return FFilterBuffer; }
  bool InternalCalcFields() const { return FInternalCalcFields; }
  // Closes the dataset without events (destructors of derived datasets).
  void CloseForDestroy();
  void SetFound(bool Value) { FFound = Value; }

 private:
  friend class TDataSource;
  friend class TDataLink;

  void Fire(const TDataSetNotifyEvent& Event) {
    if (Event) Event(*this);
  }
  void OpenCursor();
  void CloseCursor();
  void DoInternalOpen();
  void UpdateBufferCount();
  void SetBufListSize(int32_t Value);
  void FreeBuffers();
  bool GetNextRecord();
  bool GetPriorRecord();
  TGetResult FetchRecord(uint8_t* Buffer, TGetMode GetMode, bool DoCheck);
  void MoveBuffer(int32_t CurIndex, int32_t NewIndex);
  void ActivateBuffers();
  void BeginInsertAppend();
  void EndInsertAppend();
  void DoInsertAppendRecord(const std::vector<Variant>& Values, bool Append);
  void CheckCanModify();
  void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);
  void UpdateCalcFields();
  void AddDataSource(TDataSource* Source);
  void RemoveDataSource(TDataSource* Source);
  void CalculateFields(uint8_t* Buffer);

  TDataSetState FState = dsInactive;
  TFields FFields;
  TFieldDefs FFieldDefs;
  bool FDefaultFields = false;
  int32_t FCalcFieldsSize = 0;
  bool FInternalCalcFields = false;
  bool FAutoCalcFields = true;

  std::vector<uint8_t*> FBuffers;  // BufferCount + 1 (the spare)
  int32_t FBufferCount = 0;
  int32_t FWantedBufferCount = 1;
  int32_t FRecordCount = 0;
  int32_t FActiveRecord = 0;
  int32_t FCurrentRecord = -1;
  uint8_t* FCalcBuffer = nullptr;
  uint8_t* FFilterBuffer = nullptr;
  int32_t FBookmarkSize = 0;

  bool FBOF = true;
  bool FEOF = true;
  bool FModified = false;
  bool FFound = false;
  bool FReadOnly = false;
  bool FInternalOpenComplete = false;

  String FFilterText;
  bool FFiltered = false;
  TFilterOptions FFilterOptions = 0;

  int32_t FDisableCount = 0;
  std::vector<TDataSource*> FDataSources;
};

// Restores a dataset's state when the scope ends (SetTempState ... RestoreState).
class TempStateScope {
 public:
  TempStateScope(TDataSet& DataSet, TDataSetState State) : FDataSet(DataSet), FSaved(DataSet.SetTempState(State)) {}
  ~TempStateScope() { FDataSet.RestoreState(FSaved); }
  TempStateScope(const TempStateScope&) = delete;
  TempStateScope& operator=(const TempStateScope&) = delete;
  TDataSetState Saved() const { return FSaved; }

 private:
  TDataSet& FDataSet;
  TDataSetState FSaved;
};
