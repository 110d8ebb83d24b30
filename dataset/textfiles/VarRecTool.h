// The unit VarRecTool: the values of open parameter arrays (TVarRec) as text,
// for records built from value lists (the text field files' AppendRecord,
// InsertRecord, SetFields and FindKey, and the field titles of AddFields).
//
// These are not the rules of the log arguments (VarRecToText in
// core/strings/VarRec.h): booleans are "0" and "1", floats have no fixed
// number of decimals, and kinds that have no text raise.
#pragma once

#include <vector>

#include "core/base/Exception.h"
#include "core/strings/VarRec.h"

class EVarRecExcept : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "EVarRecExcept"; }
};

class EVarRecConvertError : public EVarRecExcept {
 public:
  using EVarRecExcept::EVarRecExcept;
  const char* ClassName() const override { return "EVarRecConvertError"; }
};

// An open parameter array: {1, u"text", 2.5}.
using TVarRecArray = std::vector<TVarRec>;

// The element as text, by its kind:
//   integer          decimal                boolean       "0" or "1"
//   character        the character (8-bit or wide)
//   extended float   fixed with 5 decimals, then trailing zeros after the
//                    point removed, and the point when no decimal is left
//                    (2.5 -> "2.5", 3.0 -> "3", -0.125 -> "-0.125")
//   strings          the text (every string kind; an unset one is empty)
//   pointer          its value in decimal
//   currency         the general float text (FloatToStr) of the amount,
//                    trimmed like the extended float
//   variant          VariantToString
// Raises EVarRecConvertError "Cannot convert vtObject to string" (also
// vtClass, vtInterface, vtInt64) and "Unbekannter Datentype in TVarRec in
// function VarRecToString" for any other kind.
String VarRecToString(const TVarRec& element);
