// TDataSet: open and close, state, fields, calculated fields, data events
// and data sources. The ring is in TDataSetRing.cpp, navigation in
// TDataSetMove.cpp, editing in TDataSetEdit.cpp.
#include "dataset/framework/TDataSet.h"

#include <algorithm>

#include "dataset/framework/ApplicationException.h"
#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/FieldClasses.h"
#include "dataset/framework/TDataSource.h"

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // A derived dataset has closed already (its operations are gone now);
  // what is left are the base's buffers and the links of its sources.
  FreeBuffers();
  // Iterates over a copy, so the loop stays valid if a source's DataSetGone changes FDataSources.
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) source->DataSetGone();
}

void TDataSet::CloseForDestroy() {
  // Closes without BeforeClose, AfterClose or the deUpdateState event that SetActive(false) sends;
  // a second call does nothing.
  if (FState == dsInactive) return;
  FState = dsInactive;
  CloseCursor();
}

// ---- Open and close ----

void TDataSet::SetActive(bool Value) {
  if (Active() == Value) return;
  if (Value) {
    DoBeforeOpen();
    FInternalOpenComplete = false;
    try {
      OpenCursor();
    } catch (...) {
      // A failed open leaves the dataset inactive, with its cursor and buffers closed, and
      // rethrows the error.
      FState = dsInactive;
      CloseCursor();
      throw;
    }
    // Only DoInternalOpen sets the flag, after InternalOpen returns; if it is still false the open
    // is dropped quietly, with no after-open events.
    if (!FInternalOpenComplete) {
      FState = dsInactive;
      CloseCursor();
      return;
    }
    // The deUpdateState event reaches sources only once the cursor is ready; AfterScroll fires
    // only when there is a record to stand on.
    SetState(dsBrowse);
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
  } else {
    // BeforeClose runs while the dataset is still open; sources learn of dsInactive before the
    // cursor and buffers go.
    DoBeforeClose();
    SetState(dsInactive);
    CloseCursor();
    DoAfterClose();
  }
}

void TDataSet::OpenCursor() {
  FState = dsOpening;
  DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Remembers whether the field list was empty at open, so CloseCursor destroys only fields that
  // did not exist before.
  FDefaultFields = FFields.Count() == 0;
  InternalOpen();
  FInternalOpenComplete = true;
  FCalcBuffer = nullptr;
  FBOF = true;
  FEOF = true;
  UpdateBufferCount();
  FBOF = true;  // before the first record, also when records were fetched
}

void TDataSet::CloseCursor() {
  FreeBuffers();
  FBufferCount = 0;
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
  FModified = false;
  // InternalClose runs only for an open cursor, so CloseCursor also serves after a failed or
  // partial open.
  if (IsCursorOpen()) InternalClose();
  BindFields(false);
  if (FDefaultFields) DestroyFields();
}

void TDataSet::CheckActive() {
  if (!Active()) DatabaseError(SDataSetClosed);
}

void TDataSet::CheckInactive() {
  if (Active()) DatabaseError(SDataSetOpen);
}

void TDataSet::UpdateFieldDefs() {
  // Definitions are re-read only when marked stale; a dePropertyChange data event marks them.
  if (!FFieldDefs.Updated()) InternalInitFieldDefs();
}

// ---- State ----

