// Texts of variant values and of the elements of an open parameter list (the
// arguments of log messages).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "core/base/DateUtils.h"
#include "core/text/text.h"

// A date-time held in a Variant (so that it is not taken for a float).
struct VarDate {
  TDateTime value = 0;
};

// A variant value: unassigned (monostate), integer, float, boolean, text or date.
using Variant = std::variant<std::monostate, int32_t, int64_t, double, bool, String, VarDate>;

// Integers and floats as FloatToStr/IntToString write them, a date by the
// date-time settings ("dd.mm.yyyy", with " hh:nn:ss" when it has a time), a boolean as "1" or
// "0", a text as itself, an unassigned variant as the empty text.
String VariantToString(const Variant& v);

// One element of an open parameter list.
struct TVarRec {
  enum class Kind {
    Integer, Boolean, Char, Extended, String, Pointer, PChar, Object, Class, WideChar, PWideChar,
    AnsiString, Currency, Variant, Interface, WideString, Int64, UnicodeString, Unknown
  };

  TVarRec(int32_t v) : kind(Kind::Integer), intValue(v) {}
  TVarRec(uint32_t v) : kind(Kind::Int64), intValue(v) {}
  TVarRec(int64_t v) : kind(Kind::Int64), intValue(v) {}
  TVarRec(bool v) : kind(Kind::Boolean), intValue(v ? 1 : 0) {}
  TVarRec(char v);  // an 8-bit (Windows-1252) character
  TVarRec(char16_t v) : kind(Kind::WideChar), text(1, v) {}
  TVarRec(double v) : kind(Kind::Extended), floatValue(v) {}
  TVarRec(const ::String& v) : kind(Kind::UnicodeString), text(v) {}
  TVarRec(const char16_t* v) : kind(Kind::PWideChar), text(v != nullptr ? v : u"") {}
  TVarRec(const AnsiString& v);  // Windows-1252 bytes
  TVarRec(const char* v);        // zero-terminated Windows-1252 bytes
  TVarRec(const void* v) : kind(Kind::Pointer), pointer(v) {}
  TVarRec(const ::Variant& v) : kind(Kind::Variant), variant(v) {}

  static TVarRec Object(const std::string& className);
  static TVarRec Class(const std::string& className);
  // A currency amount in units of 1/10000.
  static TVarRec Currency(int64_t scaledBy10000);
  static TVarRec Interface(const void* reference);
  static TVarRec Unknown();

  Kind kind;
  int64_t intValue = 0;
  double floatValue = 0;
  ::String text;
  const void* pointer = nullptr;
  ::Variant variant;
};

// The element as text by its kind: integers decimal, booleans "TRUE"/"FALSE",
// characters and strings as themselves, floats as "#0.00000", a pointer as
// "$" and at least 8 hexadecimal digits (full pointer width), an object as
// "Instance of " + class, a class as "Class of " + class, currency as
// "1.234,56 €", a variant as "Variant:empty" or "Variant:" + its text, an
// interface as "Interface:'$" + hexadecimal reference, anything else "unknown".
String VarRecToText(const TVarRec& element);
