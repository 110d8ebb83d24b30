/*
 * Turns one open-array element into text by switching on its kind: integers, booleans, strings and
 * pointers convert directly, floats and currency pass through a decimal trimmer, variants go
 * through VariantToString, and kinds that have no text raise EVarRecConvertError.
 */
#include "dataset/textfiles/VarRecTool.h"

#include <cstdint>

#include "core/strings/Conversions.h"

namespace {

// Trailing zeros after the point removed, then the point when nothing
// follows it; a text without a point stays as it is.
String TrimDecimals(String text) {
  // Without a point the zeros belong to the integer, so "100" must not become "1"; with a point,
  // "2.50000" trims to "2.5" and "3.00000" ends as "3".
  if (text.find(u'.') == String::npos) return text;
  while (!text.empty() && text.back() == u'0') text.pop_back();
  if (!text.empty() && text.back() == u'.') text.pop_back();
  return text;
}

// Declared noreturn, so the switch cases that call it need no break or return.
[[noreturn]] void CannotConvert(const char16_t* kind) {
  throw EVarRecConvertError(u"Cannot convert " + String(kind) + u" to string");
}

}  // namespace

String VarRecToString(const TVarRec& element) {
  using Kind = TVarRec::Kind;
  switch (element.kind) {
    case Kind::Integer:
      return IntToString(static_cast<int32_t>(element.intValue));
    case Kind::Boolean:
      return element.intValue != 0 ? u"1" : u"0";
    case Kind::Char:
    case Kind::WideChar:
    case Kind::String:
    case Kind::PChar:
    case Kind::PWideChar:
    case Kind::AnsiString:
    case Kind::WideString:
    case Kind::UnicodeString:
      return element.text;
    case Kind::Extended:
      return TrimDecimals(FloatToStrFixed(20, 5, true, element.floatValue));
    case Kind::Pointer:
      return Int64ToString(static_cast<int64_t>(reinterpret_cast<intptr_t>(element.pointer)));
    case Kind::Currency:
      // The integer holds the amount times 10000, so 25000 becomes 2.5.
      return TrimDecimals(FloatToStr(static_cast<double>(element.intValue) / 10000.0));
    case Kind::Variant:
      return VariantToString(element.variant);
    case Kind::Object:
      CannotConvert(u"vtObject");
    case Kind::Class:
      CannotConvert(u"vtClass");
    case Kind::Interface:
      CannotConvert(u"vtInterface");
    case Kind::Int64:
      CannotConvert(u"vtInt64");
    case Kind::Unknown:
      break;
  }
  throw EVarRecConvertError(u"Unbekannter Datentype in TVarRec in function VarRecToString");
}