void TDataSet::SetState(TDataSetState Value) {
  if (FState == Value) return;
  FState = Value;
  // Each real state change clears the modified flag and notifies the sources.
  FModified = false;
  DataEvent(deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  const TDataSetState saved = FState;
  // Raising FDisableCount keeps DataEvent from reaching sources until RestoreState; each call must
  // be paired with one RestoreState.
  FState = Value;
  ++FDisableCount;
  return saved;
}

void TDataSet::RestoreState(TDataSetState Value) {
  FState = Value;
  --FDisableCount;
}

void TDataSet::DisableControls() { ++FDisableCount; }

void TDataSet::EnableControls() {
  // Surplus calls are ignored; the call that brings the count to 0 sends one deDataSetChange so
  // controls refresh once.
  if (FDisableCount == 0) return;
  if (--FDisableCount == 0) DataEvent(deDataSetChange, 0);
}

// ---- Fields ----

TField* TDataSet::FindField(StringView Name) { return FFields.FindField(Name); }

TField* TDataSet::FieldByName(StringView Name) { return FFields.FieldByName(Name); }

std::vector<TField*> TDataSet::GetFieldList(const String& Names) {
  std::vector<TField*> result;
  size_t start = 0;
  // The <= bound reads a name after the last ';'; empty names are skipped, e.g. "A;;B;" yields A
  // and B.
  while (start <= Names.size()) {
    size_t end = Names.find(u';', start);
    if (end == String::npos) end = Names.size();
    const String name = Names.substr(start, end - start);
    if (!name.empty()) result.push_back(FieldByName(name));
    start = end + 1;
  }
  return result;
}

TField* TDataSet::AddField(std::unique_ptr<TField> Field) {
  CheckInactive();
  // A duplicate raises before the field is attached, and the rejected field is freed with its
  // unique_ptr.
  if (FFields.FindField(Field->FieldName()) != nullptr) DatabaseErrorFmt(SDuplicateFieldName, Field->FieldName());
  Field->SetDataSet(this);
  return FFields.Add(std::move(Field));
}

void TDataSet::CreateFields() {
  for (int32_t i = 0; i < FFieldDefs.Count(); ++i) {
    const TFieldDef& def = FFieldDefs.Item(i);
    std::unique_ptr<TField> field = CreateDefaultField(def.DataType, def.Name, def.Size, def.Required);
    field->SetDataSet(this);
    // Field numbers count from 1 in definition order.
    field->SetFieldNo(i + 1);
    FFields.Add(std::move(field));
  }
}

void TDataSet::BindFields(bool Binding) {
  FCalcFieldsSize = 0;
  FInternalCalcFields = false;
  for (int32_t i = 0; i < FFields.Count(); ++i) {
    TField* field = FFields.Field(i);
    if (!Binding) {
      // Unbinding clears only data fields' numbers; other kinds keep their offsets until the next
      // bind.
      if (field->FieldKind() == fkData) field->SetFieldNo(0);
      continue;
    }
    switch (field->FieldKind()) {
      case fkData: {
        const int32_t def = FFieldDefs.IndexOf(field->FieldName());
        if (def < 0) DatabaseErrorFmt(SFieldDefNotFound, field->FieldName());
        field->SetFieldNo(def + 1);
        break;
      }
      case fkInternalCalc:
        FInternalCalcFields = true;
        [[fallthrough]];
      case fkCalculated:
      case fkLookup:
        field->SetFieldNo(0);
        field->SetOffset(FCalcFieldsSize);
        // Calculated kinds share one calc area in field order, each slot DataSize plus one byte;
        // e.g. two 8-byte fields get offsets 0 and 9, 18 bytes in all.
        FCalcFieldsSize += field->DataSize() + 1;
        break;
    }
  }
}

void TDataSet::DestroyFields() { FFields.Clear(); }

// ---- Calculated fields ----

void TDataSet::GetCalcFields(uint8_t* Buffer) {
  // Nothing to compute without a calc area, an internal calc field or a handler.
  if (FCalcFieldsSize == 0 && !FInternalCalcFields && !OnCalcFields) return;
  const TDataSetState saved = FState;
  // dsCalcFields holds for the calculation and the previous state returns on every exit, also when
  // a handler raises.
  FState = dsCalcFields;
  try {
    CalculateFields(Buffer);
  } catch (...) {
    FState = saved;
    throw;
  }
  FState = saved;
}

void TDataSet::CalculateFields(uint8_t* Buffer) {
  // The previous calc buffer is restored afterwards, so a nested call leaves the outer one intact.
  uint8_t* previous = FCalcBuffer;
  FCalcBuffer = Buffer;
  try {
    ClearCalcFields(Buffer);
    for (int32_t i = 0; i < FFields.Count(); ++i)
      if (FFields.Field(i)->FieldKind() == fkLookup) CalcLookupValue(FFields.Field(i));
    DoOnCalcFields();
  } catch (...) {
    FCalcBuffer = previous;
    throw;
  }
  FCalcBuffer = previous;
}

void TDataSet::CalcLookupValue(TField* Field) {
  TDataSet* lookup = Field->LookupDataSet();
  if (lookup == nullptr || !lookup->Active()) return;
  std::vector<Variant> keys;
  for (TField* key : GetFieldList(Field->KeyFields())) {
    Variant value = key->Value();
    // A null key value stops the lookup, leaving the field as ClearCalcFields left it.
    if (std::holds_alternative<std::monostate>(value)) return;
    keys.push_back(std::move(value));
  }
  Field->SetValue(lookup->Lookup(Field->LookupKeyFields(), keys, Field->LookupResultField()));
}

void TDataSet::UpdateCalcFields() {
  // Skipped while entering keys, and on an empty dataset unless a record is being inserted.
  if (FState == dsSetKey || (FRecordCount == 0 && FState != dsInsert)) return;
  if (FCalcFieldsSize == 0 && !FInternalCalcFields && !OnCalcFields) return;
  UpdateCursorPos();
  GetCalcFields(ActiveBuffer());
}

bool TDataSet::DoFilterRecord(uint8_t* Buffer) {
  if (!OnFilterRecord) return true;
  uint8_t* previous = FFilterBuffer;
  FFilterBuffer = Buffer;
  bool accept = true;
  // FFilterBuffer holds the candidate record while the handler runs in dsFilter; both return to
  // their previous values even when the handler raises.
  const TDataSetState saved = SetTempState(dsFilter);
  try {
    OnFilterRecord(*this, accept);
  } catch (...) {
    RestoreState(saved);
    FFilterBuffer = previous;
    throw;
  }
  RestoreState(saved);
  FFilterBuffer = previous;
  return accept;
}

// ---- Optional operations of the base ----

void TDataSet::InternalPost() {
  for (int32_t i = 0; i < FFields.Count(); ++i) {
    TField* field = FFields.Field(i);
    // Only writable data fields must have a value; required calculated or lookup fields are not
    // checked.
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull())
      DatabaseErrorFmt(SFieldRequired, field->DisplayName());
  }
}

