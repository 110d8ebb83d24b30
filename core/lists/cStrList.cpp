/*
 * Implements a list of texts on cAssignList, each text held in a cStringEle. The streamed form
 * writes two search flags between the base list part and the texts. ExtIndexOf stores its flags in
 * the members FUpperCase and FPartial and then builds a closure that reads them, so the flags stay
 * set after the search.
 */
#include "core/lists/cStrList.h"

#include "core/streams/cPersistentStreamer.h"
#include "core/text/case_map.h"

int cStringEle::compare(const cUrLstElement* SecEle) const {
  return CompareStrings(FData, static_cast<const cStringEle*>(SecEle)->FData);
}

// The flags are copied in the initializer list, before Assign copies the texts.
cStrList::cStrList(const cStrList* src) : FPartial(src->FPartial), FUpperCase(src->FUpperCase) { Assign(src); }

cStrList::cStrList(const cAssignList* src) { Assign(src); }

cStrList::cStrList(cPersistentStreamer& streamer) { loadFromStream(streamer); }

void cStrList::loadFromStream(cPersistentStreamer& streamer) {
  Clear();
  readListPart(streamer);
  FPartial = streamer.readBool();
  FUpperCase = streamer.readBool();
  const int32_t count = streamer.readInt();
  // Sorted is read after readListPart, so it holds the flag from the stream.
  const bool sorted = Sorted();
  SetSorted(false);
  for (int32_t i = 0; i < count; ++i) Add(streamer.readString());
  SetSorted(sorted);
}

void cStrList::saveToStream(cPersistentStreamer& streamer) const {
  writeListPart(streamer);
  streamer.write(FPartial);
  streamer.write(FUpperCase);
  streamer.write(Count());
  for (int32_t i = 0; i < Count(); ++i) streamer.write(GetString(i));
}

void cStrList::AssignStrList(const TStringList& Source) {
  Clear();
  for (int32_t i = 0; i < Source.Count(); ++i) Add(Source.Strings(i));
}

const String& cStrList::GetString(int32_t Idx) const { return ItemAs<cStringEle>(Idx)->FData; }

void cStrList::SetString(int32_t Idx, String s) { ItemAs<cStringEle>(Idx)->FData = std::move(s); }

void cStrList::Add(String s) { Add(new cStringEle(std::move(s))); }

cStringEle* cStrList::AddOnce(String s) {
  return static_cast<cStringEle*>(AddOnce(static_cast<cUrLstElement*>(new cStringEle(std::move(s)))));
}

void cStrList::Insert(int32_t Idx, String s) { Insert(Idx, new cStringEle(std::move(s))); }

int32_t cStrList::IndexOf(const String& s) { return IndexOf(new cStringEle(s), true); }

int32_t cStrList::ExtIndexOf(String s, bool UpperCase, bool Partial) {
  // The search text is uppercased once here, while each element is uppercased anew in every
  // comparison.
  if (UpperCase) s = ::UpperCase(s);
  FUpperCase = UpperCase;
  FPartial = Partial;
  // Captures this and s by reference, and reads the member flags set just above.
  const TCompFunction comp = [this, &s](const cUrLstElement* ele, const cUrLstElement*) {
    const String& data = static_cast<const cStringEle*>(ele)->FData;
    const String e = FUpperCase ? ::UpperCase(data) : data;
    if (!FPartial) return CompareStrings(e, s);
    // An element shorter than s cannot contain it. An empty s is found in every element, so it
    // matches the first element.
    if (e.size() < s.size()) return 1;
    return e.find(s) != String::npos ? 0 : 1;
  };
  return IndexOfExt(comp, nullptr, false);
}

int64_t cStrList::calcDataSize(int32_t addValPerLine) const {
  int64_t size = 0;
  // Example: the texts "ab" and "c" with addValPerLine 2 give (2+2)+(1+2)=7.
  for (int32_t i = 0; i < Count(); ++i) size += static_cast<int64_t>(GetString(i).size()) + addValPerLine;
  return size;
}

// A new element holding the same text is added.
void cStrList::AddCopyOf(const cUrLstElement* Ele) { Add(static_cast<const cStringEle*>(Ele)->FData); }
