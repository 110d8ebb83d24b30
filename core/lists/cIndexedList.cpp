/*
 * Keeps the data in insertion order beside an owned index of position entries, sorted by the data
 * those entries point to. After each change to the base list, the overridden hooks insert into the
 * index or rebuild it, so that every position has one entry. Linear finds go through the index's
 * bisection and are mapped back to data positions.
 */
#include "core/lists/cIndexedList.h"

cIndexList::cIndexList(cIndexedList* DataList) : cList(true), FDataList(DataList) {}

const cUrLstElement* cIndexList::DataOf(const cUrLstElement* entry) const {
  return FDataList->GetItem(static_cast<const cIndexEle*>(entry)->FIdx);
}

int cIndexList::CompareEntries(const cUrLstElement* a, const cUrLstElement* b) const {
  const cUrLstElement* da = DataOf(a);
  const cUrLstElement* db = DataOf(b);
  // FUserCompare is set only while SortiereExt or IndexOfExt runs, so the binary insertion in Add
  // uses the data elements' own compare.
  return FUserCompare ? FUserCompare(da, db) : da->compare(db);
}

void cIndexList::Add(cIndexEle* Ele) {
  AddExt(Ele, [this](const cUrLstElement* a, const cUrLstElement* b) { return CompareEntries(a, b); });
}

void cIndexList::SortiereExt(const TCompFunction& CompFunc) {
  FUserCompare = CompFunc;
  try {
    cList::SortiereExt([this](const cUrLstElement* a, const cUrLstElement* b) { return CompareEntries(a, b); });
  } catch (...) {
    FUserCompare = nullptr;
    throw;
  }
  FUserCompare = nullptr;
}

int32_t cIndexList::IndexOfExt(const TCompFunction& CompFunc, cUrLstElement* Searcher, bool FreeSearcher) {
  FUserCompare = CompFunc;
  const TCompFunction byData = [this](const cUrLstElement* entry, const cUrLstElement* searcher) {
    const cUrLstElement* data = DataOf(entry);
    return FUserCompare ? FUserCompare(data, searcher) : data->compare(searcher);
  };
  int32_t result = -1;
  try {
    result = cList::IndexOfExt(byData, Searcher, FreeSearcher);
  } catch (...) {
    FUserCompare = nullptr;
    throw;
  }
  FUserCompare = nullptr;
  return result;
}

cIndexedList::cIndexedList() : cList(false), FIndexe(std::make_unique<cIndexList>(this)) {}

cIndexedList::~cIndexedList() {
  // cList's destructor cannot reach this class's Clear (see cList.h).
  Clear();
}

void cIndexedList::Clear() {
  FIndexe->Clear();
  cList::Clear();
}

void cIndexedList::SortiereExt(const TCompFunction& CompFunc) { FIndexe->SortiereExt(CompFunc); }

void cIndexedList::RebuildIndex() {
  FIndexe->Clear();
  for (int32_t p = 0; p < Count(); ++p) FIndexe->Add(new cIndexEle(p));
}

void cIndexedList::doSwap(int32_t i, int32_t j) {
  cList::doSwap(i, j);
  // The entries keep their positions while the elements at i and j traded places, so the index
  // order has to be restored.
  FIndexe->Sortiere();
}

int32_t cIndexedList::doLinearFind(cUrLstElement* Searcher, bool FreeSearcher, const TCompFunction& CompFunc) {
  const int32_t i = FIndexe->IndexOfExt(CompFunc, Searcher, FreeSearcher);
  return i < 0 ? -1 : FIndexe->EntryAt(i);
}

void cIndexedList::doDelete(int32_t i) {
  cList::doDelete(i);
  // Every position after i shifts down by one, so every entry is rebuilt.
  RebuildIndex();
}

void cIndexedList::doInsert(int32_t i, cUrLstElement* Ele) {
  cList::doInsert(i, Ele);
  try {
    RebuildIndex();
  } catch (...) {
    // Keep data and index consistent: the element leaves the list again.
    cList::doDelete(i);
    RebuildIndex();
    throw;
  }
}

void cIndexedList::doAdd(cUrLstElement* Ele) {
  cList::doAdd(Ele);
  try {
    // The new element takes position Count()-1 and no existing position moves, so one binary
    // insertion is enough.
    FIndexe->Add(new cIndexEle(Count() - 1));
  } catch (...) {
    // Taking the element out again leaves it outside the list, so the failure path of the adding
    // operation deletes it.
    cList::doDelete(Count() - 1);
    throw;
  }
}

void cIndexedList::doListRearranged() { RebuildIndex(); }
