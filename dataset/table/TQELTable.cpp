// TQELTable: properties, the framework's overrides, key entry and key
// searches. Ranges, boosts and the master link are in TQELTableRanges.cpp,
// bulk deletes, clones and names in TQELTableDelete.cpp, blobs in part
// records in TQELTableBlobs.cpp.
#include "dataset/table/TQELTable.h"

#include <algorithm>
#include <cstring>

#include "dataset/errors/TQELDataSetException.h"
#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/TField.h"

// The master link's events call back into this table through lambdas that capture this.
TQELTable::TQELTable() : TQELDataSet(TQELTableOnly{}), FMasterLink(this) {
  FMasterLink.OnMasterChange = [this](TMasterDataLink&) { MasterChanged(); };
  FMasterLink.OnMasterDisable = [this](TMasterDataLink&) { MasterDisabled(); };
}

TQELTable::~TQELTable() {
  // The master source is detached before the close, so MasterChanged is not reached during
  // teardown.
  FMasterLink.SetDataSource(nullptr);
  CloseForDestroy();
}

void TQELTable::SetDatabase(const String& Value) {
  if (Active()) RaiseQELDataSetError(kQELErrGeneral, u"Property kann nicht gesetzt werden wenn DB offen ist !");
  String name = Value;
  while (!name.empty() && name.back() == u' ') name.pop_back();
  FDatabase = name;
  if (!name.empty()) SetQELPathTyp(TAPDatabase);
}

void TQELTable::SetMasterSource(TDataSource* Value) {
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(SCircularDataLink);
  FMasterLink.SetDataSource(Value);
}

// ---- Index fields ----

void TQELTable::CheckIndexFields() {
  if (IndexFieldCount() == 0) DatabaseError(SNoFieldIndexes);
}

TField* TQELTable::GetIndexField(int32_t Index) {
  if (Index < 0 || Index >= IndexFieldCount()) DatabaseError(SFieldIndexError);
  const int32_t fieldNo = IndexFieldNo(Index);
  // The index field is matched by field number among the created fields. When none matches, the
  // error names the field definition at FieldNo - 1, or an empty name.
  for (int32_t i = 0; i < FieldCount(); ++i)
    if (Fields().Field(i)->FieldNo() == fieldNo) return Fields().Field(i);
  String name;
  if (fieldNo >= 1 && fieldNo <= FieldDefs().Count()) name = FieldDefs().Item(fieldNo - 1).Name;
  DatabaseErrorFmt(SIndexFieldMissing, name);
}

void TQELTable::SetIndexField(int32_t Index, TField* Value) {
  // A null Value clears the index field with an empty Variant.
  GetIndexField(Index)->SetValue(Value != nullptr ? Value->Value() : Variant{});
}

// ---- The framework's overrides ----

void TQELTable::DoShowRecNo() {
  // Exceptions of the handler are swallowed, so a failing display never breaks the event that
  // fired it.
  if (!OnShowRecNo) return;
  try {
    OnShowRecNo(*this);
  } catch (...) {
  }
}

void TQELTable::DoAfterCancel() {
  TQELDataSet::DoAfterCancel();
  DoShowRecNo();
}

void TQELTable::DoAfterClose() {
  TQELDataSet::DoAfterClose();
  DoShowRecNo();
}

void TQELTable::DoAfterDelete() {
  TQELDataSet::DoAfterDelete();
  DoShowRecNo();
}

void TQELTable::DoAfterOpen() {
  // A detail opened after its master follows it from the start.
  if (FMasterLink.Active() && !FMasterLink.Fields().empty()) MasterChanged();
  TQELDataSet::DoAfterOpen();
  DoShowRecNo();
}

void TQELTable::DoAfterPost() {
  TQELDataSet::DoAfterPost();
  DoShowRecNo();
}

void TQELTable::DoAfterScroll() {
  TQELDataSet::DoAfterScroll();
  DoShowRecNo();
}

void TQELTable::DoAfterRefresh() {
  TQELDataSet::DoAfterRefresh();
  DoShowRecNo();
}

// A new detail record takes the master's values in its leading index fields.
void TQELTable::DoOnNewRecord() {
  if (FMasterLink.Active()) {
    const std::vector<TField*>& master = FMasterLink.Fields();
    // Values pair by position. Two master fields and three index fields set the first two only.
    for (size_t i = 0; i < master.size() && static_cast<int32_t>(i) < IndexFieldCount(); ++i)
      GetIndexField(static_cast<int32_t>(i))->SetValue(master[i]->Value());
  }
  TQELDataSet::DoOnNewRecord();
}

