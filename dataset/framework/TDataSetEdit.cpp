// TDataSet: edit, insert, append, post, cancel, delete, refresh.
#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/TDataSet.h"

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (FModified) Post();
      else Cancel();
      break;
    case dsSetKey: Post(); break;
    default: break;
  }
}

void TDataSet::UpdateRecord() {
  if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) DatabaseError(SNotEditing);
  DataEvent(deUpdateRecord, 0);
}

bool TDataSet::CanModify() { return !FReadOnly; }

void TDataSet::CheckCanModify() {
  if (!CanModify()) DatabaseError(SDataSetReadOnly);
}

// Runs an operation on the cursor's record: the cursor is brought to the
// active buffer first; an error goes to the handler, which may retry.
void TDataSet::CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent) {
  for (;;) {
    try {
      UpdateCursorPos();
      Operation();
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& e) {
      TDataAction action = daFail;
      if (ErrorEvent) ErrorEvent(*this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
    }
  }
}

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync(0);
    throw;
  }
  FModified = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

// The new record takes the active row; the rows from there move down (the
// last falls into the spare when the ring is full). Its bookmark is the
// record it was inserted before, so Cancel finds its place again.
void TDataSet::Insert() {
  BeginInsertAppend();
  const TBookmark before = GetBookmark();
  MoveBuffer(FRecordCount, FActiveRecord);
  CursorPosChanged();  // the rows moved under the cursor's index
  uint8_t* buffer = FBuffers[static_cast<size_t>(FActiveRecord)];
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
  if (FRecordCount == 0) SetBookmarkFlag(buffer, bfBOF);
  else if (!before.empty()) SetBookmarkData(buffer, before.data());
  if (FRecordCount < FBufferCount) ++FRecordCount;
  InternalInsert();
  EndInsertAppend();
}

// The new record goes behind the last one: the ring is refetched backwards
// from the end with the new record in its last row.
void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  uint8_t* buffer = FBuffers[0];
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  FRecordCount = 1;
  FBOF = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

// After an edit whose record kept its place only the active buffer is
// fetched again (the cursor is on it); otherwise the ring is refetched.
void TDataSet::Post() {
  UpdateRecord();
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  const bool edited = FState == dsEdit;
  CheckOperation([this] { InternalPost(); }, OnPostError);
  SetState(dsBrowse);
  if (edited && PostedRecordKeptItsPlace() && FetchRecord(ActiveBuffer(), gmCurrent, false) == grOK) {
    FCurrentRecord = FActiveRecord;
    DataEvent(deDataSetChange, 0);
  } else {
    Resync(0);
  }
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  const bool scrolls = FState == dsInsert;
  if (scrolls) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync(0);
  DoAfterCancel();
  if (scrolls) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseError(SDataSetEmpty);
  CheckCanModify();
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(dsBrowse);
  Resync(0);
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::Refresh() {
  DoBeforeRefresh();
  CheckBrowseMode();
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  DoAfterRefresh();
}

void TDataSet::ClearFields() {
  if (FState != dsEdit && FState != dsInsert) DatabaseError(SNotEditing);
  DataEvent(deCheckBrowseMode, 0);
  for (int32_t i = 0; i < FFields.Count(); ++i) {
    TField* field = FFields.Field(i);
    if (field->FieldKind() == fkData && !field->ReadOnly()) field->Clear();
  }
  DataEvent(deRecordChange, 0);
}

void TDataSet::InsertRecord(const std::vector<Variant>& Values) { DoInsertAppendRecord(Values, false); }

void TDataSet::AppendRecord(const std::vector<Variant>& Values) { DoInsertAppendRecord(Values, true); }

// The record is made in the active row's buffer in the insert state, the
// values go into the fields in order, and the dataset adds it in one step
// (InternalAddRecord); the ring is then refetched around it.
void TDataSet::DoInsertAppendRecord(const std::vector<Variant>& Values, bool Append) {
  BeginInsertAppend();
  const TBookmark before = Append ? TBookmark() : GetBookmark();
  DisableControls();
  try {
    MoveBuffer(FRecordCount, FActiveRecord);
    if (FCurrentRecord >= FActiveRecord) CursorPosChanged();  // the rows moved under it
    uint8_t* buffer = FBuffers[static_cast<size_t>(FActiveRecord)];
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, Append ? bfEOF : bfInserted);
    if (!Append && !before.empty()) SetBookmarkData(buffer, before.data());
    const TDataSetState saved = FState;
    FState = dsInsert;
    try {
      for (size_t i = 0; i < Values.size() && static_cast<int32_t>(i) < FFields.Count(); ++i)
        FFields.Field(static_cast<int32_t>(i))->SetValue(Values[i]);
      CheckOperation([this, buffer, Append] { InternalAddRecord(buffer, Append); }, OnPostError);
    } catch (...) {
      FState = saved;
      MoveBuffer(FActiveRecord, FRecordCount);
      throw;
    }
    FState = saved;
    MoveBuffer(FActiveRecord, FRecordCount);
  } catch (...) {
    EnableControls();
    Resync(0);
    throw;
  }
  EnableControls();
  Resync(0);
  DoAfterInsert();
  DoAfterScroll();
}
