// The configuration keys of one logging element (writer, category, filter):
// the keys of the properties file that begin with the element's key, with
// that key and one "." cut from their front, values with their variables
// replaced. The element's own key comes out as the empty name.
//
//   appender.F1=FileWriter            ""     -> "FileWriter"
//   appender.F1.file=${progpath}x.log "file" -> "/opt/qel/x.log"
//
// Names are looked up without regard to case, as in the properties list.
#pragma once

#include <utility>
#include <vector>

#include "core/text/text.h"

class cScriboSubProperties {
 public:
  void Add(String Name, String Value);
  bool Has(StringView Name) const;
  // The value, or the empty text when absent.
  String GetValue(StringView Name) const;
  // The value, or Default when absent.
  String GetTheValue(StringView Name, StringView Default) const;
  const std::vector<std::pair<String, String>>& Items() const { return FItems; }

 private:
  const std::pair<String, String>* Find(StringView Name) const;
  std::vector<std::pair<String, String>> FItems;
};
