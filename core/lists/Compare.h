// Three-way comparison helpers of the list classes, and the comparison type
// that searches and sorts accept.
#pragma once

#include <cstdint>
#include <functional>

#include "core/base/DateUtils.h"
#include "core/text/text.h"

class cUrLstElement;

// A comparison bound to an object: answers below 0, 0 or above 0 for
// FirstEle against SecEle. An empty function means "use the elements' own
// compare". In searches FirstEle is the list element and SecEle the searcher.
using TCompFunction = std::function<int(const cUrLstElement* FirstEle, const cUrLstElement* SecEle)>;

// -1, 0 or 1.
int CompareByte(uint8_t a, uint8_t b);
int CompareCardinal(uint32_t a, uint32_t b);
int CompareInteger(int32_t a, int32_t b);
// Object references as signed numbers of full pointer width (never cut to 32
// bits: on 64-bit systems two objects may share their low 32 bits).
int ComparePointers(const void* a, const void* b);
// A NaN on either side answers 1.
int CompareDouble(double a, double b);

// Ordinal comparison of UTF-16 code units, case-sensitive. Answers the
// difference of the first differing code units, else of the lengths (not
// reduced to -1/1).
int CompareStrings(StringView a, StringView b);

// Both formatted "yyyymmddhhmmsszzz" and compared with CompareStrings: equal to
// the millisecond counts as equal.
int CompareDateTime(TDateTime a, TDateTime b);
