// TQELDataSet: open and close, field definitions.
#include <algorithm>

#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/framework/FieldClasses.h"
#include "dataset/table/TQELDataSet.h"
#include "platform/ui_hooks.h"

namespace {

// The default database's handle serves as the task number given to the engine's open and
// field-definition calls. Without a default database the task number is 0.
int32_t TaskNumber() {
  TQELDatabase* database = QELDefaultDatabase();
  return database != nullptr ? database->hVornixs() : 0;
}

}  // namespace

// Closing, or activating an already active dataset, passes straight to the framework. A real open
// counts the exclusive speed locks taken while the inherited open runs, and InternalOpen takes one
// of them.
void TQELDataSet::SetActive(bool Value) {
  if (!Value || Active()) {
    TDataSet::SetActive(Value);
    return;
  }
  const int32_t before = FExklLocks;
  TDataSet::SetActive(true);
  // The speed lock is released only for a rise of exactly one: before 2 and after 3 unlocks. Any
  // other change, or no change while FUseExklSpeedLocks is set, shows a message instead and
  // releases nothing.
  if (FExklLocks == before + 1) SpeedUnlockExklusiv(true);
  else if (FExklLocks != before || FUseExklSpeedLocks)
    platform::MessageBox(u"Speedlockproblem bei open", u"", platform::kMbOk);
}

// The engine builds its field layout from the open name and the work header file. Then every
// engine field is copied into FieldDefs in engine order. FieldDefs counts as not updated until the
// whole copy is done.
void TQELDataSet::InternalInitFieldDefs() {
  FieldDefs().SetUpdated(false);
  const String header = DoGetWorkHeaderFile();
  const bool complete = FQELTable->DoInitFieldDef(TaskNumber(), MakeOpenDBName(true), FDelFldOverhead,
                                                  FQELCompress, FWorkKuerzel, header);
  // When DoInitFieldDef answers false, OnDelFldOverhead is called (if assigned) before the
  // definitions are rebuilt.
  if (!complete && OnDelFldOverhead) OnDelFldOverhead(*this);
  FieldDefs().Clear();
  for (int32_t i = 0; i < FQELTable->Fields().GetCount(); ++i)
    FieldDefs().Add(FQELTable->Fields().GetFieldOfIdx(i)->GetNativeFldDef());
  FieldDefs().SetUpdated(true);
}

// Hidden fields, number ranges and display formats from the record layout;
// an error leaves that field as it is.
void TQELDataSet::PrepareFieldsForOpen() {
  for (int32_t i = 0; i < FieldCount(); ++i) {
    TField* field = Fields().Field(i);
    // Only fields with FieldNo > 0 are looked up by name in the engine layout. All other fields,
    // and names the layout does not know, are skipped.
    TQELFld* layout = field->FieldNo() > 0 ? FQELTable->Fields().FindField(field->FieldName()) : nullptr;
    if (layout == nullptr) continue;
    try {
      if (field->Visible() && layout->Hidden()) field->SetVisible(false);
      if (auto* number = dynamic_cast<TNumericField*>(field)) {
        double min = 0;
        double max = 0;
        TFieldType type = field->DataType();
        // The range is applied only when the layout reports one, so both bounds change together.
        if (layout->GetMinMaxRange(min, max, type)) {
          number->SetMinValue(min);
          number->SetMaxValue(max);
        }
      }
      if (auto* real = dynamic_cast<TFloatField*>(field)) {
        // A float field shows the layout's count of decimals: QELNLen 2 gives "#0.00". A negative
        // length is clamped to 0, which gives "#0.".
        const String format = u"#0." + String(static_cast<size_t>(std::max(0, layout->QELNLen())), u'0');
        real->SetDisplayFormat(format);
        real->SetEditFormat(format);
      }
      if (auto* date = dynamic_cast<TDateTimeField*>(field))
        date->SetDisplayFormat(field->DataType() == ftDate ? u"dd/mm/yyyy" : u"dd/mm/yyyy hh:mm");
    } catch (...) {
    }
  }
}

