// A record layout for the price packing (used by the tests, the fuzz target
// of stored records and the benchmark): 22 fields in a record of 152 bytes,
// the price values (fields 4 to 21) in bytes 20 to 151.
//
//   0-3    TAFStr at 2, 6, 10, 14 (4, 4, 4, 6 bytes)
//   4, 5   TAFBinLong at 20, 24
//   6, 7   TAFBinNormWord at 28, 30
//   8-16   TAFBinFloat at 32, 36, ... 64
//   17     TAFBinNormWord at 68
//   18, 19 TAFStr at 70 and 108, 38 bytes each
//   20     TAFBinNormWord at 146
//   21     TAFBinLong at 148
#pragma once

#include <cstdint>
#include <memory>

class TQELFlds;

namespace qeltest {

constexpr int32_t kPriceRecLen = 152;

std::unique_ptr<TQELFlds> MakePriceLayout();

}  // namespace qeltest
