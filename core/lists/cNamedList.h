// Lists of named elements: cNamedListEle (a name and a pointer-sized tag),
// cNamedList, and cSortedNamedList (created sorted).
//
// Every lookup by name is case-sensitive and ordinal (CompareStrings): by
// bisection when the list is sorted with BinSearch on, else linear with the
// DoMove rule. A missing name answers -1, nullptr or the given default.
#pragma once

#include "core/base/DateUtils.h"
#include "core/base/StringList.h"
#include "core/lists/cList.h"

class cNamedListEle : public cUrLstElement {
 public:
  cNamedListEle() = default;
  explicit cNamedListEle(const cNamedListEle* Src) : FName(Src->FName), FTag(Src->FTag) {}
  explicit cNamedListEle(String Name, intptr_t Tag = 0) : FName(std::move(Name)), FTag(Tag) {}
  explicit cNamedListEle(const char16_t* Name, intptr_t Tag = 0) : FName(Name), FTag(Tag) {}
  // The name is FormatInt(Name).
  explicit cNamedListEle(int32_t Name) : FName(FormatInt(Name)) {}
  // The name is FormatDateTime(Name).
  explicit cNamedListEle(TDateTime Name) : FName(FormatDateTime(Name)) {}

  // The decimal text padded with "0" to 10 digits ("-" in place of the first
  // zero for a negative value), so that names sort like the numbers.
  static String FormatInt(int32_t Value);
  // "yyyymmddhhmmsszzz".
  static String FormatDateTime(TDateTime Date);

  void assign(const cNamedListEle* src) {
    FName = src->FName;
    FTag = src->FTag;
  }
  // CompareStrings of the two names.
  int compare(const cUrLstElement* SecEle) const override;

  const String& Name() const { return FName; }
  intptr_t Tag() const { return FTag; }

  String FName;
  intptr_t FTag = 0;
};

class cNamedList : public cList {
 public:
  explicit cNamedList(bool sorted = false) : cList(sorted) {}
  ~cNamedList() override = default;

  using cList::IndexOf;
  int32_t IndexOf(const String& Name);
  using cList::Find;
  cNamedListEle* Find(const String& Name);
  cNamedListEle* doFind(const String& Name) { return Find(Name); }
  cNamedListEle* Find(const String& Name, cNamedListEle* valueIfNil);
  // Bisection over the list as it stands: the index of an element of that
  // name, else the position where the name belongs (0 for an empty list).
  int32_t FirstIndexOf(const String& Name);
  // Linear search from the end; -1 when absent.
  int32_t LastIndexOf(const String& Name) const;
  int32_t IndexOfTag(intptr_t Tag) const;
  intptr_t tagOfName(const String& name, intptr_t defTag);
  String nameOfTag(intptr_t tag, const String& defName) const;

  const String& GetName(int32_t Idx) const;
  void SetName(int32_t Idx, String Name);  // no re-sorting
  intptr_t GetTag(int32_t Idx) const;
  void SetTag(int32_t Idx, intptr_t Tag);
  cNamedListEle* GetNamedItem(int32_t Idx) const { return ItemAs<cNamedListEle>(Idx); }

  // Adds the name of the element at Idx to Lst, with the tag as the line's
  // object when TagsAreObjects.
  virtual void AddToStrings(int32_t Idx, TStringList& Lst, bool TagsAreObjects) const;
  // Inside Lst's update bracket: cleared when asked, then every name in order.
  void GetNames(TStringList& Lst, bool TagsAreObjects, bool clearListBeforeFill) const;
  // Clear, then one element per line (tag = the line's object when
  // TagsAreObjects, else 0).
  void SetNames(const TStringList& Lst, bool TagsAreObjects);

  // The names as lines, each ended by CR LF.
  String Text() const;
  // Replaces the elements by untagged ones, one per line (CR LF, LF or CR).
  void SetText(StringView text);

  void lowerCaseSort();
  void upperCaseSort();
  // Shortest name first.
  void stringLengthSort();
};

class cSortedNamedList : public cNamedList {
 public:
  cSortedNamedList() : cNamedList(true) {}
};
