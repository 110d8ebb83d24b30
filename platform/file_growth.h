// Inside the platform layer: the growth budget of the full-disk test seam
// (SetFileGrowthLimitForTests in platform/file.h), for the layer's writers
// that write through descriptors of their own.
#pragma once

#include <cstdint>

namespace platform {

// How many of `count` bytes written at `pos` into the file open on the
// descriptor still fit the budget (all of them without one); the budget is
// charged for the blocks they take.
uint64_t ChargeFileGrowth(int fd, uint64_t pos, uint64_t count);

}  // namespace platform
