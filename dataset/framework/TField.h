// Field objects of the dataset framework, and the list a dataset keeps them
// in.
//
// A TField names one value of a dataset's records: its name, kind, size and
// number, where its value comes from (TFieldKind), how it is shown, and the
// access to its value. The value itself lives in the dataset's record
// buffers; a field reads and writes it through its dataset
// (TDataSet::GetFieldData / SetFieldData) in the field's native buffer form
// (NativeBuffer.h), so the dataset decides which buffer its state shows.
//
// Value access by kind (the typed accessors convert between the kinds):
//   text kinds      AsString: the 8-bit text decoded from Windows-1252, or
//                   the UTF-16 text; setting cuts at Size characters
//   integer kinds   AsInteger / AsLargeInt
//   ftFloat         AsFloat
//   ftBoolean       AsBoolean
//   date kinds      AsDateTime (the system's date-time, DateUtils.h)
//   blob kinds      AsString / SetAsString through the dataset's blob stream
// A field without value (GetData false) reads as "", 0, false and 0.
// A conversion that cannot be made (a text that is no number, a number
// outside the field's kind) raises EConvertError or EDatabaseError
// "Wert ausserhalb des erlaubten Bereichs für Feld '<name>'".
//
// The field classes by kind (TStringField ... TWideMemoField) are in
// FieldClasses.h; DefaultFieldClass makes the one of a kind.
//
// TFields owns its fields, in order; each field knows its index in the
// list. The framework's own lookup by name (FindField, FieldByName) ignores
// letter case (the simple one-to-one UTF-16 mapping); the layer's field
// cache (dataset/fields/cDBCachedFields.h) is the case-sensitive and faster
// alternative.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/DateUtils.h"
#include "core/strings/VarRec.h"
#include "core/text/text.h"
#include "dataset/framework/DataSetTypes.h"
#include "dataset/framework/FieldType.h"

class TFields;
class TDataSet;

class TField {
 public:
  TField(String FieldName, TFieldType DataType, int32_t Size = 0, bool Required = false);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const String& FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  int32_t Size() const { return FSize; }
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  // The number of the field's definition, counted from 1; 0 for a field
  // without one (calculated and lookup fields).
  int32_t FieldNo() const { return FFieldNo; }
  void SetFieldNo(int32_t FieldNo) { FFieldNo = FieldNo; }
  // Bytes of the native buffer (NativeDataSize).
  int32_t DataSize() const;

  // The list the field is in (none before it is added) and its index there.
  TFields* Fields() const { return FFields; }
  int32_t Index() const { return FIndex; }

  // ---- Dataset and kind ----