// The engine file is opened first. Its result is checked only after field definitions, fields and
// their layout settings are in place, so a failing open raises with the fields already bound.
void TQELDataSet::InternalOpen() {
  cNameServer::NameServer();
  TQELDatabase* database = QELDefaultDatabase();
  if (database != nullptr && database->AutoConnect() && !database->Connected()) database->DoAutoConnect();
  if (!FQELTable) RaiseDBError(kQELErrGeneral, u"TestQELTable");
  const int32_t opened = FQELTable->Open(TaskNumber(), MakeOpenDBName(true));

  // Field definitions are read on the first open only; later opens reuse them.
  if (FirstOpen) {
    InternalInitFieldDefs();
    FirstOpen = false;
  }
  if (DefaultFields()) {
    CreateFields();
    FHasFieldCreated = true;
    DoAutoTranslateWithLastSprache();
  }
  BindFields(true);
  PrepareFieldsForOpen();
  if (opened != 0) RaiseDBError(opened, u"InternalOpen");

  SpeedLockExklusiv(false);  // released by SetActive once the open is complete
  // A named index picks the current key by name, and an unknown name (key 0) raises
  // kQELErrKeyName. Without a name, the FAktKey kept from before must still be valid.
  if (!FIdxName.empty()) {
    const int32_t key = FQELTable->GetNoOfKey(FIdxName);
    if (key == 0) RaiseDBError(kQELErrKeyName, FIdxName);
    FAktKey = key;
  } else if (!FQELTable->IsValidKey(FAktKey)) {
    RaiseDBError(kQELErrGeneral, u"InternalOpen->AktKey is not valid");
  }
  FRecordSize = FQELTable->GetRecLength();
  SetBookmarkSize(FQELTable->GetLenBookmark());
  ReadKeyLayout();
  FIndexDefs.Clear();
  // Index definitions cover keys 1 to MaxKeys, and the key name is looked up zero-based. A key
  // over fields A and B is listed as "A;B".
  for (int32_t key = 1; key <= FQELTable->GetQELHdrRecord().MaxKeys; ++key) {
    const QELIDXDesc& desc = FQELTable->GetIndexDesc(key);
    String names;
    for (int32_t f = 0; f < desc.iFldsInKey; ++f) {
      if (f > 0) names += u";";
      names += desc.aiKeyFlds[static_cast<size_t>(f)]->Name();
    }
    FIndexDefs.Add(FQELTable->GetKeyName(key - 1), names);
  }
  FIndexDefs.SetUpdated(true);
  // The key buffers start with the fields' initial values; a layout whose
  // fields reach beyond the record leaves them zeroed (a key edit
  // initialises its buffer again).
  for (TKeyBuffer& buffer : FKeyBuffers) {
    try {
      InitKeyBuffer(buffer, ksNone);
    } catch (const TQELDataSetException&) {
      buffer = TKeyBuffer{};
      // The fallback buffer has the same size InitKeyBuffer gives, record size plus 6 bytes, all
      // zero.
      buffer.Data.assign(static_cast<size_t>(FRecordSize) + 6, 0);
    }
  }

  // Record buffer layout: record, calculated fields, a 4-byte blob slot per blob field, record
  // info, bookmark. Example: record 100, calculated 20 and two blob fields put the blob cache at
  // 120, the record info at 128 and the bookmark at 128 + kRecInfoSize.
  int32_t blobFields = 0;
  for (int32_t i = 0; i < FieldCount(); ++i) blobFields += IsBlobFieldType(Fields().Field(i)->DataType()) ? 1 : 0;
  FBlobCacheOfs = FRecordSize + CalcFieldsSize();
  FRecInfoOfs = FBlobCacheOfs + 4 * blobFields;
  FBookmarkOfs = FRecInfoOfs + kRecInfoSize;
  FRecBufSize = FBookmarkOfs + BookmarkSize();

  if (FQELTable->FieldGroup() != 0) ApplyFieldGroup();
  FQELTable->SetOnStart(FAktKey);
  // A filter text always gets a compiled expression. The engine applies it now only when Filtered
  // is set; FindRecord switches it on just for its search otherwise.
  if (!Filter().empty()) {
    FExprFilter = CreateFilter(Filter(), FilterOptions());
    if (Filtered()) FQELTable->ActivateFilter(FExprFilter.get(), FilterOptions());
  }
  RegisterOpenTable(FDatabase, this, true);
  if (FQuiqeFindField) RebuildFieldCache();
}

// Reverses InternalOpen. The filter is taken out of the engine before its expression is destroyed.
// FExklLocks returns to 0, so the next SetActive counts from a clean base.
void TQELDataSet::InternalClose() {
  RegisterOpenTable(FDatabase, this, false);
  for (TKeyBuffer& buffer : FKeyBuffers) buffer = TKeyBuffer{};
  FKeyBuffer = nullptr;
  if (FExprFilter) FQELTable->DeactivateFilter(FExprFilter.get());
  FExprFilter.reset();
  FQuiqeFindList.reset();
  FQELTable->Close();
  FIndexFieldCount = 0;
  FKeySize = 0;
  FExklLocks = 0;
}

// A key buffer: header and record zeroed; a start bound of 0 bytes and an
// end bound of 255 bytes with QELRanges, otherwise the fields' initial
// values.
void TQELDataSet::InitKeyBuffer(TKeyBuffer& Buffer, TKeySetting Setting) {
  Buffer = TKeyBuffer{};
  // Record size plus 6 bytes, all zero.
  Buffer.Data.assign(static_cast<size_t>(FRecordSize) + 6, 0);
  if (Setting == ksStart && FRangeQELKompatible) return;
  if (Setting == ksEnd && FRangeQELKompatible) {
    // Only the record bytes become 0xFF; the 6 extra bytes stay zero.
    std::fill(Buffer.Data.begin(), Buffer.Data.begin() + FRecordSize, 0xFF);
    return;
  }
  FQELTable->Fields().InitRecord(0, Buffer.Data.data());
}
