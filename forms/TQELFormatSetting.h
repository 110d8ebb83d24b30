// TQELFormatSetting: the two number formats of the toolkit's edit fields.
//
// afsSystem is the system's number format (the core's fixed German settings,
// core/base/FormatSettings.h: decimal comma, thousands point); afsDezSepAsDot
// is the same with a period as decimal separator. The records are built on
// first use from the system's settings and dropped when the system's settings
// change, so that they are built again: the process-wide object watches the
// application (the one that exists when it is made) for Qt's locale-change
// event, which it lets pass on to every other receiver; SettingsChanged does
// the same by hand.
//
// Conversions never raise: a text that is no number reads as 0, a text that
// is no date as today's date.
#pragma once

#include <cstdint>

#include "core/base/DateUtils.h"
#include "core/base/FormatSettings.h"
#include "core/text/text.h"

enum TQELFormatSettings : uint8_t { afsSystem, afsDezSepAsDot };

class TQELFormatSetting {
 public:
  // The record of the kind (built on first use).
  static const TFormatSettings& getFormatSettings(TQELFormatSettings Kind);
  // "." for afsDezSepAsDot, the system's separator for afsSystem.
  static char16_t getDezimalSeparator(TQELFormatSettings Kind);
  // The text without trailing blanks: empty gives 0; else read with a period
  // as decimal separator; when that fails, with the kind's separator (a text
  // that then still holds a period is no number); when that fails too, 0.
  static double strToFloatExt(StringView Text, TQELFormatSettings Kind);
  // FormatFloat (core/base/FormatFloat.h) with the kind's record.
  static String formatFloat(TQELFormatSettings Kind, StringView Format, double Value);
  // The text read as a date with the system's date format; an empty text or
  // one that is no date gives today's date.
  static TDateTime StrToDateExt(StringView Text, TQELFormatSettings Kind);
  // A period as separator: every "," becomes "."; otherwise every "." becomes
  // the separator.
  static String replaceDotWithDezSep(StringView Text, TQELFormatSettings Kind);
  // The separator becomes "." (nothing changes when it is a period).
  static String replaceDezSepWithDot(StringView Text, TQELFormatSettings Kind);

  // The system's settings changed: the records are built again on next use.
  static void SettingsChanged();
  // Frees the process-wide object (the module's end; tests).
  static void releaseInstance();
};
