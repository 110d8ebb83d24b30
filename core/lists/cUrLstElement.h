// The base class of list elements.
//
// A list (cList) compares its elements with `compare` when it searches and
// sorts without a comparison of its own, and owns them: it deletes them when
// they are deleted from it, when it is cleared and when it is destroyed.
#pragma once

#include <cstdint>

class cUrLstElement {
 public:
  cUrLstElement() = default;
  virtual ~cUrLstElement() = default;
  cUrLstElement(const cUrLstElement&) = delete;
  cUrLstElement& operator=(const cUrLstElement&) = delete;

  // -1, 0 or 1. The base orders unequal elements by their addresses (full
  // pointer width), so only an element is equal to itself.
  virtual int compare(const cUrLstElement* SecEle) const;

  // A hash value of the element; the base answers its address (full pointer
  // width). `level` lets a subclass offer several hash functions.
  virtual intptr_t getHashValue(int32_t level) const;
};
