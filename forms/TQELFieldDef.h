// TQELFieldDef: what an edit field holds and how it is checked.
//
// A definition gives the field a kind (TEditTypen), a range (MinRange,
// MaxRange: texts, empty = no bound), the rule for an empty text
// (BlankReplace, BlankIsValid, BlankFieldAction), whether leading zeros are
// removed, a display format and which number format applies
// (TQELFormatSetting). It formats a text for display, checks it and gives
// the neutral form of it (period as decimal separator).
//
// Kinds and their default ranges (an empty bound takes the default):
//   etAlpha, etAlphaGross, etAlphaKlein   text (upper or lower case)
//   etWord        whole number, 0 .. 2147483647
//   etInteger     whole number, -2147483647 .. 2147483647
//   etBroken      fraction, 0 .. 2147483647
//   etBrokenSign  fraction, -2147483647 .. 2147483647
//   etDate        date, no default range
// A bound that is no number (for dates: no date) counts as absent, and a
// warning names it on the logger "qel.forms.TQELFieldDef"; it never makes a
// check fail by itself.
//
// Check results (ValidateError): 0 valid, 1 out of range (or no number),
// 2 no date, 3 empty but not allowed. The messages are the control
// translater's texts 1, 2, 3 and 31 with the German defaults:
//   31 "Das Feld darf nicht leer sein!"
//    3 "Das Datum muss zwischen @ und @ liegen!"   (date out of range)
//    2 "Es wurde kein gültiges Datum eingegeben!"  (other date errors)
//    1 "Die Zahl muss im Bereich von @ bis @ liegen!"
// each "@" replaced in turn by the lower and the upper bound: for numbers
// the bound as written or the kind's default, with the decimal separator of
// the field's format; for dates the bound as written (empty when absent).
#pragma once

#include <cstdint>
#include <functional>

#include "core/base/Exception.h"
#include "core/text/text.h"
#include "forms/TQELFormatSetting.h"

class QWidget;
class TQELEdit;

enum TEditTypen : uint8_t { etAlpha, etAlphaGross, etAlphaKlein, etWord, etInteger, etBroken, etBrokenSign, etDate };
enum TEditBlankReplace : uint8_t { ebrNone, ebrMinRange, ebrMaxRange };
enum TEditOnBlankField : uint8_t {
  ebsUseBlankIsValid,  // empty is valid when BlankIsValid, else checked like any text
  ebsValidate,         // always checked
  ebsDontValidate,     // always valid
  ebsShowError,        // always invalid (error 3)
  ebsUseBlankIsValidAndSetTextOnValidate  // as ebsUseBlankIsValid; a valid field gets the blank replacement
};

class EQELEd : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EQELEd"; }
};

// The validation failure; its message is GetErrorMessage's.
class EQELEdValidate : public EQELEd {
 public:
  using EQELEd::EQELEd;
  const char* ClassName() const override { return "EQELEdValidate"; }
};

constexpr int32_t kEdErrNone = 0;
constexpr int32_t kEdErrRange = 1;
constexpr int32_t kEdErrDate = 2;
constexpr int32_t kEdErrBlank = 3;

class TQELFieldDef {
 public:
  using TNotifyEvent = std::function<void(TQELFieldDef* Sender)>;
  using TSetTextEvent = std::function<void(const String& Text)>;

  // Copies every property but OnChange.
  void Assign(const TQELFieldDef& Source);

