// TQELDataSet: the framework's record-buffer protocol over TQELDB, field
// values, record numbers, searches and the edit cycle.
#include <cstring>

#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/NativeBuffer.h"
#include "dataset/table/TQELDataSet.h"
#include "platform/ui_hooks.h"

// ---- Buffers ----

uint8_t* TQELDataSet::AllocRecordBuffer() { return new uint8_t[static_cast<size_t>(FRecBufSize) + 256](); }

// Pairs with the array new of AllocRecordBuffer. The caller's pointer is cleared through the
// reference.
void TQELDataSet::FreeRecordBuffer(uint8_t*& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

// Zeroes everything from the end of the record up to the record info: the calculated fields and
// the blob slots laid out by InternalOpen.
void TQELDataSet::ClearCalcFields(uint8_t* Buffer) {
  std::memset(Buffer + FRecordSize, 0, static_cast<size_t>(FRecInfoOfs - FRecordSize));
}

// An engine failure maps to EOF when reading forward, to BOF when reading back, and to an error
// otherwise. On success the calculated part is cleared, then the record info is filled. The
// bookmark, given the record info offset, is written last.
TGetResult TQELDataSet::GetRecord(uint8_t* Buffer, TGetMode GetMode, bool DoCheck) {
  (void)DoCheck;
  if (FQELTable->GetRecord(Buffer, GetMode, FAktKey) != 0)
    return GetMode == gmNext ? grEOF : GetMode == gmPrior ? grBOF : grError;
  ClearCalcFields(Buffer);
  FQELTable->SetRecordInfo(Buffer, FRecInfoOfs);
  FQELTable->SetBookmarkData(Buffer, FBookmarkOfs, FAktKey, FRecInfoOfs, BookmarkSize());
  return grOK;
}

// The flag is one byte of the record info block, at kRecInfoFlag.
TBookmarkFlag TQELDataSet::GetBookmarkFlag(uint8_t* Buffer) {
  return static_cast<TBookmarkFlag>(Buffer[FRecInfoOfs + kRecInfoFlag]);
}

void TQELDataSet::SetBookmarkFlag(uint8_t* Buffer, TBookmarkFlag Value) { Buffer[FRecInfoOfs + kRecInfoFlag] = Value; }

void TQELDataSet::GetBookmarkData(uint8_t* Buffer, uint8_t* Data) {
  std::memcpy(Data, Buffer + FBookmarkOfs, static_cast<size_t>(BookmarkSize()));
}

void TQELDataSet::SetBookmarkData(uint8_t* Buffer, const uint8_t* Data) {
  std::memcpy(Buffer + FBookmarkOfs, Data, static_cast<size_t>(BookmarkSize()));
}

void TQELDataSet::InternalGotoBookmark(const uint8_t* Bookmark) {
  FQELTable->GotoBookmark(Bookmark, BookmarkSize(), FAktKey);
}

bool TQELDataSet::GetCurrentRecord(uint8_t* Buffer) {
  // Only a non-empty dataset whose active buffer holds the current record is read, after the
  // cursor is synchronised.
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  UpdateCursorPos();
  return FQELTable->GetCurrentRecord(Buffer);
}

// Block fetches and resyncs run inside a speed lock.
int32_t TQELDataSet::GetNextRecords() {
  // The unlock gets the value the lock call returned, on the normal and the throwing path alike.
  const bool locked = SpeedLockExklusiv(false);
  int32_t fetched = 0;
  try {
    fetched = TDataSet::GetNextRecords();
  } catch (...) {
    SpeedUnlockExklusiv(locked);
    throw;
  }
  SpeedUnlockExklusiv(locked);
  return fetched;
}

int32_t TQELDataSet::GetPriorRecords() {
  const bool locked = SpeedLockExklusiv(false);
  int32_t fetched = 0;
  try {
    fetched = TDataSet::GetPriorRecords();
  } catch (...) {
    SpeedUnlockExklusiv(locked);
    throw;
  }
  SpeedUnlockExklusiv(locked);
  return fetched;
}

void TQELDataSet::Resync(TResyncMode Mode) {
  const bool locked = SpeedLockExklusiv(false);
  try {
    TDataSet::Resync(Mode);
  } catch (...) {
    SpeedUnlockExklusiv(locked);
    throw;
  }
  SpeedUnlockExklusiv(locked);
}

// ---- The edit cycle ----

void TQELDataSet::InternalInitRecord(uint8_t* Buffer) {
  // The record bytes are zeroed before the engine writes its initial values.
  std::memset(Buffer, 0, static_cast<size_t>(FRecordSize));
  FQELTable->InitRecord(Buffer);
}

// The active record is made current, locked, and read again by key 1; the
// buffer shows what is stored now.
void TQELDataSet::InternalEdit() {
  uint8_t* buffer = ActiveBuffer();
  int32_t result = FQELTable->GotoBookmark(buffer + FBookmarkOfs, BookmarkSize(), FAktKey);
  if (result != 0) RaiseDBError(result, u"InternalEdit");
  result = FQELTable->LockRecord();
  if (result != 0) RaiseDBError(result, u"InternalEdit");
  result = FQELTable->ReReadCurrent();
  if (result != 0) {
    // A failed re-read gives back the lock just taken, so a refused edit leaves no record locked.
    FQELTable->UnLockRecord();
    RaiseDBError(result, u"InternalEdit");
  }
  FQELTable->GetCurrentRecord(buffer);
  // The fresh seek position is kept in the record info; CountedNumber counts record numbers from
  // it.
  WriteNative<int32_t>(buffer + FRecInfoOfs + kRecInfoSeekPos, FQELTable->AktSeekPos());
  FQELTable->SetBookmarkData(buffer, FBookmarkOfs, FAktKey, FRecInfoOfs, BookmarkSize());
}

void TQELDataSet::InternalPost() {
  TDataSet::InternalPost();
  int32_t result = 0;
  if (State() == dsEdit) {
    // The lock is released by a successful rewrite; a failed one keeps the
    // edit and its lock.
    result = FQELTable->ReWrite(FBookmarkOfs, ActiveBuffer(), false, FAktKey);
    if (result == 0) FQELTable->UnLockRecord();
  } else if (State() == dsInsert) {
    result = FQELTable->Write(ActiveBuffer(), FNextReWriteWithWrite);
  }
  // In any state other than edit or insert the result stays 0, so Post writes and raises nothing.
  if (result != 0) RaiseWriteError(result, u"InternalPost");
}

void TQELDataSet::InternalAddRecord(uint8_t* Buffer, bool Append) {
  (void)Append;
  const int32_t result = FQELTable->Write(Buffer, false);
  if (result != 0) RaiseWriteError(result, u"InternalAddRecord");
}

void TQELDataSet::InternalDelete() {
  // Bringing the cursor to the active record found it gone: another task
  // deleted it, as the engine's -5 would say.
  if (!FQELTable->HasCurRec() && FQELTable->LastReadMode() == TRMDeleted) return;
  const int32_t result = FQELTable->Delete(FAktKey, true);
  // A record that is already gone (kQELErrNotFound) is not an error.
  if (result != 0 && result != kQELErrNotFound) RaiseDBError(result, u"InternalDelete");
}

void TQELDataSet::InternalCancel() {
  TDataSet::InternalCancel();
  // The lock of InternalEdit is released after the inherited cancel.
  FQELTable->UnLockRecord();
}

void TQELDataSet::InternalRefresh() { FQELTable->Refresh(); }

// The rewrite kept key 1, the record passed the filter, and its current key
// is the one it was read with: its place in the order is the same.
bool TQELDataSet::PostedRecordKeptItsPlace() {
  if (!FQELTable->RewroteInPlace() || !FQELTable->HasCurRec() || !FQELTable->IsValidKey(FAktKey)) return false;
  const uint8_t* buffer = ActiveBuffer();
  const GetKeyRec& key = FQELTable->KeyRec(FAktKey);
  // The key bytes of the edited buffer are compared, over key.laenge bytes, with those stored in
  // the bookmark after the main key.
  return FQELTable->KeyBytesEqual(FAktKey, buffer + key.offset, buffer + FBookmarkOfs + FQELTable->GetLenMainKey(),
                                  key.laenge);
}

void TQELDataSet::Post() {
  // In the set-key state, Post only takes the entered values into the key buffer and stores
  // whether they changed; nothing reaches the engine.
  if (State() == dsSetKey) {
    UpdateRecord();
    if (FKeyBuffer != nullptr) FKeyBuffer->Modified = Modified();
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
    return;
  }
  TDataSet::Post();
}

void TQELDataSet::Cancel() {
  if (State() == dsSetKey) {
    // Puts back the copy that BeginKeyEdit saved in kiSave.
    if (FKeyBuffer != nullptr) *FKeyBuffer = KeyBuffer(kiSave);
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
    return;
  }
  TDataSet::Cancel();
}

// The external edit fields follow each step of the edit cycle, always after the inherited handler.
void TQELDataSet::DoAfterPost() {
  TDataSet::DoAfterPost();
  if (FExternalEditFields) FExternalEditFields->afterPost();
}

void TQELDataSet::DoBeforeCancel() {
  TDataSet::DoBeforeCancel();
  if (FExternalEditFields) FExternalEditFields->cancelEditMode();
}

void TQELDataSet::DoBeforeEdit() {
  TDataSet::DoBeforeEdit();
  if (FExternalEditFields) FExternalEditFields->setEditMode();
}

void TQELDataSet::DoBeforePost() {
  TDataSet::DoBeforePost();
  if (FExternalEditFields) FExternalEditFields->beforePost();
}

void TQELDataSet::DoOnNewRecord() {
  TDataSet::DoOnNewRecord();
  if (FExternalEditFields) FExternalEditFields->setInsertMode();
}

// ---- Searching ----

bool TQELDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  // An unfiltered dataset with a filter expression searches with that filter active for the search
  // only. The filter is switched off again on both paths.
  const bool searchFilter = !Filtered() && FExprFilter != nullptr;
  if (searchFilter) FQELTable->ActivateFilter(FExprFilter.get(), FilterOptions());
  bool found = false;
  try {
    found = FQELTable->FindRecord(Restart, GoForward, FAktKey);
  } catch (...) {
    if (searchFilter) FQELTable->DeactivateFilter(FExprFilter.get());
    throw;
  }
  if (searchFilter) FQELTable->DeactivateFilter(FExprFilter.get());
  // Only a hit resyncs and fires the after-scroll event; a miss leaves the buffers untouched.
  if (found) {
    Resync(rmExact | rmCenter);
    SetFound(true);
    DoAfterScroll();
  }
  return found;
}

