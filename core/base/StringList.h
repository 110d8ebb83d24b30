// The platform's string list: lines of UTF-16 text, each with an optional
// pointer-sized object value (a number or an object reference; never owned).
//
// `Text` joins the lines, each ended by CR LF; setting it splits at CR LF, LF
// or CR (a line end at the very end adds no empty line). `BeginUpdate` and
// `EndUpdate` bracket a batch of changes (counted; nothing is redrawn here,
// the bracket exists for callers that mirror the list in a control).
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/text.h"

class TStream;

class TStringList {
 public:
  TStringList() = default;

  int32_t Count() const { return static_cast<int32_t>(FLines.size()); }
  // Index errors raise EListError "List index out of bounds (n)".
  const String& Strings(int32_t Index) const;
  void SetStrings(int32_t Index, String s);
  intptr_t Objects(int32_t Index) const;
  void SetObjects(int32_t Index, intptr_t Object);

  int32_t Add(String s) { return AddObject(std::move(s), 0); }
  int32_t AddObject(String s, intptr_t Object);
  void Insert(int32_t Index, String s, intptr_t Object = 0);
  void Delete(int32_t Index);
  void Clear();

  // Case-insensitive (simple case mapping) search; -1 when absent.
  int32_t IndexOf(StringView s) const;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
  }
  int32_t UpdateCount() const { return FUpdateCount; }

  String Text() const;
  void SetText(StringView text);

  // Replaces the lines by those of a text read whole: the rest of the
  // stream, or the file (opened refusing other writers), decoded by
  // byte-order mark (UTF-8, UTF-16LE, UTF-16BE), else as Windows-1252. A file
  // that cannot be opened or read raises the EWin32File classes.
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const String& FileName);

 private:
  struct Line {
    String text;
    intptr_t object = 0;
  };
  void CheckIndex(int32_t Index) const;

  std::vector<Line> FLines;
  int32_t FUpdateCount = 0;
};

// Splits a text into lines at CR LF, LF or CR; a line end at the very end of
// the text adds no empty line.
std::vector<String> SplitLines(StringView text);