void TQELTable::InternalClose() {
  // Clearing the boost flag lets speed locks apply again, because DoUseSpeedLocks refuses them
  // while boosted.
  FBoosted = false;
  TQELDataSet::InternalClose();
}

bool TQELTable::DoUseSpeedLocks() { return !FBoosted && TQELDataSet::DoUseSpeedLocks(); }

// ---- Key entry ----

TKeySetting TQELTable::SettingOf(TKeyIndex Index) {
  // Start bounds get ksStart and end bounds ksEnd. InitKeyBuffer uses this to fill
  // ranges-compatible bounds with 0x00 or 0xFF.
  switch (Index) {
    case kiRangeStart:
    case kiCurRangeStart:
    case kiBoostStart: return ksStart;
    case kiRangeEnd:
    case kiCurRangeEnd:
    case kiBoostEnd: return ksEnd;
    default: return ksNone;
  }
}

void TQELTable::BeginKeyEdit(TKeyIndex Index, bool Clear) {
  CheckBrowseMode();
  TKeyBuffer& buffer = KeyBuffer(Index);
  SetCurrentKeyBuffer(&buffer);
  // The buffer is copied to kiSave before any clearing, so Cancel can put it back. The modified
  // flag is taken from the buffer.
  KeyBuffer(kiSave) = buffer;
  if (Clear) InitKeyBuffer(buffer, SettingOf(Index));
  SetState(dsSetKey);
  SetModified(buffer.Modified);
  DataEvent(deDataSetChange, 0);
}

void TQELTable::SetKey() { BeginKeyEdit(kiLookup, true); }
void TQELTable::EditKey() { BeginKeyEdit(kiLookup, false); }
void TQELTable::SetRangeStart() { BeginKeyEdit(kiRangeStart, true); }
void TQELTable::SetRangeEnd() { BeginKeyEdit(kiRangeEnd, true); }
void TQELTable::EditRangeStart() { BeginKeyEdit(kiRangeStart, false); }
void TQELTable::EditRangeEnd() { BeginKeyEdit(kiRangeEnd, false); }

void TQELTable::SetKeyFields(TKeyIndex KeyIndex, const KeyValues& Values) {
  CheckIndexFields();
  TKeyBuffer& buffer = KeyBuffer(KeyIndex);
  EditKeyBufferWith(buffer, [&] {
    InitKeyBuffer(buffer, SettingOf(KeyIndex));
    SetModified(false);
    // Values beyond the key's fields are dropped. Three values for a two-field key set two fields
    // and FieldCount 2, the number of leading fields a search compares.
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(Values.size()), IndexFieldCount());
    for (int32_t i = 0; i < count; ++i) GetIndexField(i)->SetValue(Values[static_cast<size_t>(i)]);
    buffer.FieldCount = static_cast<int16_t>(count);
    buffer.Modified = Modified();
  });
}

void TQELTable::EditKeyBufferWith(TKeyBuffer& Buffer, const std::function<void()>& Fill) {
  TKeyBuffer* previous = CurrentKeyBuffer();
  const bool wasModified = Modified();
  SetCurrentKeyBuffer(&Buffer);
  const TDataSetState saved = SetTempState(dsSetKey);
  try {
    Fill();
  } catch (...) {
    RestoreState(saved);
    SetCurrentKeyBuffer(previous);
    SetModified(wasModified);
    throw;
  }
  RestoreState(saved);
  SetCurrentKeyBuffer(previous);
  SetModified(wasModified);
}

std::vector<uint8_t> TQELTable::KeyBytesOf(const TKeyBuffer& Buffer) {
  // At least one byte, so the extraction target is never empty.
  std::vector<uint8_t> key(static_cast<size_t>(std::max(KeySize(), 1)), 0);
  QELTable()->ExtractKey(StartKey(), Buffer.Data.data(), key.data());
  return key;
}

void TQELTable::fillBufferIntoKeyFields(const uint8_t* RecordBuffer) {
  TKeyBuffer& buffer = KeyBuffer(kiLookup);
  std::memcpy(buffer.Data.data(), RecordBuffer, static_cast<size_t>(RecordSize()));
}

void TQELTable::fillKeyFieldsIntoBuffer(uint8_t* IndexBuffer) {
  QELTable()->ExtractKey(StartKey(), KeyBuffer(kiLookup).Data.data(), IndexBuffer);
}

