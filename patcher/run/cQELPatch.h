// A patch script: an 8-bit ini file of items (format at cQELPatchItem.h).
//
// The sections "Patch0", "Patch1", ... are read in this order; reading
// stops before the first section that has no key (a gap ends the script)
// and after "Patch9998" at the latest. A missing script has no items. The
// whole script is read when the object is made: a script error (an unknown
// action or field operation, a bad bit number or key count, a bad literal)
// raises, and nothing of the script runs.
//
// doPatch runs the items in order (cQELPatchItem::doPatch) behind the
// progress reports: number of items, then one step after each. After the
// last item every temporary file of the run is erased (cPatchTempFiles).
// The progress window is closed in every case; an exception passes on and
// leaves the temporary files registered.
#pragma once

#include <cstdint>

#include "core/lists/cList.h"
#include "core/lists/cUrLstElement.h"
#include "core/text/text.h"
#include "patcher/run/cQELPatchItem.h"

// List element holding one item.
class cQELPatchEle : public cUrLstElement {
 public:
  explicit cQELPatchEle(std::unique_ptr<cQELPatchItem> patch) : FPatch(std::move(patch)) {}
  cQELPatchItem* patch() const { return FPatch.get(); }

 private:
  std::unique_ptr<cQELPatchItem> FPatch;
};

class cPStringList;

class cQELPatch : public cList {
 public:
  explicit cQELPatch(const String& patchFileName);

  const String& patchFileName() const { return FPatchFileName; }
  int32_t itemCount() const { return Count(); }
  cQELPatchItem* getItem(int32_t index) const { return ItemAs<cQELPatchEle>(index)->patch(); }

  void doPatch(bool onlyExistingDBs, const cPStringList& existingFiles);
  // Records every item as done, in order, without running it.
  void writeAllPatchDones();

 private:
  String FPatchFileName;
};
