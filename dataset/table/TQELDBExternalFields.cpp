/*
 * Keeps a text for each named external field that comes from callbacks rather than from the
 * record, and hooks the calc-edit text events of the dataset's string field of that name. Reading
 * a field's text calls GetFieldData and editing it stores the text and marks the table modified.
 * The list's edit mode is tied to the record that was active when it started. setEditMode or
 * setInsertMode start it, beforePost hands the texts to the set callbacks, and afterPost or
 * cancelEditMode end it and clear the texts.
 */
#include "dataset/table/TQELDBExternalFields.h"

#include "dataset/errors/TQELDataSetException.h"
#include "dataset/framework/TField.h"
#include "dataset/table/TQELDataSet.h"
#include "dataset/table/TQELStringField.h"

namespace {

// Strips only trailing u' ' characters, so "ab  " becomes "ab"; leading blanks and tabs stay.
String WithoutTrailingBlanks(String Text) {
  while (!Text.empty() && Text.back() == u' ') Text.pop_back();
  return Text;
}

}  // namespace

// ---- TQELDBExternalField ----

TQELDBExternalField::TQELDBExternalField(TQELDBExternalFields* extFields, const String& fieldName,
                                         TQELDataSet* table, int32_t index)
    : cNamedListEle(fieldName), FIndex(index), FExtFields(extFields) {
  // When no field of this name exists, or it is neither string class, no events are hooked.
  TField* field = table->FindField(fieldName);
  auto getText = [this](TField& Field, String& Text, bool DisplayText) { FieldGetTextEvent(Field, Text, DisplayText); };
  auto setText = [this](TField& Field, const String& Text) { FieldSetTextEvent(Field, Text); };
  if (auto* text = dynamic_cast<TQELStringField*>(field)) {
    text->FOnGetCalcEditText = getText;
    text->FOnSetCalcEditText = setText;
  } else if (auto* wide = dynamic_cast<TQELWideStringField*>(field)) {
    wide->FOnGetCalcEditText = getText;
    wide->FOnSetCalcEditText = setText;
  }
}

void TQELDBExternalField::SetFieldData(const String& Value) { FFieldData = WithoutTrailingBlanks(Value); }

String TQELDBExternalField::GetFieldData() {
  // While the list edits the active record, the stored text is answered unchanged, so typed edits
  // are not overwritten by a new fetch.
  if (!FExtFields->EditsActiveRecord()) {
    FFieldData.clear();
    callGetFieldData();
    FFieldData = WithoutTrailingBlanks(FFieldData);
  }
  return FFieldData;
}

void TQELDBExternalField::FieldGetTextEvent(TField& Field, String& Text, bool DisplayText) {
  (void)Field;
  (void)DisplayText;
  Text = GetFieldData();
}

void TQELDBExternalField::FieldSetTextEvent(TField& Field, const String& Text) {
  (void)Field;
  // The table is marked modified only for a changed text; unlike SetFieldData, the text is stored
  // with its trailing blanks.
  if (Text != FFieldData) FExtFields->Table()->SetIsModified(true);
  FFieldData = Text;
}

void TQELDBExternalField::callGetFieldData() {
  // The field's own callback takes precedence over the list-wide one; with neither, FFieldData
  // keeps what it held, which is empty when called from GetFieldData.
  if (OnGetFieldData) OnGetFieldData(*FExtFields, *this, FFieldData);
  else if (FExtFields->OnGetFieldDataX) FExtFields->OnGetFieldDataX(*FExtFields, *this, FFieldData);
}

void TQELDBExternalField::callSetFieldData() {
  if (OnSetFieldData) OnSetFieldData(*FExtFields, *this, FFieldData);
  else if (FExtFields->OnSetFieldDataX) FExtFields->OnSetFieldDataX(*FExtFields, *this, FFieldData);
}

// ---- TQELDBExternalFields ----

TQELDBExternalFields::TQELDBExternalFields(TQELDataSet* table) : FTable(table) {}

TQELDBExternalFields::~TQELDBExternalFields() { Clear(); }

TQELDBExternalField* TQELDBExternalFields::AddField(const String& fieldName) {
  // The index is the field's position in the list when it is added.
  auto* field = new TQELDBExternalField(this, fieldName, FTable, Count());
  Add(field);
  return field;
}

TQELDBExternalField* TQELDBExternalFields::FieldByName(const String& name) {
  for (int32_t i = 0; i < Count(); ++i)
    if (getExtField(i)->Name() == name) return getExtField(i);
  // Names compare exactly; an unknown name raises kQELErrGeneral instead of answering null.
  RaiseQELDataSetError(kQELErrGeneral, u"ExternalField not found [" + name + u"]");
}

bool TQELDBExternalFields::EditsActiveRecord() const {
  return FEditMode && FActiveRecord == FTable->ActiveRecord();
}

void TQELDBExternalFields::TakeKeyAndRecord() {
  FEditKey.clear();
  // FEditKey gets the text of every dataset field whose FieldNo matches a key field number, in
  // key-field order.
  for (int32_t i = 0; i < FTable->IndexFieldCount(); ++i) {
    const int32_t fieldNo = FTable->IndexFieldNo(i);
    for (int32_t f = 0; f < FTable->FieldCount(); ++f)
      if (FTable->Fields().Field(f)->FieldNo() == fieldNo) FEditKey.push_back(FTable->Fields().Field(f)->AsString());
  }
  FActiveRecord = FTable->ActiveRecord();
}

void TQELDBExternalFields::ClearTexts() {
  for (int32_t i = 0; i < Count(); ++i) getExtField(i)->ClearFieldData();
}

void TQELDBExternalFields::setEditMode() {
  // Edit mode stays off while filling, so GetFieldData fetches through the callback.
  FEditMode = false;
  if (OnSetEditMode) {
    OnSetEditMode(*this);
  } else {
    for (int32_t i = 0; i < Count(); ++i) {
      TQELDBExternalField* ext = getExtField(i);
      TField* field = FTable->FindField(ext->Name());
      // The dataset field's text is taken when such a field exists, else the callback's text.
      ext->SetFieldData(field != nullptr ? field->AsString() : ext->GetFieldData());
    }
  }
  FEditMode = true;
  TakeKeyAndRecord();
}

void TQELDBExternalFields::setInsertMode() {
  // Insert mode starts from empty texts.
  cancelEditMode();
  FEditMode = true;
  TakeKeyAndRecord();
}

void TQELDBExternalFields::cancelEditMode() {
  FEditMode = false;
  FEditKey.clear();
  FActiveRecord = -1;
  ClearTexts();
}

void TQELDBExternalFields::beforePost() {
  // OnBeforePost, when set, replaces the per-field set callbacks.
  if (!FEditMode) return;
  if (OnBeforePost) {
    OnBeforePost(*this);
    return;
  }
  for (int32_t i = 0; i < Count(); ++i) getExtField(i)->callSetFieldData();
}

void TQELDBExternalFields::afterPost() { cancelEditMode(); }
