/*
 * Copies a same-class list inside one change; any other source goes on to TPersistent::Assign.
 */
#include "core/lists/cAssignList.h"

#include <typeinfo>

void cAssignList::Assign(const TPersistent* Source) {
  if (Source != nullptr && typeid(*Source) == typeid(*this)) {
    // Without this check, Clear would delete the very elements being copied.
    if (Source == this) return;
    InChange([&] { doAssign(static_cast<const cAssignList*>(Source)); });
    return;
  }
  TPersistent::Assign(Source);
}

void cAssignList::doAssign(const cAssignList* Source) {
  Clear();
  for (int32_t i = 0; i < Source->Count(); ++i) AddCopyOf(Source->GetItem(i));
}
