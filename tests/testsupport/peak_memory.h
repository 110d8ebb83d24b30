// How much the resident memory of the test process grows at its peak during
// a piece of work: the kernel's high-water mark (VmHWM) is reset to the
// current size when the object is made (/proc/self/clear_refs), so earlier
// tests do not count.
#pragma once

#include <cstdint>
#include <string>

namespace qeltest {

class PeakMemoryGrowth {
 public:
  PeakMemoryGrowth();
  // The peak resident size since creation less the size at creation, in
  // bytes; -1 when the kernel does not tell.
  int64_t bytes() const;

 private:
  int64_t start_ = -1;
};

// A file of `size` bytes that begins with `head` and continues with zero
// bytes that take no room on disk (a hole), to stand for a large file;
// false when it cannot be written.
bool WriteSparseFile(const std::string& path, const std::string& head, int64_t size);

}  // namespace qeltest
