/*
 * Measures peak resident-memory growth from /proc/self: the constructor writes "5" to clear_refs
 * to reset the high-water mark, then records VmRSS, and bytes() subtracts that from VmHWM, both
 * read in kB and scaled to bytes.
 */
#include "tests/testsupport/peak_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace qeltest {

namespace {

// A "VmHWM:" or "VmRSS:" value of /proc/self/status in bytes; -1 when absent.
int64_t StatusValue(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size(), key) == 0) return std::stoll(line.substr(key.size())) * 1024;
  }
  return -1;
}

}  // namespace

PeakMemoryGrowth::PeakMemoryGrowth() {
  std::ofstream reset("/proc/self/clear_refs");
  reset << "5";  // the high-water mark becomes the current size
  reset.close();
  // If the reset failed, start_ stays -1, so bytes() answers -1 rather than a growth measured from
  // an unreset mark.
  if (reset) start_ = StatusValue("VmRSS:");
}

int64_t PeakMemoryGrowth::bytes() const {
  const int64_t peak = StatusValue("VmHWM:");
  return start_ < 0 || peak < 0 ? -1 : peak - start_;
}

bool WriteSparseFile(const std::string& path, const std::string& head, int64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                  ::ftruncate(fd, size) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace qeltest
