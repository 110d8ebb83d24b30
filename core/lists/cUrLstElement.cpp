/*
 * Gives list elements their default comparison and hash, both based on the element's own address.
 */
#include "core/lists/cUrLstElement.h"

#include "core/lists/Compare.h"

int cUrLstElement::compare(const cUrLstElement* SecEle) const { return ComparePointers(this, SecEle); }

intptr_t cUrLstElement::getHashValue(int32_t) const { return reinterpret_cast<intptr_t>(this); }
