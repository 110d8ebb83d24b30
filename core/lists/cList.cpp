/*
 * Implements the owning list: a vector of element pointers whose public operations wrap protected
 * do-hooks in InChange, so that subclasses can follow insertions, removals and exchanges. Searches
 * use bisection when both Sorted and BinSearch are on, and otherwise call doLinearFind; the adding
 * operations choose a place the same way. Adding paths delete an element that did not end up in
 * the list, and searchers are freed through a scoped guard. Sorting is an in-place quicksort whose
 * exchanges go through Swap.
 */
#include "core/lists/cList.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <random>

#include "core/base/Exception.h"
#include "core/streams/cPersistentStreamer.h"

namespace {

// Deletes a searcher at the end of a search when asked, also when it raises.
class SearcherGuard {
 public:
  // The guard holds nullptr when free is false, so its destructor deletes nothing.
  SearcherGuard(cUrLstElement* searcher, bool free) : FSearcher(free ? searcher : nullptr) {}
  ~SearcherGuard() { delete FSearcher; }
  SearcherGuard(const SearcherGuard&) = delete;
  SearcherGuard& operator=(const SearcherGuard&) = delete;

 private:
  cUrLstElement* FSearcher;
};

// The pivot generator of the quicksort (any uniform generator will do).
int32_t RandomBelow(int32_t n) {
  thread_local std::minstd_rand generator(0x5EED);
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int32_t>(0, n - 1)(generator);
}

}  // namespace

cList::cList(bool sorted) : FSorted(sorted) {}

cList::cList(cPersistentStreamer& streamer) { readListPart(streamer); }

cList::~cList() {
  // Only the elements are freed here, without change notification: by now the
  // subclass parts of this object are gone, so neither the subclass's Clear
  // nor handlers that reach into it may run (see the header).
  for (cUrLstElement* e : FList) delete e;
}

void cList::readListPart(cPersistentStreamer& streamer) {
  FDoMove = streamer.readBool();
  FSorted = streamer.readBool();
  FBinSearchIfSorted = streamer.readBool();
}

void cList::writeListPart(cPersistentStreamer& streamer) const {
  streamer.write(FDoMove);
  streamer.write(FSorted);
  streamer.write(FBinSearchIfSorted);
}

void cList::BeforeChange() {
  // Checked before the increment, so the counter never wraps.
  if (FChangeCounter == INT32_MAX) throw EIntOverflow(u"Integer overflow");
  // Only the step from 0 to 1 fires the begin hooks; nested changes only count.
  if (FChangeCounter++ != 0) return;
  try {
    Changing();
    if (FOnChanging) FOnChanging(this);
  } catch (...) {
    // The change never began: the counter goes back so that the list is not
    // left inside a change for good.
    --FChangeCounter;
    throw;
  }
}

void cList::AfterChange() {
  // The counter is clamped at 0 and never goes negative.
  if (FChangeCounter > 0) --FChangeCounter;
  if (FChangeCounter == 0) {
    if (FOnChanged) FOnChanged(this);
    Changed();
  }
}

void cList::CheckIndex(int32_t Idx) const {
  if (Idx < 0 || Idx >= Count()) RaiseListIndexError(Idx);
}

cUrLstElement* cList::GetItem(int32_t Idx) const {
  CheckIndex(Idx);
  return FList[Idx];
}

void cList::SetItem(int32_t Idx, cUrLstElement* p) {
  CheckIndex(Idx);
  FList[Idx] = p;
  doListRearranged();
}

int cList::CompareAt(int32_t Idx, const cUrLstElement* Searcher, const TCompFunction& CompFunc) const {
  const cUrLstElement* e = FList[Idx];
  return CompFunc ? CompFunc(e, Searcher) : e->compare(Searcher);
}

cUrLstElement* cList::Find(cUrLstElement* Searcher, bool FreeSearcher) {
  return FindExt(nullptr, Searcher, FreeSearcher);
}

cUrLstElement* cList::FindExt(const TCompFunction& CompFunc, cUrLstElement* Searcher, bool FreeSearcher) {
  const int32_t i = IndexOfExt(CompFunc, Searcher, FreeSearcher);
  return i < 0 ? nullptr : FList[i];
}

int32_t cList::IndexOf(cUrLstElement* Searcher, bool FreeSearcher) {
  return IndexOfExt(nullptr, Searcher, FreeSearcher);
}

int32_t cList::IndexOfExt(const TCompFunction& CompFunc, cUrLstElement* Searcher, bool FreeSearcher) {
  SearcherGuard guard(Searcher, FreeSearcher);
  // The guard still deletes the searcher on this early return.
  if (FList.empty()) return -1;
  if (FBinSearchIfSorted && FSorted) {
    int32_t insertIdx = 0;
    return doBinFind(Searcher, insertIdx, CompFunc);
  }
  // false is passed because the guard above already owns the searcher; passing FreeSearcher would
  // delete it twice.
  return doLinearFind(Searcher, false, CompFunc);
}

