// A list in insertion order with a sorted index beside it.
//
// cIndexedList keeps its elements in the order they were added; its index
// (cIndexList, owned) holds one entry per position 0..Count-1, ordered by the
// data elements' comparison. Every lookup is a bisection over the index,
// answering the data position, while the data keep their order. Appending
// costs one binary insertion into the index; inserting or deleting in the
// middle, or rearranging the data otherwise, rebuilds the index.
//
// Sorting an indexed list sorts only its index.
#pragma once

#include <memory>

#include "core/lists/cList.h"

class cIndexedList;

// One index entry: a position in the data list.
class cIndexEle : public cUrLstElement {
 public:
  explicit cIndexEle(int32_t idx) : FIdx(idx) {}
  int32_t FIdx;
};

// The index of a cIndexedList: always sorted; two entries compare as the data
// elements they point to (FUserCompare when set, else the data element's own
// compare).
class cIndexList : public cList {
 public:
  explicit cIndexList(cIndexedList* DataList);

  using cList::Add;
  // Binary insertion by the entry comparison.
  void Add(cIndexEle* Ele);
  // Sorts by the entry comparison with CompFunc as the data comparison.
  void SortiereExt(const TCompFunction& CompFunc) override;
  // Searches the index comparing each entry's data element with the
  // searcher (CompFunc(data element, searcher), else data->compare(searcher));
  // answers the index within this list.
  int32_t IndexOfExt(const TCompFunction& CompFunc, cUrLstElement* Searcher, bool FreeSearcher);

  int32_t EntryAt(int32_t i) const { return ItemAs<cIndexEle>(i)->FIdx; }

 private:
  const cUrLstElement* DataOf(const cUrLstElement* entry) const;
  int CompareEntries(const cUrLstElement* a, const cUrLstElement* b) const;

  cIndexedList* FDataList;  // not owned
  TCompFunction FUserCompare;
};

class cIndexedList : public cList {
 public:
  cIndexedList();
  ~cIndexedList() override;

  void Clear() override;
  // Sorts only the index; the data keep their order.
  void SortiereExt(const TCompFunction& CompFunc) override;

  const cIndexList& Indexe() const { return *FIndexe; }

 protected:
  void doSwap(int32_t i, int32_t j) override;
  // Answers through the index (bisection): the data position or -1.
  int32_t doLinearFind(cUrLstElement* Searcher, bool FreeSearcher, const TCompFunction& CompFunc) override;
  void doDelete(int32_t i) override;
  void doInsert(int32_t i, cUrLstElement* Ele) override;
  void doAdd(cUrLstElement* Ele) override;
  void doListRearranged() override;

 private:
  void RebuildIndex();

  std::unique_ptr<cIndexList> FIndexe;
};
