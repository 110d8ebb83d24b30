// The field classes of the dataset framework, one per field kind, and the
// factory that makes the class of a kind (default fields, external fields).
//
//   class             kind                 adds
//   TStringField      ftString             -
//   TWideStringField  ftWideString         -
//   TNumericField     (base of numbers)    DisplayFormat, EditFormat
//                                          (FormatFloat patterns), and
//                                          MinValue / MaxValue: when either
//                                          is not 0, a value outside them
//                                          raises "Wert ausserhalb des
//                                          erlaubten Bereichs für Feld ..."
//   TIntegerField     ftInteger            -
//   TSmallintField    ftSmallint           (a TIntegerField)
//   TWordField        ftWord               (a TIntegerField)
//   TAutoIncField     ftAutoInc            (a TIntegerField)
//   TLargeintField    ftLargeint           -
//   TFloatField       ftFloat              -
//   TBooleanField     ftBoolean            -
//   TDateTimeField    ftDateTime           DisplayFormat (FormatDateTime)
//   TDateField        ftDate               (a TDateTimeField)
//   TTimeField        ftTime               (a TDateTimeField)
//   TBlobField        ftBlob               -
//   TMemoField        ftMemo               (a TBlobField)
//   TWideMemoField    ftWideMemo           (a TBlobField)
// The shown text (DisplayText) uses DisplayFormat; the edit text (Text)
// EditFormat, else DisplayFormat; without a format the plain text.
#pragma once

#include <memory>

#include "dataset/framework/TField.h"

class TStringField : public TField {
 public:
  explicit TStringField(String FieldName, int32_t Size = 20, bool Required = false)
      : TField(std::move(FieldName), ftString, Size, Required) {}
};

class TWideStringField : public TField {
 public:
  explicit TWideStringField(String FieldName, int32_t Size = 20, bool Required = false)
      : TField(std::move(FieldName), ftWideString, Size, Required) {}
};

class TNumericField : public TField {
 public:
  const String& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& Value) { FDisplayFormat = Value; }
  const String& EditFormat() const { return FEditFormat; }
  void SetEditFormat(const String& Value) { FEditFormat = Value; }
  double MinValue() const { return FMinValue; }
  double MaxValue() const { return FMaxValue; }
  void SetMinValue(double Value) { FMinValue = Value; }
  void SetMaxValue(double Value) { FMaxValue = Value; }

 protected:
  TNumericField(String FieldName, TFieldType DataType, bool Required)
      : TField(std::move(FieldName), DataType, 0, Required) {}
  String GetText(bool DisplayText) override;
  void CheckRange(double Value) override;

 private:
  String FDisplayFormat;
  String FEditFormat;
  double FMinValue = 0;
  double FMaxValue = 0;
};

class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(String FieldName, bool Required = false)
      : TNumericField(std::move(FieldName), ftInteger, Required) {}

 protected:
  TIntegerField(String FieldName, TFieldType DataType, bool Required)
      : TNumericField(std::move(FieldName), DataType, Required) {}
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(String FieldName, bool Required = false)
      : TIntegerField(std::move(FieldName), ftSmallint, Required) {}
};

class TWordField : public TIntegerField {
 public:
  explicit TWordField(String FieldName, bool Required = false) : TIntegerField(std::move(FieldName), ftWord, Required) {}
};

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(String FieldName, bool Required = false)
      : TIntegerField(std::move(FieldName), ftAutoInc, Required) {}
};

class TLargeintField : public TNumericField {
 public:
  explicit TLargeintField(String FieldName, bool Required = false)
      : TNumericField(std::move(FieldName), ftLargeint, Required) {}
};

class TFloatField : public TNumericField {
 public:
  explicit TFloatField(String FieldName, bool Required = false)
      : TNumericField(std::move(FieldName), ftFloat, Required) {}
};

class TBooleanField : public TField {
 public:
  explicit TBooleanField(String FieldName, bool Required = false)
      : TField(std::move(FieldName), ftBoolean, 0, Required) {}
};

class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(String FieldName, bool Required = false)
      : TField(std::move(FieldName), ftDateTime, 0, Required) {}
  const String& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& Value) { FDisplayFormat = Value; }

 protected:
  TDateTimeField(String FieldName, TFieldType DataType, bool Required)
      : TField(std::move(FieldName), DataType, 0, Required) {}
  String GetText(bool DisplayText) override;

 private:
  String FDisplayFormat;
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(String FieldName, bool Required = false)
      : TDateTimeField(std::move(FieldName), ftDate, Required) {}
};

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(String FieldName, bool Required = false)
      : TDateTimeField(std::move(FieldName), ftTime, Required) {}
};

class TBlobField : public TField {
 public:
  explicit TBlobField(String FieldName, int32_t Size = 0, bool Required = false)
      : TField(std::move(FieldName), ftBlob, Size, Required) {}

 protected:
  TBlobField(String FieldName, TFieldType DataType, int32_t Size, bool Required)
      : TField(std::move(FieldName), DataType, Size, Required) {}
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(String FieldName, int32_t Size = 0, bool Required = false)
      : TBlobField(std::move(FieldName), ftMemo, Size, Required) {}
};

class TWideMemoField : public TBlobField {
 public:
  explicit TWideMemoField(String FieldName, int32_t Size = 0, bool Required = false)
      : TBlobField(std::move(FieldName), ftWideMemo, Size, Required) {}
};

// A field of the class of that kind (the sizes of the text and blob kinds
// as given); ftUnknown raises "Feld '<name>' hat nicht den erwarteten Typ".
std::unique_ptr<TField> CreateDefaultField(TFieldType DataType, const String& FieldName, int32_t Size, bool Required);
