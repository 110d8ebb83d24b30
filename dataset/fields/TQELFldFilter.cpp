// TQELFld: the filter hooks (preparing a term's value, testing a record).
//
// Texts compare ordinally by UTF-16 code unit: 8-bit field text is decoded
// from Windows-1252 for the comparison (after upper-casing it with the
// Windows-1252 table when the filter ignores case; the filter value was
// upper-cased when the term was built). With partial compare allowed, a
// value ending in "*" compares only its characters before the "*" with as
// many of the field's.
#include <cstring>

#include "core/base/Exception.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/FieldText.h"
#include "dataset/fields/StoredForms.h"
#include "dataset/fields/TQELFld.h"

namespace {

// The number of characters to compare, and the value's length for it.
struct Span {
  size_t field;
  size_t value;
};

Span CompareSpan(size_t fieldLen, const String& value, TFilterOptions options) {
  if ((options & foNoPartialCompare) == 0 && !value.empty() && value.back() == u'*') {
    const size_t n = value.size() - 1;
    return {std::min(fieldLen, n), n};
  }
  return {fieldLen, value.size()};
}

int Sign(int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// 8-bit text against the value, ordinal on UTF-16 code units.
int CompareAnsi(const uint8_t* text, size_t len, bool upper, const String& value, TFilterOptions options) {
  const Span span = CompareSpan(len, value, options);
  const size_t common = std::min(span.field, span.value);
  for (size_t i = 0; i < common; ++i) {
    const uint8_t b = upper ? kAnsiUpper[text[i]] : text[i];
    const char16_t c = AnsiCharToUnicode(b);
    if (c != value[i]) return c < value[i] ? -1 : 1;
  }
  return Sign(static_cast<int64_t>(span.field) - static_cast<int64_t>(span.value));
}

int CompareWide(const String& text, const String& value, TFilterOptions options) {
  const Span span = CompareSpan(text.size(), value, options);
  return Sign(StringView(text).substr(0, span.field).compare(StringView(value).substr(0, span.value)));
}

}  // namespace

void TQELFld::FilterCreating(String& Value, double& Number) const {
  switch (FQELTyp) {
    case TAFUpString:
    case TAFWideUpString: Value = UpperCase(Value); return;
    case TAFDownString:
    case TAFWideDownString: Value = LowerCase(Value); return;
    case TAFInt:
    case TAFUInt:
    case TAFFloat:
    case TAFUFloat:
    case TAFBinInt:
    case TAFBinWord:
    case TAFBinLong:
    case TAFBinDWord:
    case TAFBinFloat:
    case TAFBinNormWord:
    case TAFAttr:
    case TAFBoolean:
    case TAFXRFloat:
      if (!field_text::TextToFloat(Value, Number))
        RaiseQELDataSetError(kQELErrFilterValue, u"FilterCreating [" + Value + u"]");
      return;
    case TAFDatum:
    case TAFKehrDatum: {
      TDateTime date = 0;
      if (!field_text::TextToDateTime(Value, date)) throw EConvertError(u"'" + Value + u"' is not a valid date");
      uint8_t ymd[8];
      if (!stored_form::WriteDateText(ymd, false, date)) throw EConvertError(u"'" + Value + u"' is not a valid date");
      Value = AnsiToUnicode(AnsiStringView(reinterpret_cast<const char*>(ymd), 8));
      return;
    }
    default: return;
  }
}

bool TQELFld::DoesFilterMatch(const uint8_t* Buf, TFilterOptions FilterOptions, TQELFiltComp Comperator,
                              double Number, const String& Value) const {
  const bool upper = (FilterOptions & foCaseInsensitive) != 0;
  int c = 0;
  switch (FQELTyp) {
    case TAFStr:
    case TAFUpString:
    case TAFDownString:
    case TAFDatum: {
      TestForOkPos();
      const uint8_t* p = Buf + FQELPos;
      size_t n = static_cast<size_t>(FQELLen);
      while (n > 0 && p[n - 1] == ' ') --n;
      c = CompareAnsi(p, n, upper, Value, FilterOptions);
      break;
    }
    case TAFWideStr:
    case TAFWideUpString:
    case TAFWideDownString: {
      const String text = GetWideStringData(Buf);
      c = CompareWide(upper ? UpperCase(text) : text, Value, FilterOptions);
      break;
    }
    case TAFKehrDatum: {
      TestForOkPos();
      const uint8_t* p = Buf + FQELPos;
      const uint8_t ymd[8] = {p[4], p[5], p[6], p[7], p[2], p[3], p[0], p[1]};
      c = CompareAnsi(ymd, 8, false, Value, FilterOptions);
      break;
    }
    case TAFBinData: throw QEL_Exception(u"Cannot compare TAFBinData");
    case TAFDateTime: throw QEL_Exception(u"Cannot compare TAFDateTime");
    case TAFKeyDateTime: throw QEL_Exception(u"Cannot compare TAFKeyDateTime");
    default: {
      const double v = NumericValue(Buf);
      c = v < Number ? -1 : v > Number ? 1 : 0;
      break;
    }
  }
  return FiltCompHolds(Comperator, c);
}
