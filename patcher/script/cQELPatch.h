// A patch script: an 8-bit ini file of items (format at cQELPatchItem.h).
//
// The sections "Patch0", "Patch1", ... are read in this order; reading
// stops before the first section that has no key (a gap ends the script)
// and after "Patch9998" at the latest. A missing script has no items. The
// whole script is read when the object is made: a script error (an unknown
// action or field operation, a bad bit number or key count, a bad literal)
// raises, and nothing of the script runs.
#pragma once

#include <cstdint>

#include "core/lists/cList.h"
#include "core/lists/cUrLstElement.h"
#include "core/text/text.h"
#include "patcher/script/cQELPatchItem.h"

// List element holding one item.
class cQELPatchEle : public cUrLstElement {
 public:
  explicit cQELPatchEle(std::unique_ptr<cQELPatchItem> patch) : FPatch(std::move(patch)) {}
  cQELPatchItem* patch() const { return FPatch.get(); }

 private:
  std::unique_ptr<cQELPatchItem> FPatch;
};

class cQELPatch : public cList {
 public:
  explicit cQELPatch(const String& patchFileName);

  const String& patchFileName() const { return FPatchFileName; }
  int32_t itemCount() const { return Count(); }
  cQELPatchItem* getItem(int32_t index) const { return ItemAs<cQELPatchEle>(index)->patch(); }

 private:
  String FPatchFileName;
};
