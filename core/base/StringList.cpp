/*
 * Stores lines as text-and-object pairs in one vector, and every indexed accessor checks bounds
 * first, raising a list index error outside 0..Count()-1. SetText and both loaders replace all
 * lines inside an update bracket, splitting through SplitLines, and every line they add starts
 * with object 0.
 */
#include "core/base/StringList.h"

#include "core/base/Exception.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "core/textfiles/cUniCodeDeEncoder.h"
#include "platform/file.h"

void TStringList::CheckIndex(int32_t Index) const {
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
}

const String& TStringList::Strings(int32_t Index) const {
  CheckIndex(Index);
  return FLines[Index].text;
}

void TStringList::SetStrings(int32_t Index, String s) {
  CheckIndex(Index);
  FLines[Index].text = std::move(s);
}

intptr_t TStringList::Objects(int32_t Index) const {
  CheckIndex(Index);
  return FLines[Index].object;
}

void TStringList::SetObjects(int32_t Index, intptr_t Object) {
  CheckIndex(Index);
  FLines[Index].object = Object;
}

int32_t TStringList::AddObject(String s, intptr_t Object) {
  FLines.push_back(Line{std::move(s), Object});
  return Count() - 1;
}

void TStringList::Insert(int32_t Index, String s, intptr_t Object) {
  // Index may equal Count(), which appends at the end.
  if (Index < 0 || Index > Count()) RaiseListIndexError(Index);
  FLines.insert(FLines.begin() + Index, Line{std::move(s), Object});
}

void TStringList::Delete(int32_t Index) {
  CheckIndex(Index);
  FLines.erase(FLines.begin() + Index);
}

void TStringList::Clear() { FLines.clear(); }

int32_t TStringList::IndexOf(StringView s) const {
  // Both sides are upper-cased, so case is ignored, and the first match wins: "abc" finds "ABC" at
  // its earliest index.
  const String wanted = UpperCase(s);
  for (int32_t i = 0; i < Count(); ++i)
    if (UpperCase(FLines[i].text) == wanted) return i;
  return -1;
}

String TStringList::Text() const {
  String out;
  for (const Line& l : FLines) {
    out += l.text;
    // The last line gets CR LF too, so two lines give "a\r\nb\r\n".
    out += u"\r\n";
  }
  return out;
}

void TStringList::SetText(StringView text) {
  BeginUpdate();
  FLines.clear();
  for (String& line : SplitLines(text)) FLines.push_back(Line{std::move(line), 0});
  EndUpdate();
}

std::vector<String> SplitLines(StringView text) {
  std::vector<String> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.emplace_back(text.substr(start, i - start));
      // A CR followed directly by LF is one line end, so "a\r\nb" gives "a", "b" while "a\r\rb"
      // gives "a", "", "b".
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Only text after the last line end forms a final line, so "a\n" gives one line.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

void TStringList::LoadFromStream(TStream& Stream) {
  cTextFileEncoding encoding;
  SetText(cUniCodeDeEncoder::loadStringFromStream(Stream, encoding));
}

void TStringList::LoadFromFile(const String& FileName) {
  cTextFileEncoding encoding;
  SetText(cUniCodeDeEncoder::loadStringFromFile(FileName, encoding, nullptr, platform::kFileShareRead));
}
