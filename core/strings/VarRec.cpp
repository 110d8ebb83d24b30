/*
 * Turns variant values and open-parameter elements into text. VarRecToText switches on the kind
 * tag stored in TVarRec. It reads intValue, floatValue, text, pointer or variant depending on that
 * kind and delegates variants to VariantToString. The constructors and named factories set that
 * tag, and the factories reuse a plain constructor for the payload before overwriting kind.
 */
#include "core/strings/VarRec.h"

#include <cstdio>

#include "core/base/FormatDateTime.h"
#include "core/base/FormatSettings.h"
#include "core/strings/Conversions.h"
#include "core/text/codec.h"

namespace {

String TwoDigits(int32_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return AsciiToUnicode(buf);
}

String CurrencyToStr(int64_t scaled) {
  const TFormatSettings& fs = FormatSettings();
  const bool negative = scaled < 0;
  // Negating in unsigned arithmetic keeps the magnitude of INT64_MIN representable.
  const uint64_t magnitude = negative ? ~static_cast<uint64_t>(scaled) + 1 : static_cast<uint64_t>(scaled);
  // Round to cents, half away from zero.
  const uint64_t cents = (magnitude + 50) / 100;
  // With '.' as thousand separator and ',' as decimal separator, 12345678 (1234.5678) gives cents
  // 123457, whole "1234" -> "1.234" and "57", then a blank and CurrencyString.
  String whole = AsciiToUnicode(std::to_string(cents / 100));
  // Separators go in from the right every three digits; stopping at i > 0 keeps one from landing
  // before the first digit.
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<size_t>(i), 1, fs.ThousandSeparator);
  return (negative ? u"-" : u"") + whole + fs.DecimalSeparator + TwoDigits(static_cast<int32_t>(cents % 100)) + u" " +
         fs.CurrencyString;
}

// At least 8 hexadecimal digits; wider pointers give more.
String HexReference(const void* p) { return IntToStrBase(static_cast<int64_t>(reinterpret_cast<intptr_t>(p)), 16, 8); }

}  // namespace

String VariantToString(const Variant& v) {
  struct Visitor {
    String operator()(std::monostate) const { return String(); }
    String operator()(int32_t i) const { return IntToString(i); }
    String operator()(int64_t i) const { return Int64ToString(i); }
    String operator()(double d) const { return FloatToStr(d); }
    String operator()(bool b) const { return b ? u"1" : u"0"; }
    String operator()(const String& s) const { return s; }
    String operator()(VarDate d) const { return FormatDateTime(u"", d.value); }
  };
  return std::visit(Visitor{}, v);
}

// The 8-bit character is turned into its UTF-16 unit by the codec, so text holds one character.
TVarRec::TVarRec(char v) : kind(Kind::Char), text(1, AnsiCharToUnicode(static_cast<unsigned char>(v))) {}
TVarRec::TVarRec(const AnsiString& v) : kind(Kind::AnsiString), text(AnsiToUnicode(v)) {}
TVarRec::TVarRec(const char* v) : kind(Kind::PChar), text(AnsiToUnicode(v != nullptr ? v : "")) {}

TVarRec TVarRec::Object(const std::string& className) {
  // The AnsiString constructor converts the class name into text; kind is then replaced, and Class
  // below does the same.
  TVarRec r{AnsiString(className)};
  r.kind = Kind::Object;
  return r;
}

TVarRec TVarRec::Class(const std::string& className) {
  TVarRec r{AnsiString(className)};
  r.kind = Kind::Class;
  return r;
}

TVarRec TVarRec::Currency(int64_t scaledBy10000) {
  // The int64 constructor stores the scaled amount in intValue, which CurrencyToStr reads.
  TVarRec r(scaledBy10000);
  r.kind = Kind::Currency;
  return r;
}

TVarRec TVarRec::Interface(const void* reference) {
  TVarRec r(reference);
  r.kind = Kind::Interface;
  return r;
}

TVarRec TVarRec::Unknown() {
  TVarRec r(int32_t{0});
  r.kind = Kind::Unknown;
  return r;
}

String VarRecToText(const TVarRec& e) {
  using K = TVarRec::Kind;
  switch (e.kind) {
    case K::Integer:
      // Integer elements come only from the int32_t constructor, so the cast loses nothing.
      return IntToString(static_cast<int32_t>(e.intValue));
    case K::Int64:
      return Int64ToString(e.intValue);
    case K::Boolean:
      return BoolToString(e.intValue != 0);
    case K::Char:
    case K::WideChar:
    case K::String:
    case K::PChar:
    case K::AnsiString:
    case K::WideString:
    case K::PWideChar:
    case K::UnicodeString:
      return e.text;
    case K::Extended:
      return FormatFixed(e.floatValue, 5, FormatSettings().DecimalSeparator);
    case K::Pointer:
      return u"$" + HexReference(e.pointer);
    case K::Object:
      return u"Instance of " + e.text;
    case K::Class:
      return u"Class of " + e.text;
    case K::Currency:
      return CurrencyToStr(e.intValue);
    case K::Variant:
      if (std::holds_alternative<std::monostate>(e.variant)) return u"Variant:empty";
      return u"Variant:" + VariantToString(e.variant);
    case K::Interface:
      return u"Interface:'$" + HexReference(e.pointer);
    case K::Unknown:
      break;
  }
  // Reached for Unknown and for any kind value outside the cases above.
  return u"unknown";
}
