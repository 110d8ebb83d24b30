/*
 * Implements a list of text lines on cNamedList, where each line is a named element with an
 * optional tag. Single lines are added through cList::Add and cList::Insert as new elements. The
 * Assign overloads clear the list first, while the Add overloads append with tag 0. The editing
 * methods rewrite every line in place through SetName, and the text export joins the lines with CR
 * LF.
 */
#include "core/lists/cPStringList.h"

#include "core/strings/Bytes.h"
#include "core/strings/TextEdit.h"
#include "core/strings/Tokens.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"

// The list is created unsorted whatever the separator or data.
cPStringList::cPStringList(StringView data, char16_t sepChar) : cNamedList(false) { AddString(data, sepChar); }

void cPStringList::Add(const String& Name, intptr_t Tag) { cList::Add(new cNamedListEle(Name, Tag)); }

void cPStringList::Insert(int32_t idx, const String& Name, intptr_t Tag) {
  cList::Insert(idx, new cNamedListEle(Name, Tag));
}

bool cPStringList::AddOnce(const String& Name, intptr_t Tag) { return AddOnceExt(Name, Tag); }

bool cPStringList::AddOnceExt(const String& Name, intptr_t Tag) {
  // Presence is checked by exact, case-sensitive name through IndexOf.
  if (IndexOf(Name) >= 0) return false;
  Add(Name, Tag);
  return true;
}

void cPStringList::AddString(StringView s, char16_t SepChar) {
  const String sep(1, SepChar);
  // pos counts from 1, and GetTokenStr moves it past each separator it reads; example with ';':
  // "a;;b" adds "a", "" and "b".
  int32_t pos = 1;
  while (pos <= static_cast<int32_t>(s.size())) Add(GetTokenStr(s, pos, sep));
}

void cPStringList::Assign(const std::vector<String>& str) {
  Clear();
  for (const String& s : str) Add(s);
}

void cPStringList::Assign(const TStringList& Src) {
  Clear();
  Add(Src);
}

void cPStringList::Assign(const cPStringList& Src) {
  // Without this check, Clear would empty the source before it could be copied.
  if (&Src == this) return;
  Clear();
  for (int32_t i = 0; i < Src.Count(); ++i) Add(Src.GetName(i), Src.GetTag(i));
}

void cPStringList::Add(const TStringList& src) {
  for (int32_t i = 0; i < src.Count(); ++i) Add(src.Strings(i));
}

void cPStringList::Add(const cPStringList& src) {
  // Count first: src may be this list.
  const int32_t n = src.Count();
  for (int32_t i = 0; i < n; ++i) Add(src.GetName(i));
}

void cPStringList::AddOnce(const TStringList& src) {
  // A line that appears twice in src is added only once, and tags are 0.
  for (int32_t i = 0; i < src.Count(); ++i) AddOnce(src.Strings(i));
}

void cPStringList::LoadFromFile(const String& FileName) {
  TStringList lines;
  lines.LoadFromFile(FileName);
  // Replaces every line, and all tags become 0.
  Assign(lines);
}

void cPStringList::AssignTo(TStringList& dest) const {
  dest.Clear();
  for (int32_t i = 0; i < Count(); ++i) dest.Add(GetName(i));
}

void cPStringList::fillIntoList(TStringList& list, bool clearList) const {
  list.BeginUpdate();
  // With clearList false, the names are appended after the lines already in list.
  if (clearList) list.Clear();
  for (int32_t i = 0; i < Count(); ++i) list.Add(GetName(i));
  list.EndUpdate();
}

void cPStringList::setTag(const String& name, intptr_t tag) {
  cNamedListEle* e = Find(name);
  // Only the first element with that name is updated.
  if (e != nullptr)
    e->FTag = tag;
  else
    Add(name, tag);
}

// defValue is returned when the name is absent.
intptr_t cPStringList::getTag(const String& name, intptr_t defValue) { return tagOfName(name, defValue); }

void cPStringList::EraseLastBlanks() {
  for (int32_t i = 0; i < Count(); ++i) SetName(i, TrimBlanksRight(GetName(i)));
}

void cPStringList::Trim() {
  for (int32_t i = 0; i < Count(); ++i) SetName(i, TrimBlanksLeft(TrimBlanksRight(GetName(i))));
}

void cPStringList::toLowerCase() {
  for (int32_t i = 0; i < Count(); ++i) SetName(i, LowerCase(GetName(i)));
}

void cPStringList::toUpperCase() {
  for (int32_t i = 0; i < Count(); ++i) SetName(i, UpperCase(GetName(i)));
}

void cPStringList::ConvAnsiToOem() {
  // The round trip turns each line into ANSI bytes, maps those bytes to OEM, and reads the OEM
  // bytes back as ANSI characters.
  for (int32_t i = 0; i < Count(); ++i) SetName(i, AnsiToUnicode(AnsiToOem(UnicodeToAnsi(GetName(i)))));
}

int32_t cPStringList::GetMaxTextLength() const {
  size_t m = 0;
  for (int32_t i = 0; i < Count(); ++i) m = std::max(m, GetName(i).size());
  // Returns 0 for an empty list; lengths are counted in code units.
  return static_cast<int32_t>(m);
}

void cPStringList::ExpandAllLinesToMaxLen(char16_t TrimmChar) {
  const int32_t len = GetMaxTextLength();
  // Example: the lines "ab" and "abcd" with '.' become "ab.." and "abcd".
  for (int32_t i = 0; i < Count(); ++i) SetName(i, PadCharRight(GetName(i), len, TrimmChar, true));
}

void cPStringList::EraseLastBlankLines() {
  while (Count() > 0 && TrimBlanksRight(GetName(Count() - 1)).empty()) EraseLast();
}

void cPStringList::MakeSureHaveAnzLines(int32_t AnzLines) {
  while (Count() < AnzLines) Add(String());
}

void cPStringList::EraseLines(int32_t IdxOfFirstLineToErase) {
  // A negative index clears the whole list; an index at or beyond Count removes nothing.
  if (IdxOfFirstLineToErase < 0) IdxOfFirstLineToErase = 0;
  while (Count() > IdxOfFirstLineToErase) EraseLast();
}

String cPStringList::GetTextWithoutLastCrLf(bool EraseLastBlanks) const {
  String out;
  for (int32_t i = 0; i < Count(); ++i) {
    // The separator goes before every line except the first: "a", "b" gives "a\r\nb", and an empty
    // list gives "".
    if (i > 0) out += u"\r\n";
    out += EraseLastBlanks ? TrimBlanksRight(GetName(i)) : GetName(i);
  }
  return out;
}

bool cPStringList::areEqual(const cPStringList* sec) const {
  // nullptr compares as unequal.
  if (sec == nullptr || sec->Count() != Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (GetName(i) != sec->GetName(i)) return false;
  return true;
}