void TDataSet::InternalHandleException(const std::exception& E) { HandleApplicationException(E); }

bool TDataSet::FindRecord(bool Restart, bool GoForward) {
  (void)Restart;
  (void)GoForward;
  FFound = false;
  return false;
}

int32_t TDataSet::GetRecordCount() { DatabaseError(SNotSupported); }

bool TDataSet::IsSequenced() { return true; }

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  (void)Field;
  (void)Mode;
  return nullptr;
}

bool TDataSet::GetCurrentRecord(uint8_t* Buffer) {
  (void)Buffer;
  return false;
}

bool TDataSet::Locate(const String& KeyFields, const std::vector<Variant>& KeyValues, uint32_t Options) {
  (void)KeyFields;
  (void)KeyValues;
  (void)Options;
  return false;
}

Variant TDataSet::Lookup(const String& KeyFields, const std::vector<Variant>& KeyValues, const String& ResultFields) {
  (void)KeyFields;
  (void)KeyValues;
  (void)ResultFields;
  return Variant{};
}

void TDataSet::SetFiltered(bool Value) {
  if (FFiltered == Value) return;
  FFiltered = Value;
  // Switching the filter on an open dataset moves to the first record.
  if (Active()) First();
}

void TDataSet::SetFilterText(const String& Value) { FFilterText = Value; }

void TDataSet::SetFilterOptions(TFilterOptions Value) { FFilterOptions = Value; }

// ---- Data events and sources ----

void TDataSet::DataEvent(TDataEvent Event, intptr_t Info) {
  switch (Event) {
    case deFieldChange: {
      auto* field = reinterpret_cast<TField*>(Info);
      // Changes to data and internal calc fields mark the record modified; calculated and lookup
      // changes do not.
      if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) SetModified(true);
      if (field->OnChange) field->OnChange(*field);
      if (FAutoCalcFields) UpdateCalcFields();
      break;
    }
    case dePropertyChange: FFieldDefs.SetUpdated(false); break;
    default: break;
  }
  // The field's OnChange and recalculation above run even when sources are skipped.
  if (ControlsDisabled() || FState == dsBlockRead) return;
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) source->DataEvent(Event, Info);
}

bool TDataSet::IsLinkedTo(TDataSource* Source) {
  int guard = 0;
  // The guard stops the walk after 1000 links, so a cycle among other datasets ends with false.
  while (Source != nullptr && guard++ < 1000) {
    TDataSet* dataSet = Source->DataSet();
    if (dataSet == nullptr) return false;
    if (dataSet == this) return true;
    Source = dataSet->GetDataSource();
  }
  return false;
}

void TDataSet::AddDataSource(TDataSource* Source) {
  FDataSources.push_back(Source);
  // The buffer count is recomputed whenever a source is added or removed.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* Source) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), Source), FDataSources.end());
  UpdateBufferCount();
}
