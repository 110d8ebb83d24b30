// The process-wide number format settings of the system's text conversions
// (the date-time settings are in core/base/FormatDateTime.h).
//
// They are fixed German defaults, never read from the Linux locale, so that a
// program's output does not depend on where it runs. Tests may change them
// (FormatSettings() answers the one mutable record).
#pragma once

#include "core/text/text.h"

struct TFormatSettings {
  char16_t DecimalSeparator = u',';
  char16_t ThousandSeparator = u'.';
  String CurrencyString = u"\u20AC";  // the euro sign, written after the amount and a blank
  int32_t CurrencyDecimals = 2;
};

TFormatSettings& FormatSettings();
