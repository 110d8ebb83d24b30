/*
 * Implements a list of signed 32-bit integers on top of cAssignList, each value held in its own
 * cLongElement and ordered by CompareInteger. The streamed form is written and read in one fixed
 * order: the base list part, the count, then each value. Lookups by value go two ways: IndexOf
 * builds a temporary element for the base search, while IndexOfExt and doBinFindExt pass a closure
 * that compares each element with the sought value.
 */
#include "core/lists/cLongList.h"

#include "core/base/Exception.h"
#include "core/streams/cPersistentStreamer.h"

int cLongElement::compare(const cUrLstElement* SecEle) const {
  return CompareInteger(fVal, static_cast<const cLongElement*>(SecEle)->fVal);
}

cLongList::cLongList(const cLongList* src) { Assign(src); }

cLongList::cLongList(cPersistentStreamer& streamer) { loadFromStream(streamer); }

void cLongList::loadFromStream(cPersistentStreamer& streamer) {
  Clear();
  readListPart(streamer);
  const int32_t count = streamer.readInt();
  // Clear runs first, so a load replaces the contents instead of appending to them; the reads must
  // stay in the same order as saveToStream writes them.
  for (int32_t i = 0; i < count; ++i) Add(streamer.readInt());
}

void cLongList::saveToStream(cPersistentStreamer& streamer) const {
  writeListPart(streamer);
  streamer.write(Count());
  for (int32_t i = 0; i < Count(); ++i) streamer.write(GetLong(i));
}

void cLongList::Add(int32_t Long) { Add(new cLongElement(Long)); }

bool cLongList::AddOnce(int32_t Long) {
  if (IndexOf(Long) >= 0) return false;
  Add(Long);
  return true;
}

int32_t cLongList::IndexOf(int32_t Long) { return IndexOf(new cLongElement(Long), true); }

namespace {
// The closure ignores its second argument and captures the value by copy, so it stays valid after
// this helper returns.
TCompFunction ValueComparison(int32_t Long) {
  return [Long](const cUrLstElement* e, const cUrLstElement*) {
    return CompareInteger(static_cast<const cLongElement*>(e)->fVal, Long);
  };
}
}  // namespace

int32_t cLongList::IndexOfExt(int32_t Long) { return IndexOfExt(ValueComparison(Long), nullptr, false); }

// When the value is absent, the result is negative and right receives the position where the value
// belongs.
int32_t cLongList::doBinFindExt(int32_t Long, int32_t& right) {
  return doBinFindExt(ValueComparison(Long), nullptr, false, right);
}

void cLongList::Init(int32_t Len, int32_t Value) {
  Clear();
  for (int32_t i = 0; i < Len; ++i) Add(Value);
}

bool cLongList::IsEqualTo(const cLongList* sec) const {
  if (sec == nullptr || sec->Count() != Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (GetLong(i) != sec->GetLong(i)) return false;
  return true;
}

int32_t cLongList::getMaxValue() const {
  // An empty list and a list whose greatest value is 0 both answer 0.
  if (Count() == 0) return 0;
  int32_t m = GetLong(0);
  for (int32_t i = 1; i < Count(); ++i)
    if (GetLong(i) > m) m = GetLong(i);
  return m;
}

int32_t cLongList::GetLong(int32_t Idx) const { return ItemAs<cLongElement>(Idx)->fVal; }

void cLongList::SetLong(int32_t Idx, int32_t Val) {
  if (Idx < 0) RaiseListIndexError(Idx);
  while (Count() <= Idx) Add(0);
  ItemAs<cLongElement>(Idx)->fVal = Val;
}

// A new element holding the same value is added, so the two lists never share the element.
void cLongList::AddCopyOf(const cUrLstElement* Ele) { Add(static_cast<const cLongElement*>(Ele)->fVal); }

void cLongList::AddExt(cUrLstElement* Ele, const TCompFunction& CompFunc) { cAssignList::AddExt(Ele, CompFunc); }