  // The properties; the setters fire OnChange when the value changes.
  TEditTypen EditType() const { return FEditType; }
  void SetEditType(TEditTypen Value) { Set(FEditType, Value); }
  const String& MinRange() const { return FMinRange; }
  void SetMinRange(const String& Value) { Set(FMinRange, Value); }
  const String& MaxRange() const { return FMaxRange; }
  void SetMaxRange(const String& Value) { Set(FMaxRange, Value); }
  TEditBlankReplace BlankReplace() const { return FBlankReplace; }
  void SetBlankReplace(TEditBlankReplace Value) { Set(FBlankReplace, Value); }
  bool EraseLeadingZeros() const { return FEraseLeadingZeros; }
  void SetEraseLeadingZeros(bool Value) { Set(FEraseLeadingZeros, Value); }
  const String& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& Value) { Set(FDisplayFormat, Value); }
  const String& EditFormat() const { return FEditFormat; }
  void SetEditFormat(const String& Value) { Set(FEditFormat, Value); }
  bool ValidateOnExit() const { return FValidateOnExit; }
  void SetValidateOnExit(bool Value) { FValidateOnExit = Value; }
  bool BlankIsValid() const { return FBlankIsValid; }
  void SetBlankIsValid(bool Value) { FBlankIsValid = Value; }
  TEditOnBlankField BlankFieldAction() const { return FBlankFieldAction; }
  void SetBlankFieldAction(TEditOnBlankField Value) { FBlankFieldAction = Value; }
  TQELFormatSettings FormatSettings() const { return FFormatSettings; }
  void SetFormatSettings(TQELFormatSettings Value) { Set(FFormatSettings, Value); }
  int32_t ValidateError() const { return FValidateError; }
  TNotifyEvent OnChange;

  bool IsNumber() const { return FEditType >= etWord && FEditType <= etBrokenSign; }
  bool IsFraction() const { return FEditType == etBroken || FEditType == etBrokenSign; }

  // An empty text becomes the lower or upper bound (BlankReplace): the bound
  // as written, or for numbers the kind's default when none is written.
  String DoBlankReplace(const String& Text) const;
  // For fractions the period becomes the format's separator; with
  // EraseLeadingZeros and a number kind, blanks and leading zeros (after an
  // optional sign, keeping the last digit and a zero before the separator)
  // are removed.
  String Normalize(const String& Text) const;
  // DoBlankReplace and Normalize; then, when DisplayFormat is set, by kind:
  // upper or lower case, the number formatted (etWord: its absolute value;
  // no number counts as 0), or the date formatted (no date: today).
  String FormatForDisplay(const String& Text) const;
  // For number kinds the decimal separator becomes "."; other kinds as they are.
  String getRegularText(const String& Text) const;

  // Checks the text (see the class comment) and sets ValidateError.
  bool IsValid(const String& Text);
  // A disabled control is valid; else IsValid(Text). A valid field with
  // ebsUseBlankIsValidAndSetTextOnValidate and an empty text gets the blank
  // replacement through SetText.
  bool IsValid(const QWidget* Control, const String& Text, const TSetTextEvent& SetText);
  // When not valid: every tab page above the control becomes its tab
  // widget's current page, the control takes the focus (an edit that is
  // just losing it takes it back once the change is over), and
  // EQELEdValidate is raised with GetErrorMessage.
  void Validate(QWidget* Control, const String& Text, const TSetTextEvent& SetText, TQELEdit* Edit);
  // The message of ValidateError.
  String GetErrorMessage() const;

 private:
  void Changed();
  // Sets the field and fires OnChange when the value changes.
  template <typename T>
  void Set(T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    Changed();
  }
  // The number bounds: as written when they are numbers, else the kind's
  // defaults (an unreadable bound is logged).
  double LowerBound() const;
  double UpperBound() const;
  String LowerBoundText() const;
  String UpperBoundText() const;
  bool ReadBound(const String& Bound, const char16_t* Name, double& Value) const;
  bool ReadDateBound(const String& Bound, const char16_t* Name, double& Value) const;
  bool CheckByKind(const String& Text);

  TEditTypen FEditType = etAlpha;
  String FMinRange;
  String FMaxRange;
  TEditBlankReplace FBlankReplace = ebrNone;
  bool FEraseLeadingZeros = true;
  String FDisplayFormat;
  String FEditFormat;
  bool FValidateOnExit = false;
  bool FBlankIsValid = false;
  TEditOnBlankField FBlankFieldAction = ebsUseBlankIsValid;
  TQELFormatSettings FFormatSettings = afsSystem;
  int32_t FValidateError = kEdErrNone;
};
