/*
 * Renders a TDateTime through a pattern of letter tokens. Formatter decodes the value once, then
 * Append walks the pattern, counts each run of one letter and writes digits or names from the
 * settings it was given; the tokens c, t, ddddd and dddddd call Append again on a settings
 * pattern. Calls without settings use one changeable static set that starts as the German
 * settings, while GermanDateTimeFormatSettings keeps its own unchanged copy. DayOfWeek gives 1 for
 * Sunday to 7 for Saturday and indexes the day-name arrays.
 */
#include "core/base/FormatDateTime.h"

#include <cmath>

namespace {

TDateTimeFormatSettings MakeGerman() {
  TDateTimeFormatSettings s;
  s.DateSeparator = u'.';
  s.ShortDateFormat = u"dd.mm.yyyy";
  s.LongDateFormat = u"dddd, d. mmmm yyyy";
  s.TimeSeparator = u':';
  s.TimeAMString = u"";
  s.TimePMString = u"";
  s.ShortTimeFormat = u"hh:nn";
  s.LongTimeFormat = u"hh:nn:ss";
  s.ShortMonthNames = {u"Jan", u"Feb", u"Mrz", u"Apr", u"Mai", u"Jun",
                       u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"};
  s.LongMonthNames = {u"Januar", u"Februar", u"M\u00E4rz",  u"April",   u"Mai",      u"Juni",
                      u"Juli",   u"August",  u"September", u"Oktober", u"November", u"Dezember"};
  s.ShortDayNames = {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"};
  s.LongDayNames = {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag"};
  s.TwoDigitYearCenturyWindow = 50;
  return s;
}

// Only ASCII a to z are raised; every other character stays as it is.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Compares the text at pos with an ASCII word without regard to case.
bool StartsWithNoCase(StringView text, size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Upper(text[pos + i]) != Upper(static_cast<char16_t>(word[i]))) return false;
  }
  return true;
}

class Formatter {
 public:
  Formatter(TDateTime value, const TDateTimeFormatSettings& settings)
      : value_(value), settings_(settings), parts_(DecodeDateTime(value)) {}

  String Run(StringView pattern) {
    // An empty pattern formats as "c".
    Append(pattern.empty() ? StringView(u"c") : pattern);
    return out_;
  }

 private:
  void Number(int32_t value, int32_t digits) {
    String text;
    // Digits of the absolute value, zero-padded up to `digits` but never cut: Number(5, 2) gives
    // "05", Number(123, 2) gives "123".
    for (int32_t v = value < 0 ? -value : value; v > 0; v /= 10) text.insert(text.begin(), static_cast<char16_t>(u'0' + v % 10));
    while (static_cast<int32_t>(text.size()) < digits) text.insert(text.begin(), u'0');
    if (text.empty()) text = u"0";
    out_ += text;
  }

  // Nested formats (c, t, ddddd ...) go at most two levels deep, so a
  // settings pattern that names itself cannot recurse without end.
  void Append(StringView f) {
    if (level_ >= 2) return;
    ++level_;
    char16_t last_token = u' ';
    bool use_12_hour = false;
    size_t pos = 0;
    while (pos < f.size()) {
      const char16_t starter = f[pos++];
      char16_t token = Upper(starter);
      if (token >= u'A' && token <= u'Z') {
        // An m after an hour token means minutes; only letters update last_token, so in "hh:mm"
        // the colon does not break this.
        if (token == u'M' && last_token == u'H') token = u'N';
        last_token = token;
      }
      auto count = [&]() {
        int32_t n = 1;
        // Only the exact same character counts, so "Dd" is two one-letter tokens.
        while (pos < f.size() && f[pos] == starter) {
          ++n;
          ++pos;
        }
        return n;
      };
      switch (token) {
        case u'Y': {
          int32_t n = count();
          // y or yy give the last two year digits, three or more give the full year in at least
          // four.
          if (n <= 2) Number(parts_.year % 100, 2);
          else Number(parts_.year, 4);
          break;
        }
        case u'M': {
          int32_t n = count();
          // m is unpadded, mm two digits, mmm the short name, four or more the long name.
          if (n <= 2) Number(parts_.month, n);
          else if (n == 3) out_ += settings_.ShortMonthNames[parts_.month - 1];
          else out_ += settings_.LongMonthNames[parts_.month - 1];
          break;
        }
        case u'D': {
          int32_t n = count();
          if (n <= 2) Number(parts_.day, n);
          else if (n == 3) out_ += settings_.ShortDayNames[DayOfWeek(value_) - 1];
          else if (n == 4) out_ += settings_.LongDayNames[DayOfWeek(value_) - 1];
          else if (n == 5) Append(settings_.ShortDateFormat);
          else Append(settings_.LongDateFormat);
          break;
        }
        case u'H': {
          int32_t n = count();
          // A 12-hour clock when an am/pm piece follows before the next hour piece.
          bool quoted = false;
          // Quoted text is skipped; the first unquoted a or A decides, and use_12_hour stays set
          // for the rest of this pattern level.
          for (size_t p = pos; p < f.size(); ++p) {
            char16_t c = f[p];
            if (c == u'\'' || c == u'"') {
              quoted = !quoted;
            } else if (!quoted && (c == u'A' || c == u'a')) {
              if (StartsWithNoCase(f, p, "AM/PM") || StartsWithNoCase(f, p, "A/P") || StartsWithNoCase(f, p, "AMPM"))
                use_12_hour = true;
              break;
            } else if (!quoted && (c == u'H' || c == u'h')) {
              break;
            }
          }
          int32_t h = parts_.hour;
          if (use_12_hour) {
            // Midnight shows as 12 and 13 to 23 as 1 to 11; noon stays 12.
            if (h == 0) h = 12;
            else if (h > 12) h -= 12;
          }
          Number(h, n > 2 ? 2 : n);
          break;
        }
        case u'N': {
          int32_t n = count();
          Number(parts_.minute, n > 2 ? 2 : n);
          break;
        }
        case u'S': {
          int32_t n = count();
          Number(parts_.second, n > 2 ? 2 : n);
          break;
        }
        case u'Z': {
          int32_t n = count();
          // z gives 5 unpadded, zzz gives 005; more z still give three digits.
          Number(parts_.millisecond, n > 3 ? 3 : n);
          break;
        }
        case u'T': {
          int32_t n = count();
          Append(n == 1 ? settings_.ShortTimeFormat : settings_.LongTimeFormat);
          break;
        }
        case u'C': {
          count();
          Append(settings_.ShortDateFormat);
          // Milliseconds alone do not add the time: with the German settings 1.5 gives "31.12.1899
          // 12:00:00" and 1.0 gives "31.12.1899".
          if (parts_.hour != 0 || parts_.minute != 0 || parts_.second != 0) {
            out_ += u' ';
            Append(settings_.LongTimeFormat);
          }
          break;
        }
        case u'A': {
          const size_t at = pos - 1;
          if (StartsWithNoCase(f, at, "AM/PM")) {
            // The marker is copied from the pattern with its own case: "am/pm" at 15:00 writes
            // "pm".
            out_ += f.substr(parts_.hour >= 12 ? at + 3 : at, 2);
            pos = at + 5;
            use_12_hour = true;
          } else if (StartsWithNoCase(f, at, "A/P")) {
            out_ += f.substr(parts_.hour >= 12 ? at + 2 : at, 1);
            pos = at + 3;
            use_12_hour = true;
          } else if (StartsWithNoCase(f, at, "AMPM")) {
            // Uses the settings' strings, which are empty in the German settings, so nothing is
            // written there.
            out_ += parts_.hour < 12 ? settings_.TimeAMString : settings_.TimePMString;
            pos = at + 4;
            use_12_hour = true;
          } else if (StartsWithNoCase(f, at, "AAAA")) {
            out_ += settings_.LongDayNames[DayOfWeek(value_) - 1];
            pos = at + 4;
          } else if (StartsWithNoCase(f, at, "AAA")) {
            out_ += settings_.ShortDayNames[DayOfWeek(value_) - 1];
            pos = at + 3;
          } else {
            out_ += starter;
          }
          break;
        }
        case u'/':
          // A zero separator writes nothing; other characters such as '.' are copied by the
          // default case.
          if (settings_.DateSeparator != 0) out_ += settings_.DateSeparator;
          break;
        case u':':
          if (settings_.TimeSeparator != 0) out_ += settings_.TimeSeparator;
          break;
        case u'\'':
        case u'"': {
          // Text up to the matching quote is copied without interpretation; an unclosed quote runs
          // to the pattern's end.
          size_t end = f.find(starter, pos);
          if (end == StringView::npos) end = f.size();
          out_ += f.substr(pos, end - pos);
          pos = end < f.size() ? end + 1 : end;
          break;
        }
        default:
          out_ += starter;
          break;
      }
    }
    --level_;
  }

  TDateTime value_;
  // Held by reference: the Formatter lives only inside FormatDateTime, while the caller's settings
  // exist.
  const TDateTimeFormatSettings& settings_;
  TDateTimeParts parts_;
  String out_;
  int level_ = 0;
};

}  // namespace

const TDateTimeFormatSettings& GermanDateTimeFormatSettings() {
  static const TDateTimeFormatSettings settings = MakeGerman();
  return settings;
}

TDateTimeFormatSettings& DateTimeFormatSettings() {
  // One changeable instance shared by every FormatDateTime call without settings; changes to it
  // apply to all later calls.
  static TDateTimeFormatSettings settings = MakeGerman();
  return settings;
}

int32_t DayOfWeek(TDateTime value) {
  // 30 Dec 1899 (day 0) was a Saturday. The day is taken as DecodeDateTime
  // takes it: rounded to the millisecond, counted towards zero.
  const int64_t day = static_cast<int64_t>(std::nearbyint(value * 86400000.0)) / 86400000;
  // Day 0 gives 6, so 7 = Saturday; day -1 gives 5, Friday; day -7 gives -1, lifted to 6.
  int64_t r = (day + 6) % 7;  // 0 = Sunday
  if (r < 0) r += 7;
  return static_cast<int32_t>(r) + 1;
}

String FormatDateTime(StringView pattern, TDateTime value) {
  return FormatDateTime(pattern, value, DateTimeFormatSettings());
}

String FormatDateTime(StringView pattern, TDateTime value, const TDateTimeFormatSettings& settings) {
  return Formatter(value, settings).Run(pattern);
}
