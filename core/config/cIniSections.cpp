/*
 * Implements the lookups of the ini model. Section names and keys are stored upper-cased. A
 * request is normalised through IniNameKey and searched by bisection in the sorted index of
 * cIndexedList. IndexOf* turns an index slot back into the position in file order, and Find* maps
 * that position to the object. Each entry records its insertion number in Index, which is how
 * repeated keys are resolved.
 */
#include "core/config/cIniSections.h"

#include "core/lists/Compare.h"
#include "core/text/case_map.h"

namespace {

StringView TrimBlanks(StringView s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return s;
}

// Bisection over the sorted index of an indexed list for the first index
// entry whose data element compares equal by `cmp`; -1 when none. cmp(data)
// answers the data element's comparison with the searched name.
template <typename Cmp>
int32_t FirstEqualInIndex(const cIndexedList& list, Cmp cmp) {
  // This is a lower-bound search. It relies on the index being sorted by the same CompareStrings
  // order on upper-cased names that cmp uses. For index keys A, B, B, C and the search "B", lo
  // ends at slot 1.
  const cIndexList& index = list.Indexe();
  int32_t lo = 0, hi = index.Count();
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (cmp(list.GetItem(index.EntryAt(mid))) < 0) lo = mid + 1;
    else hi = mid;
  }
  // The bound check covers a search name greater than every entry: then lo equals Count and the
  // answer is -1.
  return lo < index.Count() && cmp(list.GetItem(index.EntryAt(lo))) == 0 ? lo : -1;
}

}  // namespace

String IniNameKey(StringView name) { return UpperCase(TrimBlanks(name)); }

cIniEntry::cIniEntry(const String& orgKey, const String& value, int32_t index)
    : Key(UpperCase(orgKey)), OrgKey(orgKey), Value(value), Index(index) {}

int cIniEntry::compare(const cUrLstElement* SecEle) const {
  return CompareStrings(Key, static_cast<const cIniEntry*>(SecEle)->Key);
}

bool cIniEntry::ValueIsEmpty() const { return TrimBlanks(Value).empty(); }

int32_t cIniEntryList::IndexOfKey(const String& key) const {
  const String wanted = IniNameKey(key);
  auto cmp = [&](const cUrLstElement* e) { return CompareStrings(static_cast<const cIniEntry*>(e)->Key, wanted); };
  int32_t k = FirstEqualInIndex(*this, cmp);
  if (k < 0) return -1;
  // Among the equal entries (adjacent in the index) the first added wins.
  const cIndexList& index = Indexe();
  int32_t best = -1;
  // The loop walks the run of equal keys starting at the lower bound and keeps the position with
  // the smallest Index. For "A" at positions 0 and 3, with Index 0 and 3, it answers 0.
  for (; k < index.Count() && cmp(GetItem(index.EntryAt(k))) == 0; ++k) {
    int32_t pos = index.EntryAt(k);
    if (best < 0 || Entry(pos)->Index < Entry(best)->Index) best = pos;
  }
  return best;
}

cIniEntry* cIniEntryList::FindKey(const String& key) const {
  int32_t i = IndexOfKey(key);
  return i < 0 ? nullptr : Entry(i);
}

cIniEntry* cIniEntryList::AddEntry(const String& orgKey, const String& value) {
  // Index is taken from Count before Add, so entries are numbered 0, 1, 2 in the order they were
  // added.
  auto* entry = new cIniEntry(orgKey, value, Count());
  Add(entry);
  return entry;
}

cIniSection::cIniSection(const String& orgSection) : Section(UpperCase(orgSection)), OrgSection(orgSection) {}

int cIniSection::compare(const cUrLstElement* SecEle) const {
  return CompareStrings(Section, static_cast<const cIniSection*>(SecEle)->Section);
}

int32_t cIniSections::IndexOfSection(const String& section) const {
  const String wanted = IniNameKey(section);
  int32_t k = FirstEqualInIndex(
      *this, [&](const cUrLstElement* e) { return CompareStrings(static_cast<const cIniSection*>(e)->Section, wanted); });
  // k is a slot of the sorted index; EntryAt converts it to the section's position in file order.
  return k < 0 ? -1 : Indexe().EntryAt(k);
}

cIniSection* cIniSections::FindSection(const String& section) const {
  int32_t i = IndexOfSection(section);
  return i < 0 ? nullptr : SectionAt(i);
}

cIniSection* cIniSections::FindOrAddSection(const String& section) {
  if (cIniSection* s = FindSection(section)) return s;
  // The new section keeps the trimmed request as OrgSection, and its constructor derives the
  // upper-cased Section from it.
  auto* s = new cIniSection(String(TrimBlanks(section)));
  Add(s);
  return s;
}
