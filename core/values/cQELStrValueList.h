// Name/value lists whose names compare without regard to case.
//
// cQELStrValueList is a sorted list of cQELStrValue pairs, searched by
// bisection with the names lower-cased (simple case mapping). It reads two
// text forms:
//   pairs on one line (the PRP- lines of the menu file):
//     name= "value with blanks" name2=value2
//   written back by GetAsString as name= "value" joined by a blank (double
//   quotes inside a value are not escaped);
//   name=value lines (AddStrings): the name before the first "=" trimmed,
//   the value after it without its leading blanks.
// A value given in double quotes is stored without them (EraseHochKomma).
#pragma once

#include <memory>

#include "core/base/StringList.h"
#include "core/lists/cList.h"
#include "core/values/cQELValueField.h"

class cQELStrValueList;

class cQELStrValue : public cUrLstElement {
 public:
  // The name trimmed of blanks on both sides; the value through SetValue.
  cQELStrValue(cQELStrValueList* list, const String& Name, const String& Value);

  String GetName() const { return FName->AsString(); }
  void SetName(const String& Name);
  String GetValue() const { return FValue->AsString(); }
  // The list's unquoting, then stored.
  void SetValue(const String& Value);
  // name= "value"
  String GetAsString() const;
  // "name=value": the text up to "=" as name, up to a further "=" or the end
  // as value, both taken as they are.
  void SetAsString(const String& Value);

  cQELValueField& NameField() { return *FName; }
  cQELValueField& ValueField() { return *FValue; }

  // CompareStrings of the lower-cased names.
  int compare(const cUrLstElement* SecEle) const override;

 private:
  cQELStrValueList* FValueList;  // not owned
  std::unique_ptr<cQELStrValueField> FName;
  std::unique_ptr<cQELStrValueField> FValue;
};

class cQELStrValueList : public cList {
 public:
  explicit cQELStrValueList(bool upperCaseNames = false);
  ~cQELStrValueList() override = default;

  using cList::IndexOf;
  int32_t IndexOf(const String& Name);
  cQELStrValue* GetItem(int32_t Idx) const { return ItemAs<cQELStrValue>(Idx); }
  // The empty text when absent.
  String GetValue(const String& Name);
  String GetTheValue(const String& Name, const String& Default);

  using cList::Add;
  // With UniqueItems an existing pair of that name gets the value; else a
  // new pair is inserted in order.
  void Add(const String& Name, const String& Value);
  // As Add with uniqueness always on.
  void SetValue(const String& Name, const String& Value);

  // Pairs on one line (see above).
  void AddString(const String& S);
  String AsString() const { return GetAsStringExt(u" "); }
  void SetAsString(const String& S);
  String GetAsStringExt(const String& ZwiString) const;

  // name=value lines; a line without "=" becomes a pair with an empty name
  // and the whole line as value.
  void AddStrings(const TStringList& Source);
  void AssignStrings(const TStringList& Source);

  // Removes one pair of enclosing double quotes when EraseHochKomma is on.
  String Unquote(const String& Value) const;

  bool UniqueItems() const { return FUniqueItems; }
  void SetUniqueItems(bool v) { FUniqueItems = v; }
  bool EraseHochKomma() const { return FEraseHochKomma; }
  void SetEraseHochKomma(bool v) { FEraseHochKomma = v; }
  bool UpperCaseName() const { return FUpperCaseName; }

 private:
  String KeyOf(const String& Name) const;

  bool FUniqueItems = true;
  bool FEraseHochKomma = true;
  bool FUpperCaseName;
};
