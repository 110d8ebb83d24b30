// Variable fix-up of property values: "${name}" is replaced by the value of
// the variable name (itself fixed up, with "$", "{" and "}"), and the text
// between "${!name}" and "${}" is kept only when name is known and its value
// is not empty after removing trailing blanks. Sections nest.
//
// An unknown variable stays in the text as written; a section end without a
// start leaves "<Varname expected>". A variable whose fix-up would reach
// itself again (a=${a}, or a=${b} with b=${a}) is left as written at the
// point where it would recur, so a cyclic definition never recurses without
// end.
#pragma once

#include <cstdint>

#include "core/text/text.h"

class cQELStrValueList;

// The source of variables.
class cDataInterface {
 public:
  virtual ~cDataInterface() = default;
  // -1 when unknown.
  virtual int32_t indexOf(const String& varName) = 0;
  virtual String valueOfIdx(int32_t idx) = 0;
};

// Variables taken from a value list (not owned).
class cValueListDataInterface : public cDataInterface {
 public:
  explicit cValueListDataInterface(cQELStrValueList* valueList) : FValueList(valueList) {}
  int32_t indexOf(const String& varName) override;
  String valueOfIdx(int32_t idx) override;

 private:
  cQELStrValueList* FValueList;
};

class cVariableFixup {
 public:
  static String fixup(const String& varString, cDataInterface& data, char16_t startChar, char16_t startSign,
                      char16_t endSign);
  static String fixup(const String& varString, cQELStrValueList& valueList, char16_t startChar, char16_t startSign,
                      char16_t endSign);
};
