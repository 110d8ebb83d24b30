/*
 * Maps a three-way comparison result to the truth of a filter operator; tcNone passes, and so does
 * any value outside the enum.
 */
#include "dataset/filter/TQELFiltComp.h"

bool FiltCompHolds(TQELFiltComp comp, int c) {
  switch (comp) {
    case tcEqual: return c == 0;
    case tcNotEqual: return c != 0;
    case tcSmallEqual: return c <= 0;
    case tcSmaller: return c < 0;
    case tcGreater: return c > 0;
    case tcGreatEqual: return c >= 0;
    case tcNone: return true;
  }
  return true;
}
