/*
 * Holds the rules of a text field and applies them. Display text is built by blank replacement,
 * then Normalize, then formatting by kind with DisplayFormat. A check runs blank replacement, then
 * the blank-field action, then CheckByKind, and leaves its result in FValidateError, which
 * GetErrorMessage turns into text. Bounds that cannot be read are logged and count as unset, so
 * the kind's defaults apply. Validate shows the control's tab pages, moves the focus to it and
 * throws when the check fails.
 */
#include "forms/TQELFieldDef.h"

#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>
#include <cmath>
#include <cstdlib>

#include "core/base/FormatDateTime.h"
#include "core/logging/cScribo.h"
#include "core/strings/Conversions.h"
#include "core/system/DateHelpers.h"
#include "core/text/case_map.h"
#include "forms/TQELEdit.h"
#include "forms/cQELCtrlTranslater.h"

namespace {

constexpr int32_t kMaxBound = 2147483647;
// The default lower bound of etInteger and etBrokenSign; other kinds default to 0.
constexpr int32_t kMinSignedBound = -2147483647;

cScriboLogger* Log() {
  cScribo* root = cScribo::GetScribo();
  // Gives nullptr when there is no root logger, and WarnBound then stays silent.
  return root != nullptr ? root->GetLogger(u"qel.forms.TQELFieldDef") : nullptr;
}

void WarnBound(const char16_t* Name, const String& Bound, const char16_t* What) {
  // Runs on each read of a bad bound, so a bad MinRange warns every time LowerBound is called.
  if (cScriboLogger* log = Log()) log->warn(String(Name) + u" \"" + Bound + u"\" ist " + What + u" und gilt als nicht gesetzt");
}

// Replaces the first "@" of the text.
void ReplaceFirstAt(String& Text, const String& By) {
  // Two calls fill a message's two placeholders in order; a text without "@" stays as it is.
  const size_t at = Text.find(u'@');
  if (at != String::npos) Text.replace(at, 1, By);
}

// Each tab page above the control becomes its tab widget's current page.
void ShowPagesOf(QWidget* Control) {
  // Walks up to the top, so nested tab widgets each switch to the page holding the control.
  for (QWidget* w = Control; w != nullptr; w = w->parentWidget()) {
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    if (stack == nullptr) continue;
    // A QTabWidget keeps its pages in an inner QStackedWidget; switching through the tab widget
    // keeps its tab bar in step, while a bare stack is switched directly.
    if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) tabs->setCurrentWidget(w);
    else stack->setCurrentWidget(w);
  }
}

bool CanFocus(const QWidget* Control) {
  return Control->isEnabled() && Control->isVisible() && Control->focusPolicy() != Qt::NoFocus;
}

}  // namespace

// Copies every setting, including the pending validate error, but not OnChange; the listener fires
// once at the end.
void TQELFieldDef::Assign(const TQELFieldDef& Source) {
  FEditType = Source.FEditType;
  FMinRange = Source.FMinRange;
  FMaxRange = Source.FMaxRange;
  FBlankReplace = Source.FBlankReplace;
  FEraseLeadingZeros = Source.FEraseLeadingZeros;
  FDisplayFormat = Source.FDisplayFormat;
  FEditFormat = Source.FEditFormat;
  FValidateOnExit = Source.FValidateOnExit;
  FBlankIsValid = Source.FBlankIsValid;
  FBlankFieldAction = Source.FBlankFieldAction;
  FFormatSettings = Source.FFormatSettings;
  FValidateError = Source.FValidateError;
  Changed();
}

void TQELFieldDef::Changed() {
  if (OnChange) OnChange(this);
}


// ---------------------------------------------------------------- bounds

bool TQELFieldDef::ReadBound(const String& Bound, const char16_t* Name, double& Value) const {
  // An empty bound counts as unset without a warning.
  if (Bound.empty()) return false;
  bool ok = false;
  // Bounds of IsFraction kinds must be finite floats, and others must be whole numbers, so "1.5"
  // on an integer kind is logged and ignored.
  if (IsFraction()) {
    ok = TryStrToFloat(Bound, Value) && std::isfinite(Value);
  } else {
    int32_t whole = 0;
    ok = TryStrToInt(Bound, whole);
    Value = whole;
  }
  if (!ok) WarnBound(Name, Bound, u"keine Zahl");
  return ok;
}

bool TQELFieldDef::ReadDateBound(const String& Bound, const char16_t* Name, double& Value) const {
  if (Bound.empty()) return false;
  if (TryStrToDate(Bound, Value)) return true;
  WarnBound(Name, Bound, u"kein Datum");
  return false;
}