// ---- Searches ----

bool TQELTable::FindKey(const KeyValues& Values) {
  // Each Find fills the lookup buffer from the values, then runs the matching Goto.
  CheckBrowseMode();
  SetKeyFields(kiLookup, Values);
  return GotoKey();
}

bool TQELTable::FindNearest(const KeyValues& Values) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, Values);
  return GotoNearest();
}

bool TQELTable::FindSmaller(const KeyValues& Values) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, Values);
  return GotoSmaller();
}

bool TQELTable::PrefetchKey(const KeyValues& Values) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, Values);
  return DoGotoKey(false, true);
}

bool TQELTable::PrefetchKey() { return DoGotoKey(false, true); }

bool TQELTable::FindKeyByBuffer(const uint8_t* keyBuffer, int32_t bufLen) {
  CheckBrowseMode();
  CheckIndexFields();
  // Input shorter than the key length is refused; longer input is cut to the record size.
  if (bufLen < KeySize()) DatabaseError(SInvalidFieldSize);
  // Bytes beyond the record do not fit the key buffer: they are cut.
  const int32_t len = std::min(bufLen, RecordSize());
  TKeyBuffer& buffer = KeyBuffer(kiLookup);
  const TDataSetState saved = SetTempState(dsSetKey);
  InitKeyBuffer(buffer, ksNone);
  // The key's bytes lie at the key's position of the record.
  const GetKeyRec& key = QELTable()->KeyRec(StartKey());
  // Copying stops at the end of the record. With record 100 and key offset 90, at most 10 bytes go
  // in.
  const int32_t copy = std::min(len, RecordSize() - static_cast<int32_t>(key.offset));
  // Only changed bytes mark the buffer modified and make every index field count. Identical bytes
  // keep the fresh buffer's FieldCount.
  if (std::memcmp(buffer.Data.data() + key.offset, keyBuffer, static_cast<size_t>(copy)) != 0) {
    std::memcpy(buffer.Data.data() + key.offset, keyBuffer, static_cast<size_t>(copy));
    buffer.FieldCount = static_cast<int16_t>(IndexFieldCount());
    buffer.Modified = true;
  }
  RestoreState(saved);
  return GotoKey();
}

bool TQELTable::DoGotoKey(bool Below, bool Prefetch) {
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  const TKeyBuffer& buffer = KeyBuffer(kiLookup);
  const std::vector<uint8_t> key = KeyBytesOf(buffer);
  // Below searches beneath the key (GotoSmaller). FieldCount limits the comparison to the leading
  // fields that were set.
  const bool found = QELTable()->GetRecordForKey(true, StartKey(), Prefetch, Below, nullptr, key.data(), 0,
                                                 buffer.FieldCount);
  if (found) {
    Resync(rmExact | rmCenter);
    DoAfterScroll();
  }
  return found;
}

bool TQELTable::GotoKey() { return DoGotoKey(false, false); }

bool TQELTable::GotoSmaller() { return DoGotoKey(true, false); }

bool TQELTable::SearchNearest(bool Greater) {
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  const TKeyBuffer& buffer = KeyBuffer(kiLookup);
  const std::vector<uint8_t> key = KeyBytesOf(buffer);
  // An exclusive lookup buffer, or GotoGreater, searches strictly above the key; otherwise at or
  // above it.
  const QELSearchCond kind = Greater || buffer.Exclusive ? QELSEARCHGT : QELSEARCHGEQ;
  const int32_t result = QELTable()->SetToKey(kind, true, key.data(), 0, buffer.FieldCount, StartKey());
  // Unlike DoGotoKey, this resyncs and fires after-scroll whatever the engine answers, and only
  // reports whether it answered 0.
  Resync(rmCenter);
  DoAfterScroll();
  return result == 0;
}

bool TQELTable::GotoNearest() { return SearchNearest(false); }

bool TQELTable::GotoGreater() { return SearchNearest(true); }

bool TQELTable::GotoSameRecord(TQELTable& Table) {
  // EditKey keeps the lookup buffer and Post ends the key edit. Index fields are paired by
  // position through their texts, up to the smaller of the two counts.
  EditKey();
  for (int32_t i = 0; i < IndexFieldCount() && i < Table.IndexFieldCount(); ++i)
    GetIndexField(i)->SetAsString(Table.GetIndexField(i)->AsString());
  Post();
  return GotoKey();
}