int32_t cList::IndexOfData(const cUrLstElement* Data) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i] == Data) return static_cast<int32_t>(i);
  return -1;
}

int32_t cList::doBinFindExt(const TCompFunction& CompFunc, cUrLstElement* Searcher, bool FreeSearcher,
                            int32_t& right) {
  SearcherGuard guard(Searcher, FreeSearcher);
  if (FList.empty()) {
    right = 0;
    return -1;
  }
  return doBinFind(Searcher, right, CompFunc);
}

int32_t cList::doLinearFind(cUrLstElement* Searcher, bool FreeSearcher, const TCompFunction& CompFunc) {
  SearcherGuard guard(Searcher, FreeSearcher);
  for (int32_t i = 0; i < Count(); ++i) {
    if (CompareAt(i, Searcher, CompFunc) != 0) continue;
    // With DoMove, a hit moves to index 0 through doSwap, so the answer is 0 rather than the index
    // where it was found.
    if (FDoMove && i != 0) {
      doSwap(i, 0);
      return 0;
    }
    return i;
  }
  return -1;
}

int32_t cList::doBinFind(cUrLstElement* Searcher, int32_t& InsertIdx, const TCompFunction& CompFunc) {
  // One-based bounds over the sorted list. Equality moves both bounds, which
  // ends the loop with L - H = 2.
  int64_t L = 1;
  // 64-bit bounds keep L + H from overflowing for counts near INT32_MAX.
  int64_t H = Count();
  int64_t M = 0;
  while (H >= L) {
    M = (L + H) / 2;
    const int c = CompareAt(static_cast<int32_t>(M - 1), Searcher, CompFunc);
    if (c >= 0) H = M - 1;
    if (c <= 0) L = M + 1;
  }
  // For the elements 1, 3, 5, searching 3 hits at M=2, which gives H=1, L=3 and the answer 1.
  // Searching 4 ends with L=3, H=2, so it answers -1 with InsertIdx 2, the index before 5.
  InsertIdx = static_cast<int32_t>(H);
  return L - H >= 2 ? static_cast<int32_t>(M - 1) : -1;
}

void cList::doSwap(int32_t i, int32_t j) {
  CheckIndex(i);
  CheckIndex(j);
  std::swap(FList[i], FList[j]);
}

void cList::doDelete(int32_t i) {
  CheckIndex(i);
  FList.erase(FList.begin() + i);
}

void cList::doInsert(int32_t i, cUrLstElement* Ele) {
  if (i < 0 || i > Count()) RaiseListIndexError(i);
  if (Count() == INT32_MAX) throw EIntOverflow(u"Integer overflow");
  FList.insert(FList.begin() + i, Ele);
}

void cList::doAdd(cUrLstElement* Ele) {
  if (Count() == INT32_MAX) throw EIntOverflow(u"Integer overflow");
  FList.push_back(Ele);
}

void cList::DisownOnFailure(cUrLstElement* Ele) const {
  // An element already in the list is now owned by it, so only one that never got in is deleted.
  if (IndexOfData(Ele) < 0) delete Ele;
}

void cList::Delete(int32_t Index) {
  CheckIndex(Index);
  InChange([&] {
    // The pointer is taken before doDelete removes it from the vector, and it is deleted only
    // after the removal succeeded.
    cUrLstElement* e = FList[Index];
    doDelete(Index);
    delete e;
  });
}

void cList::DeleteOnlyInList(int32_t Index) {
  CheckIndex(Index);
  InChange([&] { doDelete(Index); });
}

void cList::EraseLast() {
  if (!FList.empty()) Delete(Count() - 1);
}

void cList::Clear() {
  InChange([&] {
    // The list is already empty while the old elements are deleted.
    std::vector<cUrLstElement*> old;
    old.swap(FList);
    for (cUrLstElement* e : old) delete e;
  });
}

void cList::clearOnlyInList() {
  InChange([&] {
    FList.clear();
    doListRearranged();
  });
}

void cList::Swap(int32_t i, int32_t j) {
  CheckIndex(i);
  CheckIndex(j);
  InChange([&] { doSwap(i, j); });
}

void cList::MoveToFront(int32_t i) {
  CheckIndex(i);
  InChange([&] {
    // Rotating [0, i+1) brings element i to the front and shifts 0..i-1 up by one; for example, A
    // B C D with i=2 gives C A B D.
    std::rotate(FList.begin(), FList.begin() + i, FList.begin() + i + 1);
    doListRearranged();
  });
}

