/*
 * Implements named elements and the named list. Every lookup by name passes a NameComparison
 * closure to the base searches IndexOfExt and doBinFindExt, while LastIndexOf and the tag lookups
 * scan the list themselves. Names move to and from TStringList and plain text, and three extra
 * sort orders are built on SortiereExt.
 */
#include "core/lists/cNamedList.h"

#include "core/strings/Conversions.h"
#include "core/text/case_map.h"

// Example: 42 gives "0000000042", so the text order of these names matches the numeric order.
String cNamedListEle::FormatInt(int32_t Value) { return IntToStrBase(Value, 10, 10); }

String cNamedListEle::FormatDateTime(TDateTime Date) { return FormatDateTimeSortable(Date); }

int cNamedListEle::compare(const cUrLstElement* SecEle) const {
  return CompareStrings(FName, static_cast<const cNamedListEle*>(SecEle)->FName);
}

namespace {

TCompFunction NameComparison(const String& Name) {
  // The closure captures Name by reference, so it may be used only while the caller's string is
  // alive; every use here runs it inside the same call.
  return [&Name](const cUrLstElement* e, const cUrLstElement*) {
    return CompareStrings(static_cast<const cNamedListEle*>(e)->FName, Name);
  };
}

}  // namespace

int32_t cNamedList::IndexOf(const String& Name) { return IndexOfExt(NameComparison(Name), nullptr, false); }

cNamedListEle* cNamedList::Find(const String& Name) {
  const int32_t i = IndexOf(Name);
  // A missing name gives nullptr.
  return i < 0 ? nullptr : GetNamedItem(i);
}

cNamedListEle* cNamedList::Find(const String& Name, cNamedListEle* valueIfNil) {
  cNamedListEle* e = Find(Name);
  return e != nullptr ? e : valueIfNil;
}

int32_t cNamedList::FirstIndexOf(const String& Name) {
  int32_t right = 0;
  const int32_t found = doBinFindExt(NameComparison(Name), nullptr, false, right);
  // When the name is absent, the insertion point is returned, so a caller must check the name at
  // that index to tell a hit from a miss.
  return found >= 0 ? found : right;
}

int32_t cNamedList::LastIndexOf(const String& Name) const {
  // Compares with == and always scans, whether or not the list is sorted.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (GetNamedItem(i)->FName == Name) return i;
  return -1;
}

int32_t cNamedList::IndexOfTag(intptr_t Tag) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetNamedItem(i)->FTag == Tag) return i;
  return -1;
}

intptr_t cNamedList::tagOfName(const String& name, intptr_t defTag) {
  const cNamedListEle* e = Find(name);
  return e != nullptr ? e->FTag : defTag;
}

String cNamedList::nameOfTag(intptr_t tag, const String& defName) const {
  const int32_t i = IndexOfTag(tag);
  return i < 0 ? defName : GetNamedItem(i)->FName;
}

const String& cNamedList::GetName(int32_t Idx) const { return GetNamedItem(Idx)->FName; }
// The order is not checked again, so renaming an element in a sorted list can make later searches
// by bisection miss.
void cNamedList::SetName(int32_t Idx, String Name) { GetNamedItem(Idx)->FName = std::move(Name); }
intptr_t cNamedList::GetTag(int32_t Idx) const { return GetNamedItem(Idx)->FTag; }
void cNamedList::SetTag(int32_t Idx, intptr_t Tag) { GetNamedItem(Idx)->FTag = Tag; }

void cNamedList::AddToStrings(int32_t Idx, TStringList& Lst, bool TagsAreObjects) const {
  const cNamedListEle* e = GetNamedItem(Idx);
  // Without TagsAreObjects, every line's object is 0.
  Lst.AddObject(e->FName, TagsAreObjects ? e->FTag : 0);
}

void cNamedList::GetNames(TStringList& Lst, bool TagsAreObjects, bool clearListBeforeFill) const {
  Lst.BeginUpdate();
  try {
    if (clearListBeforeFill) Lst.Clear();
    for (int32_t i = 0; i < Count(); ++i) AddToStrings(i, Lst, TagsAreObjects);
  } catch (...) {
    Lst.EndUpdate();
    throw;
  }
  Lst.EndUpdate();
}

void cNamedList::SetNames(const TStringList& Lst, bool TagsAreObjects) {
  Clear();
  for (int32_t i = 0; i < Lst.Count(); ++i)
    Add(new cNamedListEle(Lst.Strings(i), TagsAreObjects ? Lst.Objects(i) : 0));
}

String cNamedList::Text() const {
  String out;
  for (int32_t i = 0; i < Count(); ++i) {
    out += GetName(i);
    // The last name also gets CR LF, and an empty list gives an empty string.
    out += u"\r\n";
  }
  return out;
}

void cNamedList::SetText(StringView text) {
  TStringList lines;
  lines.SetText(text);
  // Lines from text carry no objects, so every tag becomes 0.
  SetNames(lines, false);
}

void cNamedList::lowerCaseSort() {
  // Only lowercased copies are compared, so the order ignores case while the stored names keep
  // their original case.
  SortiereExt([](const cUrLstElement* a, const cUrLstElement* b) {
    return CompareStrings(LowerCase(static_cast<const cNamedListEle*>(a)->FName),
                          LowerCase(static_cast<const cNamedListEle*>(b)->FName));
  });
}

void cNamedList::upperCaseSort() {
  SortiereExt([](const cUrLstElement* a, const cUrLstElement* b) {
    return CompareStrings(UpperCase(static_cast<const cNamedListEle*>(a)->FName),
                          UpperCase(static_cast<const cNamedListEle*>(b)->FName));
  });
}

void cNamedList::stringLengthSort() {
  SortiereExt([](const cUrLstElement* a, const cUrLstElement* b) {
    // Sorts by length in code units; names of equal length compare as 0.
    return CompareInteger(static_cast<int32_t>(static_cast<const cNamedListEle*>(a)->FName.size()),
                          static_cast<int32_t>(static_cast<const cNamedListEle*>(b)->FName.size()));
  });
}
