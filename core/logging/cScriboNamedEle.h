// The base of the logging library's named elements: writers, filters,
// categories and loggers. Names compare case-sensitively.
#pragma once

#include "core/lists/cNamedList.h"

class cScriboProperties;

class cScriboNamedEle : public cNamedListEle {
 public:
  explicit cScriboNamedEle(String Name) : cNamedListEle(std::move(Name)) {}

  // Sets one named property from a text and answers the old value; the base
  // knows none and answers the empty text.
  virtual String doSetProperty(const String& Name, const String& Value);
  // Writes the element's own configuration keys; the base has none.
  virtual void doGetProperties(cScriboProperties& Props) const;
};
