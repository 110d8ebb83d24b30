// A list of lines: names with tags (0 when a line is added without one),
// the system's general line list.
#pragma once

#include <vector>

#include "core/lists/cNamedList.h"

class cPStringList : public cNamedList {
 public:
  explicit cPStringList(bool Sorted = false) : cNamedList(Sorted) {}
  // An unsorted list filled by AddString(data, sepChar).
  cPStringList(StringView data, char16_t sepChar);
  ~cPStringList() override = default;

  using cList::Add;
  virtual void Add(const String& Name, intptr_t Tag = 0);
  using cList::Insert;
  // Through cList::Insert, so a sorted list sorts again.
  virtual void Insert(int32_t idx, const String& Name, intptr_t Tag = 0);
  using cList::AddOnce;
  // = AddOnceExt.
  virtual bool AddOnce(const String& Name, intptr_t Tag = 0);
  // False when the name is present, else Add and true.
  virtual bool AddOnceExt(const String& Name, intptr_t Tag = 0);

  // From position 1, GetTokenStr with the one-character text SepChar reads
  // each line until the position lies beyond the end: an empty text adds
  // nothing, a text ending in the separator adds no empty last line, two
  // separators in a row add an empty line.
  void AddString(StringView s, char16_t SepChar);

  using TPersistent::Assign;
  void Assign(const std::vector<String>& str);
  void Assign(const TStringList& Src);
  void Assign(const cPStringList& Src);  // nothing when Src is this list
  void Add(const TStringList& src);      // every line, tag 0
  void Add(const cPStringList& src);     // every name, tag 0
  void AddOnce(const TStringList& src);
  // The file read as TStringList::LoadFromFile reads it, then Assign.
  void LoadFromFile(const String& FileName);
  // dest is cleared and receives every name.
  void AssignTo(TStringList& dest) const;
  void fillIntoList(TStringList& list, bool clearList) const;

  // Sets the tag of the named line, or adds the line with that tag.
  void setTag(const String& name, intptr_t tag);
  intptr_t getTag(const String& name, intptr_t defValue);

  void EraseLastBlanks();  // every line without trailing blanks
  void Trim();             // trailing, then leading blanks
  void toLowerCase();
  void toUpperCase();
  // Every line from Windows-1252 to code page 850 (the OEM bytes kept as
  // 1252 characters, so "ü" becomes U+0081).
  void ConvAnsiToOem();

  int32_t GetMaxTextLength() const;
  // Every line padded on the right with TrimmChar to the longest length.
  void ExpandAllLinesToMaxLen(char16_t TrimmChar);
  // Removes lines from the end while the last is empty after trimming blanks.
  void EraseLastBlankLines();
  // Appends empty lines until Count reaches AnzLines.
  void MakeSureHaveAnzLines(int32_t AnzLines);
  // Deletes from the end until Count equals IdxOfFirstLineToErase.
  void EraseLines(int32_t IdxOfFirstLineToErase);
  // The lines joined by CR LF, no line end after the last; each line
  // right-trimmed of blanks first when asked.
  String GetTextWithoutLastCrLf(bool EraseLastBlanks) const;
  // Same count and equal names (case-sensitive) at every index; tags ignored.
  bool areEqual(const cPStringList* sec) const;

 protected:
  // The persistent copy into another object stays reachable beside the
  // public AssignTo(TStringList&) above.
  using TPersistent::AssignTo;
};