double TQELFieldDef::LowerBound() const {
  double value = 0;
  if (ReadBound(FMinRange, u"MinRange", value)) return value;
  // Example: etInteger with MinRange "abc" logs a warning and gives kMinSignedBound; etWord
  // without MinRange gives 0.
  return FEditType == etInteger || FEditType == etBrokenSign ? kMinSignedBound : 0;
}

double TQELFieldDef::UpperBound() const {
  double value = 0;
  if (ReadBound(FMaxRange, u"MaxRange", value)) return value;
  return kMaxBound;
}

String TQELFieldDef::LowerBoundText() const {
  double value = 0;
  // The bound comes back as written, not rebuilt from the number.
  if (ReadBound(FMinRange, u"MinRange", value)) return FMinRange;
  return FEditType == etInteger || FEditType == etBrokenSign ? IntToString(kMinSignedBound) : String(u"0");
}

String TQELFieldDef::UpperBoundText() const {
  double value = 0;
  if (ReadBound(FMaxRange, u"MaxRange", value)) return FMaxRange;
  return IntToString(kMaxBound);
}

// ---------------------------------------------------------------- formatting

String TQELFieldDef::DoBlankReplace(const String& Text) const {
  // Only an empty text is replaced, and only when a replace mode is set; any mode other than
  // ebrMinRange uses the upper bound.
  if (!Text.empty() || FBlankReplace == ebrNone) return Text;
  const bool lower = FBlankReplace == ebrMinRange;
  // Number kinds use the bound text with its default, so ebrMinRange on etWord without MinRange
  // gives "0".
  if (IsNumber()) return lower ? LowerBoundText() : UpperBoundText();
  const String& bound = lower ? FMinRange : FMaxRange;
  if (FEditType == etDate) {
    double date = 0;
    // A date bound that does not parse replaces nothing, and the field stays empty.
    return ReadDateBound(bound, lower ? u"MinRange" : u"MaxRange", date) ? bound : String();
  }
  return bound;
}

String TQELFieldDef::Normalize(const String& Text) const {
  String text = IsFraction() ? TQELFormatSetting::replaceDotWithDezSep(Text, FFormatSettings) : Text;
  if (!FEraseLeadingZeros || !IsNumber()) return text;
  String out;
  // Spaces are removed first, so "0 12" becomes "012" and then "12".
  for (char16_t c : text) {
    if (c != u' ') out += c;
  }
  // A leading sign is skipped, and the zero count starts after it.
  size_t digits = (!out.empty() && (out[0] == u'-' || out[0] == u'+')) ? 1 : 0;
  size_t zeros = 0;
  // A zero is dropped only before another digit, so "-007" gives "-7", "000" gives "0", and "0,5"
  // keeps its zero.
  while (digits + zeros + 1 < out.size() && out[digits + zeros] == u'0' && out[digits + zeros + 1] >= u'0' &&
         out[digits + zeros + 1] <= u'9')
    ++zeros;
  out.erase(digits, zeros);
  return out;
}

String TQELFieldDef::FormatForDisplay(const String& Text) const {
  const String text = Normalize(DoBlankReplace(Text));
  // Without DisplayFormat, the normalized text is shown for every kind.
  if (FDisplayFormat.empty()) return text;
  switch (FEditType) {
    case etAlphaGross:
      return UpperCase(text);
    case etAlphaKlein:
      return LowerCase(text);
    case etWord:
    case etInteger: {
      const int32_t value = StrToIntZero(getRegularText(text));
      // etWord shows the absolute value, so "-5" is formatted as 5.
      const double shown = FEditType == etWord ? std::fabs(static_cast<double>(value)) : value;
      return TQELFormatSetting::formatFloat(FFormatSettings, FDisplayFormat, shown);
    }
    case etBroken:
    case etBrokenSign:
      return TQELFormatSetting::formatFloat(FFormatSettings, FDisplayFormat,
                                            TQELFormatSetting::strToFloatExt(text, FFormatSettings));
    case etDate:
      return ::FormatDateTime(FDisplayFormat, TQELFormatSetting::StrToDateExt(text, FFormatSettings));
    default:
      return text;
  }
}

String TQELFieldDef::getRegularText(const String& Text) const {
  return IsNumber() ? TQELFormatSetting::replaceDezSepWithDot(Text, FFormatSettings) : Text;
}

// ---------------------------------------------------------------- checks

