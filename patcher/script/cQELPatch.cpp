/*
 * Builds the item list by making each consecutive Patch<n> section current in one reader and
 * handing that reader to cQELPatchItem.
 */
#include "patcher/script/cQELPatch.h"

#include "core/strings/Conversions.h"
#include "patcher/script/cPatchReader.h"

cQELPatch::cQELPatch(const String& patchFileName) : FPatchFileName(patchFileName) {
  cPatchReader reader(patchFileName);
  for (int32_t n = 0; n <= kMaxPatchKeyNumber; ++n) {
    reader.setSection(u"Patch" + IntToString(n));
    if (!reader.hasDataInSection()) break;
    Add(new cQELPatchEle(std::make_unique<cQELPatchItem>(reader)));
  }
}
