// TQELDataSet: fields that are not stored in the record (calculated, lookup
// and external fields) and the emptiness of a field's value.
#include <cmath>

#include "core/text/codec.h"

#include "dataset/errors/TQELDataSetException.h"
#include "dataset/framework/DataSetClock.h"
#include "dataset/framework/FieldClasses.h"
#include "dataset/table/TQELDBExternalFields.h"
#include "dataset/table/TQELDataSet.h"
#include "dataset/table/TQELStringField.h"

namespace {

// Builds the unattached field object for an external field of the given type; string and memo
// types receive Size, while numeric, date and date-time fields ignore it. Any other type raises
// kQELErrUnknownExtFldTyp with the type's name.
std::unique_ptr<TField> MakeExternField(TFieldType FieldType, const String& Name, const String& displayFormat,
                                        int32_t Size) {
  switch (FieldType) {
    case ftString: return std::make_unique<TQELStringField>(Name, Size);
    case ftWideString: return std::make_unique<TQELWideStringField>(Name, Size);
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftLargeint: {
      std::unique_ptr<TField> field = CreateDefaultField(FieldType, Name, 0, false);
      // Only numeric types reach this branch, so the cast matches the field that
      // CreateDefaultField returns; an empty displayFormat leaves the field's default formatting
      // unchanged.
      if (!displayFormat.empty()) static_cast<TNumericField*>(field.get())->SetDisplayFormat(displayFormat);
      return field;
    }
    case ftDate: return std::make_unique<TDateField>(Name);
    case ftDateTime: return std::make_unique<TDateTimeField>(Name);
    case ftMemo: return std::make_unique<TMemoField>(Name, Size);
    case ftWideMemo: return std::make_unique<TWideMemoField>(Name, Size);
    default:
      RaiseQELDataSetError(kQELErrUnknownExtFldTyp,
                           u"Falscher externer Feldtyp: " + Utf8ToUnicode(FieldTypeName(FieldType)));
  }
}

}  // namespace

// Creates the external-field list on first use and returns that same list on later calls. If
// FExternalEditFields holds an object of another type, a new list replaces it.
TQELDBExternalFields& TQELDataSet::ExternalFields() {
  auto* list = dynamic_cast<TQELDBExternalFields*>(FExternalEditFields.get());
  if (list == nullptr) {
    auto made = std::make_unique<TQELDBExternalFields>(this);
    // The address is taken before the move; moving the unique_ptr does not move the object, so the
    // pointer stays valid.
    list = made.get();
    FExternalEditFields = std::move(made);
  }
  return *list;
}

// Shared worker for the three AddExtern wrappers. It creates the field, sets its kind, label and
// visibility, and adds it to the dataset. It then optionally marks the field editable and
// optionally turns it into a lookup field.
TField* TQELDataSet::AddExternLookupFieldExt(TFieldType FieldType, const String& Name, const String& displayFormat,
                                             const String& ResultField, const String& LookUpKey, TDataSet* LookUpDB,
                                             const String& SourceKeyFields, bool canModifyField, bool Visible,
                                             bool Calculated, int32_t Size, const String& DisplayName) {
  // The stored fields come first, so that the new one stands beside them
  // (a dataset with fields of its own makes no default fields at the open).
  if (FieldCount() == 0) {
    UpdateFieldDefs();
    CreateFields();
  }
  std::unique_ptr<TField> made = MakeExternField(FieldType, Name, displayFormat, Size);
  // This kind is provisional. When LookUpDB is given, the field becomes fkLookup below, whatever
  // Calculated says.
  made->SetFieldKind(Calculated ? fkCalculated : fkData);
  made->SetDisplayLabel(DisplayName);
  made->SetVisible(Visible);
  TField* field = AddField(std::move(made));
  // Only calculated text fields can be made editable. Both TQELStringField and TQELWideStringField
  // set FCanModify, and the field's name is recorded in ExternalFields so that edits to it can be
  // tracked.
  if (canModifyField && Calculated) {
    if (auto* text = dynamic_cast<TQELStringField*>(field)) text->FCanModify = true;
    else if (auto* wide = dynamic_cast<TQELWideStringField*>(field)) wide->FCanModify = true;
    else RaiseQELDataSetError(kQELErrGeneral, u"Not supported edit-calcfieldtyp");
    ExternalFields().AddField(Name);
  }
  // A lookup finds the row in LookUpDB whose LookUpKey fields match this dataset's SourceKeyFields
  // and shows that row's ResultField.
  if (LookUpDB != nullptr) {
    field->SetFieldKind(fkLookup);
    field->SetKeyFields(SourceKeyFields);
    field->SetLookupDataSet(LookUpDB);
    field->SetLookupKeyFields(LookUpKey);
    field->SetLookupResultField(ResultField);
  }
  return field;
}

TField* TQELDataSet::AddExternLookupField(TFieldType FieldType, const String& Name, const String& displayFormat,
                                          const String& ResultField, const String& LookUpKey, TDataSet* LookUpDB,
                                          const String& SourceKeyFields, bool Visible, bool Calculated, int32_t Size,
                                          const String& DisplayName) {
  // Same as the Ext form, with canModifyField fixed to false.
  return AddExternLookupFieldExt(FieldType, Name, displayFormat, ResultField, LookUpKey, LookUpDB, SourceKeyFields,
                                 false, Visible, Calculated, Size, DisplayName);
}

TField* TQELDataSet::AddExternField(TFieldType FieldType, const String& Name, const String& displayFormat,
                                    bool Visible, bool Calculated, int32_t Size, const String& DisplayName) {
  // A plain external field: no lookup source and not editable.
  return AddExternLookupFieldExt(FieldType, Name, displayFormat, u"", u"", nullptr, u"", false, Visible, Calculated,
                                 Size, DisplayName);
}

TField* TQELDataSet::AddExternFieldExt(TFieldType FieldType, const String& Name, const String& displayFormat,
                                       bool canModifyField, bool Visible, bool Calculated, int32_t Size,
                                       const String& DisplayName) {
  // Like AddExternField, but the caller chooses whether a calculated text field may be edited.
  return AddExternLookupFieldExt(FieldType, Name, displayFormat, u"", u"", nullptr, u"", canModifyField, Visible,
                                 Calculated, Size, DisplayName);
}

// Emptiness depends on the data type. Integer types and floats are empty at zero, and a date-time
// is empty at the zero date-time.
bool TQELDataSet::isFieldEmpty(TField* Field) {
  switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint: return Field->AsLargeInt() == 0;
    case ftFloat: return Field->AsFloat() == 0;
    case ftDate: return std::floor(Field->AsDateTime()) == std::floor(DataSetToday());
    case ftDateTime: return Field->AsDateTime() == 0;
    default: {
      // Any other type is empty when its text holds no characters or only NUL characters; for
      // example, "" and "\0\0" are both empty.
      const String text = Field->AsString();
      return text.find_first_not_of(u'\0') == String::npos;
    }
  }
}
