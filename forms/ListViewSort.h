// How TQELListView orders two texts of a column.
//
// SortArt holds one entry per column, separated by ";", from column 0 (the
// caption); the first character of an entry, upper-cased, selects the kind:
// "1" or "N" numeric, "D" date, "L" alphabetic in lower case, anything else
// (and a missing or empty entry) alphabetic.
//
// Kinds:
//   asaAlpha           equal texts are equal, else the exact order of the
//                      UTF-16 code units decides
//   asaAlphaLowerCase  both lower-cased, then as asaAlpha
//   asaNum             both read as numbers (period as decimal separator);
//                      when either is none, asaAlpha
//   asaDate            both day.month.year with three numbers, normalised
//                      to dd.mm.yyyy (years below 30 are 20xx, below 100
//                      19xx) and read with the system's date format; when
//                      either is none, asaAlpha
#pragma once

#include <cstdint>

#include "core/text/text.h"

enum TQELSortArten : uint8_t { asaAlpha, asaNum, asaDate, asaAlphaLowerCase };

TQELSortArten SortArtOfColumn(StringView SortArt, int Column);

// -1, 0 or 1.
int CompareSortTexts(const String& A, const String& B, TQELSortArten Kind);
