// Filter options of the dataset framework (a set, one bit per option).
#pragma once

#include <cstdint>

using TFilterOptions = uint32_t;

constexpr TFilterOptions foCaseInsensitive = 1u << 0;   // compare texts without regard to case
constexpr TFilterOptions foNoPartialCompare = 1u << 1;  // a trailing "*" is an ordinary character
