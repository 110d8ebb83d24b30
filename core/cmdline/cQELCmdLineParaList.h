// The parameters of a command line: bare words and name=value pairs.
//
// Command-line text, as read (cQELCommandLineV2::loadFromPChar) and written
// (getAsString):
// - tokens are separated by blanks (only the blank: a tab belongs to a word);
// - "=" is a token of its own, the assignment mark, so "name = value" and
//   "name=value" are the same pair;
// - a word in double or single quotes runs to the matching quote, a doubled
//   quote standing for one; blanks and "=" inside are ordinary;
// - an unquoted word ends before a blank, "=" or the end.
// Writing encodes a name or value so that it reads back as the same text: in
// double quotes (double quotes doubled) when it contains a blank, an
// apostrophe, a double quote or "=", and as "" when it is empty.
#pragma once

#include <memory>

#include "core/lists/cNamedList.h"
#include "core/lists/cPStringList.h"

// One parameter: FName, and for a pair FValue with FHasValue set.
class cQELCmdLinePara : public cNamedListEle {
 public:
  // A bare word.
  explicit cQELCmdLinePara(const String& key) : cNamedListEle(key) {}
  // A name=value pair.
  cQELCmdLinePara(const String& key, const String& value) : cNamedListEle(key), FValue(value), FHasValue(true) {}

  // The encoded name, and for a pair "=" and the encoded value.
  String getAsString() const;

  String FValue;
  bool FHasValue = false;
};

// Encodes a name or value as command-line text (see above).
String EncodeCmdLineText(StringView text);

class cQELCmdLineParaList : public cNamedList {
 public:
  explicit cQELCmdLineParaList(bool upperCaseName = false);
  ~cQELCmdLineParaList() override;

  // Also empties the index of names.
  void Clear() override;

  using cList::Add;
  // Appends a pair and its index entry (name, upper-cased when
  // upperCaseName, tag = its position).
  void Add(const String& key, const String& value);
  // Appends a bare word (no index entry: bare words are never found).
  void Add(const String& key);

  // The first pair of that name (linear, case-sensitive unless
  // upperCaseName): with getTag its position in the list, else its position
  // in the index; -1 when absent.
  int32_t indexOf(const String& name, bool getTag);
  String getTheValue(const String& name, const String& defaultValue);
  cQELCmdLinePara* getItems(int32_t idx) const { return ItemAs<cQELCmdLinePara>(idx); }
  // getAsString of every parameter in order, joined by zwiString.
  String getAsStringExt(const String& zwiString) const;
  // Removes (and frees) the first pair of that name; nothing when absent.
  void eraseParam(const String& name);

  const cPStringList& Indexes() const { return *FIndexes; }

 private:
  String KeyOf(const String& name) const;

  bool FUpperCaseName;
  std::unique_ptr<cPStringList> FIndexes;
};