// ---- Field values ----

uint8_t* TQELDataSet::GetActiveRecBuf() {
  // While the engine evaluates a filter, field values come from its filter buffer, whatever the
  // state.
  if (FQELTable->IsFiltering()) return FQELTable->FilterBuffer();
  switch (State()) {
    // An empty dataset gives null, so GetFieldData reports no value.
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue: return ActiveBuffer();
    case dsSetKey: return FKeyBuffer != nullptr ? FKeyBuffer->Data.data() : nullptr;
    case dsCalcFields: return CalcBuffer();
    case dsFilter: return FFilterBuffer;
    // Old values are not kept; this state raises.
    case dsOldValue: RaiseDBError(kQELErrGeneral, String(u"GetActiveRecBuf") + u"dsOldValue");
    default: return nullptr;
  }
}

bool TQELDataSet::GetFieldData(TField* Field, void* Buffer) {
  uint8_t* record = GetActiveRecBuf();
  if (record == nullptr) return false;
  // A data field always reports a value. With a buffer, the engine converts the stored bytes to
  // the framework type, and a null Buffer only asks.
  if (Field->FieldNo() > 0) {
    if (Buffer != nullptr && Field->DataSize() > 0)
      FQELTable->Fields().FieldByField(Field)->GetNativeFldAs(Field->DataType(), FRawData, record, Buffer);
    return true;
  }
  // A calculated or lookup field has a value only in the states that show a
  // record's calculated part.
  const TDataSetState state = State();
  if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields) return false;
  // A calculated slot starts after the record: one flag byte (nonzero means a value), then
  // DataSize bytes. With record 100 and Offset 10, the flag is byte 110 and the value starts at
  // 111.
  const uint8_t* slot = record + FRecordSize + Field->Offset();
  if (slot[0] != 0 && Buffer != nullptr) std::memcpy(Buffer, slot + 1, static_cast<size_t>(Field->DataSize()));
  return slot[0] != 0;
}

void TQELDataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState state = State();
  if (state != dsEdit && state != dsInsert && state != dsSetKey && state != dsCalcFields && state != dsFilter &&
      state != dsNewValue && state != dsInternalCalc)
    RaiseDBError(kQELErrGeneral, u"SetFieldData:Keyeditiermodus");
  uint8_t* record = GetActiveRecBuf();
  if (record == nullptr) RaiseDBError(kQELErrGeneral, u"SetFieldData:Keyeditiermodus");
  // Fields with FieldNo ≤ 0 write the slot that GetFieldData reads. A null Buffer clears both the
  // value and its flag.
  if (Field->FieldNo() <= 0) {
    uint8_t* slot = record + FRecordSize + Field->Offset();
    const size_t size = static_cast<size_t>(Field->DataSize());
    slot[0] = Buffer != nullptr ? 1 : 0;
    if (Buffer != nullptr) std::memcpy(slot + 1, Buffer, size);
    else std::memset(slot + 1, 0, size);
  } else {
    if (state == dsCalcFields) RaiseDBError(kQELErrGeneral, u"SetFieldData:CalcFieldModus");
    // Read-only is enforced except while key or filter values are entered.
    if (Field->ReadOnly() && state != dsSetKey && state != dsFilter)
      RaiseDBError(kQELErrGeneral, u"SetFieldData->Feld ist ReadOnly[" + Field->DisplayName() + u"]" +
                                       String(1, u'\0') + u"[" + Field->DisplayName() + u"]");
    Field->Validate(Buffer);
    // Internal calculated fields are validated but not stored in the engine record.
    if (Field->FieldKind() != fkInternalCalc)
      FQELTable->Fields().FieldByField(Field)->SetNativeFldAs(Field->DataType(), FRawData, record, Field->DataSize(), -1,
                                                              Buffer);
  }
  // The calc, filter and new-value states send no change event. A calculated field set in any
  // other state marks the record modified.
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue) {
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Field));
    if (Field->FieldKind() == fkCalculated) SetModified(true);
  }
}

