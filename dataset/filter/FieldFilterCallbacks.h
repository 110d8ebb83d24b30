// The filter callbacks over a record layout: each term's field is looked up
// by name in the layout (a missing name raises -1 "Field not found [name]")
// and prepares or tests the term (TQELFld::FilterCreating,
// TQELFld::DoesFilterMatch). A dataset's record access object hands these
// to the filter parser and to the evaluation.
#pragma once

#include "dataset/filter/TQELUrFilter.h"

class TQELFlds;

// The layout must outlive the callbacks.
TQELFilterCreator MakeFieldFilterCreator(const TQELFlds& Fields);
TQELFilterTester MakeFieldFilterTester(const TQELFlds& Fields);