  // The dataset the field belongs to (set when the dataset takes it).
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* DataSet) { FDataSet = DataSet; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind Kind) { FFieldKind = Kind; }
  bool Calculated() const { return FFieldKind == fkCalculated; }
  bool Lookup() const { return FFieldKind == fkLookup; }
  // The offset of a calculated or lookup field's value in the calculated
  // part of a record buffer: its "has a value" byte, then DataSize bytes
  // (set by TDataSet::BindFields).
  int32_t Offset() const { return FOffset; }
  void SetOffset(int32_t Offset) { FOffset = Offset; }

  // Lookup fields: the value of LookupResultField of the record of
  // LookupDataSet whose LookupKeyFields equal this dataset's KeyFields
  // (names joined by ";").
  TDataSet* LookupDataSet() const { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* DataSet) { FLookupDataSet = DataSet; }
  const String& KeyFields() const { return FKeyFields; }
  void SetKeyFields(const String& Value) { FKeyFields = Value; }
  const String& LookupKeyFields() const { return FLookupKeyFields; }
  void SetLookupKeyFields(const String& Value) { FLookupKeyFields = Value; }
  const String& LookupResultField() const { return FLookupResultField; }
  void SetLookupResultField(const String& Value) { FLookupResultField = Value; }

  // ---- Presentation ----

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // The label shown for the field; the field name until one is set.
  const String& DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const String& Value) { FDisplayLabel = Value; }
  // The name shown in messages: the display label.
  const String& DisplayName() const { return DisplayLabel(); }

  // ---- Events ----

  // Before a value is stored: GetData and the As... accessors read the new
  // value; raising refuses it.
  std::function<void(TField&)> OnValidate;
  // After a value was stored.
  std::function<void(TField&)> OnChange;
  // Replaces the text of the field (DisplayText tells which one is asked).
  std::function<void(TField&, String& Text, bool DisplayText)> OnGetText;
  // Replaces the conversion of a text into the field.
  std::function<void(TField&, const String& Text)> OnSetText;

  // ---- Value access ----

  // The value in the native buffer form (Buffer DataSize bytes; none reads
  // nothing): false when the field has no value. Raises EDatabaseError
  // "Feld '<name>' hat keine Datenmenge" without a dataset.
  bool GetData(void* Buffer);
  // Stores a value in the native form (nullptr: no value).
  void SetData(const void* Buffer);
  bool IsNull();
  void Clear() { SetData(nullptr); }

  virtual String AsString();
  virtual void SetAsString(const String& Value);
  virtual int32_t AsInteger();
  virtual void SetAsInteger(int32_t Value);
  virtual int64_t AsLargeInt();
  virtual void SetAsLargeInt(int64_t Value);
  virtual double AsFloat();
  virtual void SetAsFloat(double Value);
  virtual bool AsBoolean();
  virtual void SetAsBoolean(bool Value);
  virtual TDateTime AsDateTime();
  virtual void SetAsDateTime(TDateTime Value);
  // The value as a variant of its kind (unassigned without value); setting
  // an unassigned variant clears the field.
  virtual Variant Value();
  virtual void SetValue(const Variant& Value);

  // The text to show (DisplayText) and to edit (Text): OnGetText when set,
  // else GetText. SetText: OnSetText when set, else SetAsString.
  String DisplayText();
  String Text();
  void SetText(const String& Value);

  // Whether the field may be changed: not read-only, and its dataset can
  // modify (calculated fields: only in the calculated-fields state).
  virtual bool CanModify();
  // Runs OnValidate with Buffer as the value it reads (the dataset calls
  // this before it stores a data field's value).
  void Validate(const void* Buffer);

 protected:
  // The text of the value; DisplayText asks for the shown form (display
  // formats apply there).
  virtual String GetText(bool DisplayText);
  // Checks a number against the field's range (none in the base class).
  virtual void CheckRange(double Value);
  [[noreturn]] void RangeError();

 private:
  friend class TFields;

  String FFieldName;
  TFieldType FDataType;
  int32_t FSize;
  bool FRequired;
  int32_t FFieldNo = 0;
  TFields* FFields = nullptr;
  int32_t FIndex = -1;

  TDataSet* FDataSet = nullptr;
  TFieldKind FFieldKind = fkData;
  int32_t FOffset = 0;
  TDataSet* FLookupDataSet = nullptr;
  String FKeyFields;
  String FLookupKeyFields;
  String FLookupResultField;
  bool FVisible = true;
  bool FReadOnly = false;
  String FDisplayLabel;
  // While Validate runs: the value being validated (GetData reads it).
  const void* FValidating = nullptr;
  bool FIsValidating = false;
};

class TFields {
 public:
  TFields() = default;
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  // Index 0 .. Count - 1; another index raises EDatabaseError
  // "Feldindex außerhalb des gültigen Bereichs".
  TField* Field(int32_t Index) const;

  // Appends the field and answers it.
  TField* Add(std::unique_ptr<TField> Field);
  // Removes and frees the field at Index; the later fields move up.
  void Delete(int32_t Index);
  // Removes the field without freeing it (the caller takes it).
  std::unique_ptr<TField> Extract(TField* Field);
  void Clear();
  int32_t IndexOf(const TField* Field) const { return Field != nullptr && Field->FFields == this ? Field->FIndex : -1; }

  // The first field of that name without regard to letter case, or nullptr.
  TField* FindField(StringView Name) const;
  // As FindField; a missing name raises EDatabaseError
  // "Das Feld '<name>' wurde nicht gefunden".
  TField* FieldByName(StringView Name) const;

 private:
  void Renumber(size_t From);

  std::vector<std::unique_ptr<TField>> FList;
};
