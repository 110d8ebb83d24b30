// The owning list of the system.
//
// Ownership: a cList owns its elements. `Delete`, `EraseLast`, `Clear` and the
// destructor delete them; `DeleteOnlyInList`, `clearOnlyInList` and `SetItem`
// only remove or replace references and leave the elements to the caller.
// Every operation that adds an element takes ownership of it, also when it
// raises (an element that did not make it into the list is deleted), and
// `AddExtOnce`/`AddOnce` delete an element that they refuse as a duplicate.
// A searcher handed to a search with FreeSearcher set is deleted by the search
// in every case, also when the search raises.
//
// Change notification: every modifying operation runs between BeforeChange and
// AfterChange. Only the outermost change fires the hooks: `Changing` then
// OnChanging when it begins, OnChanged then `Changed` when it ends, so a sort
// inside an insert fires each event once.
//
// Sorting and searching: with `Sorted` on and `BinSearch` on, searches are
// bisections and `AddExt` inserts at the element's place; otherwise searches
// are linear (with `DoMove`, a hit is exchanged with the first element) and a
// sorted list re-sorts after each `AddExt`.
//
// Virtual operations and C++: C++ does not dispatch virtual calls made from a
// constructor or destructor to a subclass. The destructor of cList therefore
// only deletes the remaining elements, and fires no change notification (the
// subclass parts that a handler or hook might reach are already gone). A
// subclass that overrides `Clear`, `doDelete` or `doAdd`, or that needs its
// hooks on destruction, calls its own Clear in its destructor. Likewise constructors
// that fill a list (from a streamer, from a source list) run the operations
// of the class being constructed; a subclass that overrides `doAdd` or
// `AddCopyOf` constructs empty and then fills (two-phase construction, e.g.
// `loadFromStream` or `Assign`).
//
// Indexes count from 0. An index outside the list raises EListError
// "List index out of bounds (n)"; lookups answer -1 or nullptr instead.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/Persistent.h"
#include "core/lists/Compare.h"
#include "core/lists/cUrLstElement.h"

class cPersistentStreamer;

class cList : public TPersistent {
 public:
  using TNotifyEvent = std::function<void(cList* Sender)>;

  // An empty list; DoMove off, BinSearch on.
  explicit cList(bool sorted = false);
  // An empty list whose flags are read from the streamer: three boolean
  // bytes DoMove, Sorted, BinSearch (the list part of every streamed list).
  explicit cList(cPersistentStreamer& streamer);
  ~cList() override;

  // Change nesting (see above). AfterChange with the counter at 0 fires the
  // end notifications again.
  void BeforeChange();
  void AfterChange();
  int32_t ChangeCounter() const { return FChangeCounter; }

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  cUrLstElement* GetItem(int32_t Idx) const;
  template <typename T>
  T* ItemAs(int32_t Idx) const {
    return static_cast<T*>(GetItem(Idx));
  }
  // Replaces the reference at Idx; frees nothing, fires nothing.
  void SetItem(int32_t Idx, cUrLstElement* p);

  // Searches: the element (nullptr) or the index (-1). Without CompFunc the
  // elements' own compare is used, element first, searcher second.
  cUrLstElement* Find(cUrLstElement* Searcher, bool FreeSearcher);
  cUrLstElement* FindExt(const TCompFunction& CompFunc, cUrLstElement* Searcher, bool FreeSearcher);
  int32_t IndexOf(cUrLstElement* Searcher, bool FreeSearcher);
  int32_t IndexOfExt(const TCompFunction& CompFunc, cUrLstElement* Searcher, bool FreeSearcher);
  // The index of the element by identity (linear), -1 when absent.
  int32_t IndexOfData(const cUrLstElement* Data) const;
  // Bisection made safe for an empty list (-1, right = 0); right receives
  // the index found or the position where the searcher belongs.
  int32_t doBinFindExt(const TCompFunction& CompFunc, cUrLstElement* Searcher, bool FreeSearcher, int32_t& right);

