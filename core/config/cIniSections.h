// The in-memory model of an ini file: sections in file order, each with its
// entries in file order; both looked up by their upper-cased names through a
// sorted index (cIndexedList).
//
// Names are kept twice: as written (OrgSection, OrgKey) and upper-cased with
// the simple case mapping (Section, Key). Lookups trim and upper-case the
// request. A file may hold a key twice within a section; a lookup then gives
// the entry added first (smallest Index), as the first occurrence in the file
// wins. The list of sections never holds a name twice (the reader drops a
// repeated section).
#pragma once

#include <cstdint>

#include "core/lists/cIndexedList.h"
#include "core/text/text.h"

class cIniEntry : public cUrLstElement {
 public:
  cIniEntry(const String& orgKey, const String& value, int32_t index);
  // Compares the upper-cased keys (CompareStrings).
  int compare(const cUrLstElement* SecEle) const override;
  // True when the value is empty after trimming blanks.
  bool ValueIsEmpty() const;

  String Key;     // upper-cased
  String OrgKey;  // as written
  String Value;
  int32_t Index;  // the number of entries of its section before it when it was added
};

class cIniEntryList : public cIndexedList {
 public:
  // The position of the entry with this key (trimmed, any case) that was
  // added first; -1 when none.
  int32_t IndexOfKey(const String& key) const;
  cIniEntry* FindKey(const String& key) const;
  cIniEntry* Entry(int32_t i) const { return ItemAs<cIniEntry>(i); }
  // Appends an entry; its Index is the current count.
  cIniEntry* AddEntry(const String& orgKey, const String& value);
};

class cIniSection : public cUrLstElement {
 public:
  explicit cIniSection(const String& orgSection);
  int compare(const cUrLstElement* SecEle) const override;

  String Section;     // upper-cased
  String OrgSection;  // as written
  cIniEntryList Entries;
};

class cIniSections : public cIndexedList {
 public:
  int32_t IndexOfSection(const String& section) const;
  cIniSection* FindSection(const String& section) const;
  cIniSection* SectionAt(int32_t i) const { return ItemAs<cIniSection>(i); }
  // The section of that name, appended at the end when missing.
  cIniSection* FindOrAddSection(const String& section);
};

// The comparison form of a section name or key: trimmed of blanks, upper-cased.
String IniNameKey(StringView name);
