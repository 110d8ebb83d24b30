// A list of signed 32-bit integers (elements cLongElement).
//
// Streamed form: the list part (DoMove, Sorted, BinSearch as boolean bytes),
// the count (int32), then the values (int32 each) in list order.
#pragma once

#include "core/lists/cAssignList.h"

class cLongElement : public cUrLstElement {
 public:
  explicit cLongElement(int32_t val = 0) : fVal(val) {}
  // CompareInteger of the two values.
  int compare(const cUrLstElement* SecEle) const override;

  int32_t fVal;
};

class cLongList : public cAssignList {
 public:
  explicit cLongList(bool Sorted = false) : cAssignList(Sorted) {}
  // A copy of src (its flags are not copied: the list is unsorted).
  explicit cLongList(const cLongList* src);
  // Reads the streamed form (see above).
  explicit cLongList(cPersistentStreamer& streamer);
  ~cLongList() override = default;

  // Replaces the contents and flags by the streamed form (two-phase form of
  // the streamer constructor, for subclasses that override doAdd).
  void loadFromStream(cPersistentStreamer& streamer);
  void saveToStream(cPersistentStreamer& streamer) const;

  using cList::Add;
  void Add(int32_t Long);
  using cList::AddOnce;
  // False (and nothing added) when the value is present.
  bool AddOnce(int32_t Long);
  using cList::IndexOf;
  int32_t IndexOf(int32_t Long);
  using cList::IndexOfExt;
  // Compares the values directly (binary search when sorted with BinSearch).
  int32_t IndexOfExt(int32_t Long);
  using cList::doBinFindExt;
  int32_t doBinFindExt(int32_t Long, int32_t& right);

  // Clear, then Len times Add(Value).
  void Init(int32_t Len, int32_t Value);
  // False for nullptr or another count; else true when all values agree.
  bool IsEqualTo(const cLongList* sec) const;
  // 0 for an empty list, else the greatest value.
  int32_t getMaxValue() const;
  int32_t GetLong(int32_t Idx) const;
  // Appends elements of value 0 until Idx exists, then sets the value in
  // place. A negative Idx raises the index error.
  void SetLong(int32_t Idx, int32_t Val);
  int32_t Items(int32_t Idx) const { return GetLong(Idx); }

  void AddCopyOf(const cUrLstElement* Ele) override;
  void AddExt(cUrLstElement* Ele, const TCompFunction& CompFunc) override;
};