bool TQELFieldDef::CheckByKind(const String& Text) {
  // This only sets FValidateError on failure, so the caller must clear it first, as IsValid does.
  switch (FEditType) {
    case etWord:
    case etInteger: {
      int32_t value = 0;
      // Text that is no whole number counts as a range error too; for example, MinRange "10"
      // rejects both 9 and "x".
      if (!TryStrToInt(getRegularText(Text), value) || value < LowerBound() || value > UpperBound())
        FValidateError = kEdErrRange;
      break;
    }
    case etBroken:
    case etBrokenSign: {
      double value = 0;
      if (!TryStrToFloat(getRegularText(Text), value) || !std::isfinite(value) || value < LowerBound() ||
          value > UpperBound())
        FValidateError = kEdErrRange;
      break;
    }
    case etDate: {
      double date = 0;
      // Only an unparsable date gives kEdErrDate, and the bounds are not checked then.
      if (!TryStrToDate(Text, date)) {
        FValidateError = kEdErrDate;
        break;
      }
      double bound = 0;
      // Each readable bound is checked on its own; an unreadable one leaves that side open.
      if (ReadDateBound(FMinRange, u"MinRange", bound) && date < bound) FValidateError = kEdErrRange;
      if (ReadDateBound(FMaxRange, u"MaxRange", bound) && date > bound) FValidateError = kEdErrRange;
      break;
    }
    default:
      break;
  }
  return FValidateError == kEdErrNone;
}

bool TQELFieldDef::IsValid(const String& Text) {
  // Replacement comes first, so a replaced empty field is checked as the bound it became.
  const String text = DoBlankReplace(Text);
  FValidateError = kEdErrNone;
  if (text.empty()) {
    switch (FBlankFieldAction) {
      case ebsDontValidate:
        return true;
      case ebsShowError:
        FValidateError = kEdErrBlank;
        return false;
      // An empty text then fails the kind's check; for example, an empty etInteger text is a range
      // error.
      case ebsValidate:
        break;
      default:
        // The remaining actions fall back to BlankIsValid.
        if (FBlankIsValid) return true;
        break;
    }
  }
  return CheckByKind(text);
}

bool TQELFieldDef::IsValid(const QWidget* Control, const String& Text, const TSetTextEvent& SetText) {
  // A disabled control is always valid and clears any earlier error.
  if (Control != nullptr && !Control->isEnabled()) {
    FValidateError = kEdErrNone;
    return true;
  }
  const bool valid = IsValid(Text);
  // Only for this action, and only when the empty text passed, is the replaced text written back.
  if (valid && Text.empty() && FBlankFieldAction == ebsUseBlankIsValidAndSetTextOnValidate && SetText)
    SetText(DoBlankReplace(Text));
  return valid;
}

void TQELFieldDef::Validate(QWidget* Control, const String& Text, const TSetTextEvent& SetText, TQELEdit* Edit) {
  if (IsValid(Control, Text, SetText)) return;
  if (Control != nullptr) {
    ShowPagesOf(Control);
    // A TQELEdit defers the focus while it is leaving, so it takes the focus back once the change
    // is over.
    if (Edit != nullptr) Edit->TakeFocus();
    else if (CanFocus(Control)) Control->setFocus();
  }
  throw EQELEdValidate(GetErrorMessage());
}

String TQELFieldDef::GetErrorMessage() const {
  cQELCtrlTranslater* translater = cQELCtrlTranslater::getInstance();
  // A blank error comes first, whatever the kind.
  if (FValidateError == kEdErrBlank) return translater->getMsg(31, u"Das Feld darf nicht leer sein!");
  if (FEditType == etDate) {
    if (FValidateError != kEdErrRange) return translater->getMsg(2, u"Es wurde kein gültiges Datum eingegeben!");
    String message = translater->getMsg(3, u"Das Datum muss zwischen @ und @ liegen!");
    double date = 0;
    // Each "@" gets the bound as written, or nothing when that bound is unset or is no date.
    ReplaceFirstAt(message, ReadDateBound(FMinRange, u"MinRange", date) ? FMinRange : String());
    ReplaceFirstAt(message, ReadDateBound(FMaxRange, u"MaxRange", date) ? FMaxRange : String());
    return message;
  }
  String message = translater->getMsg(1, u"Die Zahl muss im Bereich von @ bis @ liegen!");
  // Bounds are shown with the format's decimal separator instead of a dot.
  ReplaceFirstAt(message, TQELFormatSetting::replaceDotWithDezSep(LowerBoundText(), FFormatSettings));
  ReplaceFirstAt(message, TQELFormatSetting::replaceDotWithDezSep(UpperBoundText(), FFormatSettings));
  return message;
}