// ---- Record numbers ----

uint8_t* TQELDataSet::RecNoBuffer() {
  if (State() == dsCalcFields) {
    platform::MessageBox(u"GetRecNo->WithCalcBuffer", u"", platform::kMbOk);
    return CalcBuffer();
  }
  return IsEmpty() ? nullptr : ActiveBuffer();
}

// Numbers the other buffers relative to the active one. With active index 3 numbered 50, buffer 1
// gets 48 and buffer 5 gets 52, and a negative active number gives -1 to all of them. Each buffer
// then copies its record info into the tail of its bookmark.
void TQELDataSet::NumberOtherBuffers(int32_t ActiveNumber, uint32_t Stamp) {
  for (int32_t i = 0; i < BufferedRecordCount(); ++i) {
    uint8_t* buffer = GetBuffer(i);
    uint8_t* info = buffer + FRecInfoOfs;
    if (i != ActiveRecord()) {
      WriteNative<int32_t>(info + kRecInfoRecNo, ActiveNumber >= 0 ? ActiveNumber + (i - ActiveRecord()) : -1);
      WriteNative<uint32_t>(info + kRecInfoStamp, Stamp);
    }
    std::memcpy(buffer + FBookmarkOfs + BookmarkSize() - kRecInfoSize, info, kRecInfoSize);
  }
}

// The cached number, or with WantCount the engine's count, is reused while it is known and the
// stored stamp equals the engine's TimeStamp. Otherwise the engine counts from the stored seek
// position, and the new number and stamp are cached.
int32_t TQELDataSet::CountedNumber(uint8_t* Buffer, bool WantCount) {
  uint8_t* info = Buffer + FRecInfoOfs;
  const int32_t number = ReadNative<int32_t>(info + kRecInfoRecNo);
  const uint32_t stamp = ReadNative<uint32_t>(info + kRecInfoStamp);
  const bool unknown = WantCount ? FQELTable->GetRecordCount() < 0 : number < 0;
  if (!unknown && stamp == FQELTable->TimeStamp()) return WantCount ? FQELTable->GetRecordCount() : number;
  uint32_t newStamp = 0;
  int32_t counted = -1;
  FQELTable->DoPosFunction(false, FAktKey, newStamp, counted, ReadNative<int32_t>(info + kRecInfoSeekPos));
  WriteNative<int32_t>(info + kRecInfoRecNo, counted);
  WriteNative<uint32_t>(info + kRecInfoStamp, newStamp);
  // Only the active buffer outside the calc state renumbers its neighbours.
  if (State() != dsCalcFields && Buffer == ActiveBuffer()) NumberOtherBuffers(counted, newStamp);
  return WantCount ? FQELTable->GetRecordCount() : counted;
}

int32_t TQELDataSet::GetRecNo() {
  CheckActive();
  // A record being inserted has no number yet.
  if (State() == dsInsert) return -1;
  uint8_t* buffer = RecNoBuffer();
  return buffer != nullptr ? CountedNumber(buffer, false) : -1;
}

int32_t TQELDataSet::GetRecordCount() {
  CheckActive();
  if (State() == dsInsert) return FQELTable->GetRecordCount();
  // A count of 0 or more is known; a negative count means not yet counted.
  if (FQELTable->GetRecordCount() >= 0) return FQELTable->GetRecordCount();
  uint8_t* buffer = RecNoBuffer();
  if (buffer != nullptr) return CountedNumber(buffer, true);
  uint32_t stamp = 0;
  int32_t number = -1;
  // With no record to count from, a positioning pass at seek position -1 runs before the engine's
  // count is read.
  FQELTable->DoPosFunction(false, FAktKey, stamp, number, -1);
  return FQELTable->GetRecordCount();
}

void TQELDataSet::SetRecNo(int32_t Value) {
  CheckBrowseMode();
  // The current number returns at once. The buffers resync only when the engine positions
  // successfully (0); a failure raises nothing and fires no after-scroll event.
  if (Value == RecNo()) return;
  CheckActive();
  DoBeforeScroll();
  uint32_t stamp = 0;
  int32_t number = -1;
  if (FQELTable->DoPosFunction(true, FAktKey, stamp, number, Value) == 0) {
    Resync(rmCenter);
    DoAfterScroll();
  }
}
