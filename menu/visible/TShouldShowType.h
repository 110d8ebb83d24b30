// Whether a node of the visible tree is shown: not yet computed, yes, no.
#pragma once

#include <cstdint>

enum TShouldShowType : uint8_t { sstUndef = 0, sstYes = 1, sstNo = 2 };
