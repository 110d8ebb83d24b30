// A list of texts (elements cStringEle), searched by whole text, by
// upper-cased text or by containment.
//
// Streamed form: the list part (DoMove, Sorted, BinSearch as boolean bytes),
// Partial and UpperCase (boolean bytes), the count (int32), then the texts
// (streamer texts) in list order.
#pragma once

#include "core/base/StringList.h"
#include "core/lists/cAssignList.h"

class cStringEle : public cUrLstElement {
 public:
  explicit cStringEle(String data = String()) : FData(std::move(data)) {}
  // CompareStrings of the two texts (ordinal, case-sensitive).
  int compare(const cUrLstElement* SecEle) const override;

  String FData;
};

class cStrList : public cAssignList {
 public:
  explicit cStrList(bool sorted = false) : cAssignList(sorted) {}
  // Copies Partial and UpperCase, then the texts.
  explicit cStrList(const cStrList* src);
  // Copies the texts of a list of the same class (else EConvertError).
  explicit cStrList(const cAssignList* src);
  explicit cStrList(cPersistentStreamer& streamer);
  ~cStrList() override = default;

  // Replaces contents and flags by the streamed form. Sorted is off while
  // the texts are added and restored afterwards, which sorts once.
  void loadFromStream(cPersistentStreamer& streamer);
  void saveToStream(cPersistentStreamer& streamer) const;

  // Clear, then Add of each line.
  void AssignStrList(const TStringList& Source);

  const String& GetString(int32_t Idx) const;
  void SetString(int32_t Idx, String s);

  using cList::Add;
  void Add(String s);
  using cList::AddOnce;
  // cList::AddOnce with a new element: the element of that text.
  cStringEle* AddOnce(String s);
  using cList::Insert;
  void Insert(int32_t Idx, String s);
  using cList::IndexOf;
  int32_t IndexOf(const String& s);

  // Search with UpperCase (s and each element are upper-cased) and Partial
  // (an element matches when it contains s). The two flags stay set to the
  // arguments after the call. The partial comparison answers only 0 or 1, so
  // on an unsorted list it finds the first element that contains s.
  int32_t ExtIndexOf(String s, bool UpperCase, bool Partial);

  // The sum of the texts' lengths in code units plus addValPerLine per text.
  int64_t calcDataSize(int32_t addValPerLine) const;

  bool Partial() const { return FPartial; }
  bool UpperCase() const { return FUpperCase; }

  void AddCopyOf(const cUrLstElement* Ele) override;

 private:
  bool FPartial = false;
  bool FUpperCase = false;
};