void cList::Insert(int32_t Idx, cUrLstElement* Ele) {
  try {
    // The index check sits inside the try, so an out-of-range Idx also deletes Ele.
    if (Idx < 0 || Idx > Count()) RaiseListIndexError(Idx);
    InChange([&] {
      doInsert(Idx, Ele);
      if (FSorted) Sortiere();
    });
  } catch (...) {
    DisownOnFailure(Ele);
    throw;
  }
}

void cList::AddExt(cUrLstElement* Ele, const TCompFunction& CompFunc) {
  try {
    InChange([&] {
      if (FBinSearchIfSorted && FSorted && !FList.empty()) {
        int32_t insertIdx = 0;
        // An insertIdx equal to Count() means Ele sorts after every element, so it is appended
        // with doAdd.
        const int32_t found = doBinFind(Ele, insertIdx, CompFunc);
        if (found >= 0)
          doInsert(found, Ele);  // before the equal element
        else if (insertIdx < Count())
          doInsert(insertIdx, Ele);
        else
          doAdd(Ele);
      } else {
        doAdd(Ele);
        if (FSorted) Sortiere();
      }
    });
  } catch (...) {
    DisownOnFailure(Ele);
    throw;
  }
}

bool cList::AddExtOnce(cUrLstElement* Ele, const TCompFunction& CompFunc) {
  bool added = true;
  cUrLstElement* equal = nullptr;
  try {
    InChange([&] {
      if (FBinSearchIfSorted && FSorted && !FList.empty()) {
        int32_t insertIdx = 0;
        const int32_t found = doBinFind(Ele, insertIdx, CompFunc);
        if (found >= 0) {
          added = false;
          // The equal element is remembered so that Ele is deleted only after the change ends, and
          // never when Ele is that very element.
          equal = FList[found];
          return;
        }
        if (insertIdx < Count())
          doInsert(insertIdx, Ele);
        else
          doAdd(Ele);
      } else {
        doAdd(Ele);
        if (FSorted) Sortiere();
      }
    });
  } catch (...) {
    DisownOnFailure(Ele);
    throw;
  }
  if (!added && equal != Ele) delete Ele;
  return added;
}

cUrLstElement* cList::AddOnce(cUrLstElement* Ele) {
  cUrLstElement* existing = nullptr;
  try {
    // Find does not take ownership here, so a failing search must delete Ele itself to keep the
    // ownership rule.
    existing = Find(Ele, false);
  } catch (...) {
    delete Ele;
    throw;
  }
  if (existing != nullptr) {
    // An Ele found as itself is already in the list and must not be deleted.
    if (existing != Ele) delete Ele;
    return existing;
  }
  Add(Ele);
  return Ele;
}

void cList::Sortiere() { SortiereExt(nullptr); }

void cList::SortiereExt(const TCompFunction& CompFunc) {
  InChange([&] {
    if (Count() > 1) QuickSort(1, Count(), CompFunc);
  });
}

void cList::QuickSort(int32_t lo, int32_t hi, const TCompFunction& CompFunc) {
  auto cmp = [&](const cUrLstElement* a, const cUrLstElement* b) { return CompFunc ? CompFunc(a, b) : a->compare(b); };
  // Bounds are one-based. The second part is handled by the loop (the same
  // order as a recursion, with less stack).
  while (lo < hi) {
    // The pivot is a pointer taken from the one-based positions lo..hi-1; it stays the same object
    // even when swaps move it.
    const cUrLstElement* pivot = FList[lo - 1 + RandomBelow(hi - lo)];
    int32_t i = lo;
    int32_t j = hi;
    do {
      // The bounds tests only matter for comparisons that are not consistent.
      while (i <= hi && cmp(FList[i - 1], pivot) < 0) ++i;
      while (j >= lo && cmp(pivot, FList[j - 1]) < 0) --j;
      if (i <= j) {
        // Swap, not std::swap, so that the exchange goes through doSwap inside a nested change.
        if (i != j) Swap(i - 1, j - 1);
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j) QuickSort(lo, j, CompFunc);
    // When i >= hi, at most one element is left on the right, and it is already in place.
    if (i >= hi) break;
    lo = i;
  }
}

void cList::SetSorted(bool value) {
  if (value == FSorted) return;
  FSorted = value;
  if (FSorted) Sortiere();
}

int cList::Compare(const cList* Sec) const {
  if (Count() != Sec->Count()) return CompareInteger(Count(), Sec->Count());
  for (int32_t i = 0; i < Count(); ++i) {
    const int c = FList[i]->compare(Sec->FList[i]);
    if (c != 0) return c;
  }
  return 0;
}
