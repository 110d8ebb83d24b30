/*
 * Implements the name/value pair and its list. A pair keeps name and value in cQELStrValueField
 * objects, the name trimmed and the value unquoted through its owning list. The list is ordered by
 * compare on lower-cased names and is searched with the same lower-cased key. Add either updates
 * an existing pair under UniqueItems or inserts a new one, and both text parsers, AddString and
 * AddStrings, send every pair through Add.
 */
#include "core/values/cQELStrValueList.h"

#include "core/strings/TextEdit.h"
#include "core/strings/Tokens.h"
#include "core/text/case_map.h"

cQELStrValue::cQELStrValue(cQELStrValueList* list, const String& Name, const String& Value)
    : FValueList(list),
      FName(std::make_unique<cQELStrValueField>(TrimBlanksLeft(TrimBlanksRight(Name)), true)),
      FValue(std::make_unique<cQELStrValueField>(String(), false)) {
  // Going through SetValue applies the list's unquoting to the first value as well.
  SetValue(Value);
}

void cQELStrValue::SetName(const String& Name) {
  if (Name != FName->AsString()) FName->SetAsString(Name);
}

void cQELStrValue::SetValue(const String& Value) {
  FValue->SetAsString(FValueList != nullptr ? FValueList->Unquote(Value) : Value);
}

String cQELStrValue::GetAsString() const { return GetName() + u"= \"" + GetValue() + u"\""; }

void cQELStrValue::SetAsString(const String& Value) {
  // Positions are 1-based, and GetToken moves pos past the separator it stops at.
  int32_t pos = 1;
  SetName(GetToken(Value, pos, u'='));
  // The value is stored directly, not through SetValue, so enclosing quotes are kept here.
  FValue->SetAsString(GetToken(Value, pos, u'='));
}

int cQELStrValue::compare(const cUrLstElement* SecEle) const {
  return CompareStrings(LowerCase(GetName()), LowerCase(static_cast<const cQELStrValue*>(SecEle)->GetName()));
}

cQELStrValueList::cQELStrValueList(bool upperCaseNames) : cList(true), FUpperCaseName(upperCaseNames) {}

// With upperCaseNames names are stored upper-cased; lookups use the same key and are then
// lower-cased for comparing.
String cQELStrValueList::KeyOf(const String& Name) const { return FUpperCaseName ? UpperCase(Name) : Name; }

String cQELStrValueList::Unquote(const String& Value) const {
  // One pair is removed only when both ends are quotes; e.g. "\"a b\"" becomes "a b".
  if (FEraseHochKomma && IsEnclosedBy(Value, u'"', u'"')) return Value.substr(1, Value.size() - 2);
  return Value;
}

int32_t cQELStrValueList::IndexOf(const String& Name) {
  const String wanted = LowerCase(KeyOf(Name));
  // The search compares lower-cased names exactly as compare orders the list, so it finds a pair
  // whatever the case of Name.
  return IndexOfExt(
      [&wanted](const cUrLstElement* e, const cUrLstElement*) {
        return CompareStrings(LowerCase(static_cast<const cQELStrValue*>(e)->GetName()), wanted);
      },
      nullptr, false);
}

String cQELStrValueList::GetValue(const String& Name) { return GetTheValue(Name, String()); }

String cQELStrValueList::GetTheValue(const String& Name, const String& Default) {
  const int32_t i = IndexOf(Name);
  return i < 0 ? Default : GetItem(i)->GetValue();
}

void cQELStrValueList::Add(const String& Name, const String& Value) {
  if (FUniqueItems) {
    // Stored names are trimmed, so the look-up is too.
    const int32_t i = IndexOf(TrimBlanksLeft(TrimBlanksRight(Name)));
    if (i >= 0) {
      GetItem(i)->SetValue(Value);
      return;
    }
  }
  cList::Add(new cQELStrValue(this, KeyOf(Name), Value));
}

void cQELStrValueList::SetValue(const String& Name, const String& Value) {
  const bool unique = FUniqueItems;
  // Uniqueness is forced on only for this call and restored even when Add throws.
  FUniqueItems = true;
  try {
    Add(Name, Value);
  } catch (...) {
    FUniqueItems = unique;
    throw;
  }
  FUniqueItems = unique;
}

void cQELStrValueList::AddString(const String& S) {
  const int32_t len = static_cast<int32_t>(S.size());
  int32_t pos = 1;
  auto skipBlanks = [&] {
    while (pos <= len && S[static_cast<size_t>(pos - 1)] == u' ') ++pos;
  };
  while (pos <= len) {
    skipBlanks();
    // E.g. "a= \"x y\" b=2": name "a", blanks skipped, the quoted token up to a blank outside
    // quotes, then "b" and "2", giving two pairs.
    if (pos > len) break;  // trailing blanks add no pair
    const String name = TrimBlanksRight(GetToken(S, pos, u'='));
    skipBlanks();
    const String value = GetQuotedToken(S, pos, u' ');
    Add(name, value);
  }
}

void cQELStrValueList::SetAsString(const String& S) {
  Clear();
  AddString(S);
}

String cQELStrValueList::GetAsStringExt(const String& ZwiString) const {
  String out;
  for (int32_t i = 0; i < Count(); ++i) {
    if (i > 0) out += ZwiString;
    out += GetItem(i)->GetAsString();
  }
  return out;
}

void cQELStrValueList::AddStrings(const TStringList& Source) {
  for (int32_t i = 0; i < Source.Count(); ++i) {
    const String& line = Source.Strings(i);
    const size_t eq = line.find(u'=');
    if (eq == String::npos)
      Add(String(), line);
    else
      Add(TrimBlanksLeft(TrimBlanksRight(line.substr(0, eq))), TrimBlanksLeft(line.substr(eq + 1)));
  }
}

void cQELStrValueList::AssignStrings(const TStringList& Source) {
  Clear();
  AddStrings(Source);
}
