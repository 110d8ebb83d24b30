// External fields: editable calculated text fields of a table whose values
// live beside the record. The program keeps the values; the list hands them
// over through events and runs the edit cycle the dataset drives
// (IQELExternalEditFields):
//   edit begins   every field takes its text (OnSetEditMode instead when
//                 set); the texts of the key fields and the active record
//                 are kept
//   insert begins the texts cleared; edit mode on
//   reading       the text held while the active record is edited, else
//                 fetched (the field's OnGetFieldData, else the list's
//                 OnGetFieldDataX), without trailing blanks
//   changing      a new text sets the table's Modified
//   before post   the field's OnSetFieldData (else the list's
//                 OnSetFieldDataX) once per field in the order added
//                 (OnBeforePost instead when set)
//   after post, cancel: edit mode off, every text cleared
// Single caller thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/lists/cNamedList.h"
#include "core/text/text.h"
#include "dataset/table/IQELExternalEditFields.h"

class TField;
class TQELDataSet;
class TQELDBExternalFields;

class TQELDBExternalField : public cNamedListEle {
 public:
  using TGetFieldData = std::function<void(TQELDBExternalFields& List, TQELDBExternalField& Field, String& Text)>;
  using TSetFieldData =
      std::function<void(TQELDBExternalFields& List, TQELDBExternalField& Field, const String& Text)>;

  // Points the get and set events of the table's field of that name (a
  // TQELStringField or TQELWideStringField) at this one.
  TQELDBExternalField(TQELDBExternalFields* extFields, const String& fieldName, TQELDataSet* table, int32_t index);

  // Stores a text without its trailing blanks.
  void SetFieldData(const String& Value);
  // The current text (fetched when the active record is not being edited).
  String GetFieldData();
  void FieldGetTextEvent(TField& Field, String& Text, bool DisplayText);
  void FieldSetTextEvent(TField& Field, const String& Text);
  void callGetFieldData();
  void callSetFieldData();
  void ClearFieldData() { FFieldData.clear(); }
  int32_t Index() const { return FIndex; }

  TGetFieldData OnGetFieldData;
  TSetFieldData OnSetFieldData;

 private:
  String FFieldData;
  int32_t FIndex;
  TQELDBExternalFields* FExtFields;
};

class TQELDBExternalFields : public cNamedList, public IQELExternalEditFields {
 public:
  explicit TQELDBExternalFields(TQELDataSet* table);
  ~TQELDBExternalFields() override;

  TQELDBExternalField* AddField(const String& fieldName);
  // Missing: -1 "ExternalField not found [" + name + "]".
  TQELDBExternalField* FieldByName(const String& name);
  TQELDBExternalField* getExtField(int32_t idx) { return ItemAs<TQELDBExternalField>(idx); }

  void setEditMode() override;
  void setInsertMode() override;
  void cancelEditMode() override;
  void beforePost() override;
  void afterPost() override;

  bool EditMode() const { return FEditMode; }
  const std::vector<String>& EditKey() const { return FEditKey; }
  int32_t ActiveRecord() const { return FActiveRecord; }
  // Whether the table's active record is the one being edited.
  bool EditsActiveRecord() const;
  TQELDataSet* Table() const { return FTable; }

  TQELDBExternalField::TGetFieldData OnGetFieldDataX;
  TQELDBExternalField::TSetFieldData OnSetFieldDataX;
  std::function<void(TQELDBExternalFields&)> OnBeforePost;
  std::function<void(TQELDBExternalFields&)> OnSetEditMode;

 private:
  void TakeKeyAndRecord();
  void ClearTexts();

  bool FEditMode = false;
  std::vector<String> FEditKey;
  int32_t FActiveRecord = -1;
  TQELDataSet* FTable;
};
