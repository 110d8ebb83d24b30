// A list element that points to a field of a record layout (not owned) and
// compares by the field's name (ordinal, case-sensitive). A link made from a
// name alone serves as the searcher of a lookup.
#pragma once

#include "core/lists/cUrLstElement.h"
#include "core/text/text.h"

class TQELFld;

class TQELFldLnk : public cUrLstElement {
 public:
  explicit TQELFldLnk(TQELFld* Fld);
  explicit TQELFldLnk(StringView SearchName) : FSearchName(SearchName) {}

  TQELFld* Fld() const { return FFld; }
  StringView Name() const;
  int compare(const cUrLstElement* SecEle) const override;

 private:
  TQELFld* FFld = nullptr;
  StringView FSearchName;
};
