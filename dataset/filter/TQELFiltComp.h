// The comparison of one filter term (field, operator, value).
#pragma once

#include <cstdint>

enum TQELFiltComp : int32_t {
  tcNone = 0,        // grouping node: no comparison of its own
  tcEqual = 1,       // =
  tcNotEqual = 2,    // <>
  tcSmallEqual = 3,  // <=
  tcSmaller = 4,     // <
  tcGreater = 5,     // >
  tcGreatEqual = 6,  // >=
};

// Whether a three-way result c (below 0, 0, above 0) satisfies the
// comparison; tcNone is always satisfied.
bool FiltCompHolds(TQELFiltComp comp, int c);
