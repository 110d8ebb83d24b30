// A logging configuration being written back: every element writes its own
// keys in the form in which they are read (appender.<name>..., category.
// <name>..., filter.<name>...), so a configuration can be saved and loaded
// again. Secrets are never written (the mail filter writes the name of its
// password file, not the password).
#pragma once

#include "core/values/cJavaProperties.h"

class cScriboProperties : public cJavaProperties {
 public:
  // Sets Prefix + "." + Name, followed by "." + Type when a type is given.
  void tusSetProperty(const String& Prefix, const String& Name, const String& Value, const String& Type = String());
  void tusSetAppenderProp(const String& Name, const String& Value, const String& Type = String()) {
    tusSetProperty(u"appender", Name, Value, Type);
  }
  void tusSetFilterProp(const String& Name, const String& Value, const String& Type = String()) {
    tusSetProperty(u"filter", Name, Value, Type);
  }
  void tusSetCategorieProp(const String& Name, const String& Value, const String& Type = String()) {
    tusSetProperty(u"category", Name, Value, Type);
  }

  // Writes the pairs as "name=value" lines in Windows-1252 with CR LF, in
  // the list's order, replacing the file.
  void SaveToFile(const String& FileName) const;
};
