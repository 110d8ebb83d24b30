/*
 * Links compare by name, taken from the linked field or else from the search name, with the result
 * folded to -1, 0 or 1.
 */
#include "dataset/fields/TQELFldLnk.h"

#include "core/lists/Compare.h"
#include "dataset/fields/TQELFld.h"

TQELFldLnk::TQELFldLnk(TQELFld* Fld) : FFld(Fld) {}

StringView TQELFldLnk::Name() const { return FFld != nullptr ? StringView(FFld->Name()) : FSearchName; }

int TQELFldLnk::compare(const cUrLstElement* SecEle) const {
  const int c = CompareStrings(Name(), static_cast<const TQELFldLnk*>(SecEle)->Name());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}
