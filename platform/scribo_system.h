// The few system facts the logging library reports in its module lines: the
// operating system's name and version, the memory status, and the working
// folder when a logging root is created.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The system's version, in the parts a module line shows:
// "System: <name>", "Version: <major>.<minor>.0.<build>", "Servicepack: <text>".
// From uname: name "Linux", release "6.1.0-18-amd64" gives 6, 1 and 0 (the
// third number), the kernel's version text stands in for the service pack.
struct OsVersionInfo {
  std::string name;
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  std::string service_pack;
};
OsVersionInfo GetOsVersion();

// GlobalMemoryStatusEx, in bytes. The page file is the swap space; the
// virtual memory is physical memory and swap together.
struct MemoryStatus {
  uint32_t memory_load = 0;  // per cent of physical memory in use
  uint64_t total_phys = 0;
  uint64_t avail_phys = 0;
  uint64_t total_page_file = 0;
  uint64_t avail_page_file = 0;
  uint64_t total_virtual = 0;
  uint64_t avail_virtual = 0;
};
bool GetGlobalMemoryStatus(MemoryStatus* status);

// The working folder (native, without a trailing slash); "" when unknown.
std::string GetCurrentDirectory();

}  // namespace platform
