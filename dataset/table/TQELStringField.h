// TQELStringField and TQELWideStringField: the framework's string fields
// that a program may edit although they are calculated. With FCanModify set
// the field can be modified; its text then comes from OnGetCalcEditText
// (when set) and a new text goes to OnSetCalcEditText (when set) before the
// inherited assignment. The external fields (TQELDBExternalFields.h) keep
// their values through these two events.
#pragma once

#include <functional>

#include "dataset/framework/FieldClasses.h"

template <class TBaseField>
class TQELCalcEditField : public TBaseField {
 public:
  using TGetCalcEditText = std::function<void(TField& Field, String& Text, bool DisplayText)>;
  using TSetCalcEditText = std::function<void(TField& Field, const String& Text)>;

  explicit TQELCalcEditField(String FieldName, int32_t Size = 20) : TBaseField(std::move(FieldName), Size) {}

  bool FCanModify = false;
  TGetCalcEditText FOnGetCalcEditText;
  TSetCalcEditText FOnSetCalcEditText;

  bool CanModify() override { return TBaseField::CanModify() || FCanModify; }

  String AsString() override {
    if (EditedByEvents() && FOnGetCalcEditText) {
      String text;
      FOnGetCalcEditText(*this, text, false);
      return text;
    }
    return TBaseField::AsString();
  }

  void SetAsString(const String& Value) override {
    if (EditedByEvents() && FOnSetCalcEditText) FOnSetCalcEditText(*this, Value);
    TBaseField::SetAsString(Value);
  }

 private:
  bool EditedByEvents() const { return this->Calculated() && FCanModify; }
};

class TQELStringField : public TQELCalcEditField<TStringField> {
 public:
  using TQELCalcEditField::TQELCalcEditField;
};

class TQELWideStringField : public TQELCalcEditField<TWideStringField> {
 public:
  using TQELCalcEditField::TQELCalcEditField;
};