  void Delete(int32_t Index);            // deletes the element
  void DeleteOnlyInList(int32_t Index);  // leaves the element to the caller
  void EraseLast();                      // deletes the last element; nothing when empty
  virtual void Clear();                  // deletes every element
  void clearOnlyInList();                // forgets every element
  void Swap(int32_t i, int32_t j);
  // The element at i moves to index 0; those before it move up by one.
  void MoveToFront(int32_t i);
  // Inserts at Idx (0..Count), then sorts when the list is sorted.
  void Insert(int32_t Idx, cUrLstElement* Ele);

  void Add(cUrLstElement* Ele) { AddExt(Ele, nullptr); }
  // Sorted with bisection: the element goes to its place (before an equal
  // element); otherwise it is appended and a sorted list is sorted again.
  virtual void AddExt(cUrLstElement* Ele, const TCompFunction& CompFunc);
  // As AddExt, but on a sorted list with bisection an element equal to one in
  // the list is deleted and false answered. Other lists always add.
  virtual bool AddExtOnce(cUrLstElement* Ele, const TCompFunction& CompFunc);
  // When an equal element exists, Ele is deleted and the existing element is
  // answered; otherwise Ele is added and answered.
  cUrLstElement* AddOnce(cUrLstElement* Ele);

  virtual void Sortiere();
  // Quicksort with a random pivot; not stable. Every exchange goes through
  // doSwap. Fires the change events once.
  virtual void SortiereExt(const TCompFunction& CompFunc);

  bool DoMove() const { return FDoMove; }
  void SetDoMove(bool value) { FDoMove = value; }
  bool Sorted() const { return FSorted; }
  // Switching it on sorts at once; setting the current value does nothing.
  void SetSorted(bool value);
  bool BinSearch() const { return FBinSearchIfSorted; }
  void SetBinSearch(bool value) { FBinSearchIfSorted = value; }
  const TNotifyEvent& OnChanged() const { return FOnChanged; }
  void SetOnChanged(TNotifyEvent handler) { FOnChanged = std::move(handler); }
  const TNotifyEvent& OnChanging() const { return FOnChanging; }
  void SetOnChanging(TNotifyEvent handler) { FOnChanging = std::move(handler); }

  // CompareInteger of the counts when they differ, else the first non-zero
  // compare of the elements at the same index, else 0.
  int Compare(const cList* Sec) const;

  // The list part of a streamed list: DoMove, Sorted, BinSearch.
  void writeListPart(cPersistentStreamer& streamer) const;

 protected:
  // Reads the list part into this list (flags only; nothing is sorted).
  void readListPart(cPersistentStreamer& streamer);

  virtual void Changing() {}
  virtual void Changed() {}
  virtual void doSwap(int32_t i, int32_t j);
  virtual int32_t doLinearFind(cUrLstElement* Searcher, bool FreeSearcher, const TCompFunction& CompFunc);
  virtual int32_t doBinFind(cUrLstElement* Searcher, int32_t& InsertIdx, const TCompFunction& CompFunc);
  virtual void doDelete(int32_t i);
  virtual void doInsert(int32_t i, cUrLstElement* Ele);
  virtual void doAdd(cUrLstElement* Ele);
  // Called after references were rearranged without doSwap/doInsert/doDelete
  // (SetItem, MoveToFront, clearOnlyInList), so that a subclass that keeps
  // data about positions can rebuild it.
  virtual void doListRearranged() {}

  // The comparison at an index: CompFunc(element, Searcher) or
  // element->compare(Searcher).
  int CompareAt(int32_t Idx, const cUrLstElement* Searcher, const TCompFunction& CompFunc) const;
  void CheckIndex(int32_t Idx) const;

  // Runs f between BeforeChange and AfterChange (AfterChange also when f raises).
  template <typename F>
  void InChange(F&& f) {
    BeforeChange();
    try {
      f();
    } catch (...) {
      AfterChange();
      throw;
    }
    AfterChange();
  }

 private:
  void QuickSort(int32_t lo, int32_t hi, const TCompFunction& CompFunc);
  // Deletes Ele when an operation that was to add it failed before it was in the list.
  void DisownOnFailure(cUrLstElement* Ele) const;

  std::vector<cUrLstElement*> FList;
  bool FDoMove = false;
  bool FSorted = false;
  bool FBinSearchIfSorted = true;
  TNotifyEvent FOnChanged;
  TNotifyEvent FOnChanging;
  int32_t FChangeCounter = 0;
};
