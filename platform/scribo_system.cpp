/*
 * Gathers the system facts from Linux interfaces: uname for the version, sysinfo and /proc/meminfo
 * for memory, and getcwd for the working folder. On failure, each function answers zeros, "" or
 * false instead of setting a last error.
 */
#include "platform/scribo_system.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

OsVersionInfo GetOsVersion() {
  OsVersionInfo info;
  struct utsname u {};
  // If uname fails, the default info is returned, with an empty name and zeros.
  if (uname(&u) != 0) return info;
  info.name = u.sysname;
  unsigned a = 0, b = 0, c = 0;
  // The sscanf result is not checked, so numbers it cannot parse stay 0: "6.1" gives 6, 1 and 0.
  std::sscanf(u.release, "%u.%u.%u", &a, &b, &c);
  info.major = a;
  info.minor = b;
  info.build = c;
  info.service_pack = u.version;
  return info;
}

namespace {

// A value of /proc/meminfo in bytes ("MemAvailable:  123 kB"); 0 when absent.
uint64_t MemInfoValue(const char* key) {
  FILE* f = std::fopen("/proc/meminfo", "re");
  if (f == nullptr) return 0;
  char line[256];
  uint64_t value = 0;
  size_t len = std::strlen(key);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    // The colon must follow the key directly, so a longer key that merely starts with it does not
    // match.
    if (std::strncmp(line, key, len) == 0 && line[len] == ':') {
      // strtoull skips the spaces, and kB becomes bytes: "MemAvailable:  123 kB" gives 125952.
      value = std::strtoull(line + len + 1, nullptr, 10) * 1024;
      break;
    }
  }
  std::fclose(f);
  return value;
}

}  // namespace

bool GetGlobalMemoryStatus(MemoryStatus* status) {
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return false;
  // Counts from sysinfo are in units of mem_unit; a zero unit is treated as 1.
  const uint64_t unit = si.mem_unit == 0 ? 1 : si.mem_unit;
  status->total_phys = si.totalram * unit;
  status->avail_phys = MemInfoValue("MemAvailable");
  if (status->avail_phys == 0) status->avail_phys = si.freeram * unit;
  status->total_page_file = si.totalswap * unit;
  status->avail_page_file = si.freeswap * unit;
  status->total_virtual = status->total_phys + status->total_page_file;
  status->avail_virtual = status->avail_phys + status->avail_page_file;
  // A total of 8 GiB with 2 GiB available gives (8 − 2) × 100 / 8 = 75. A zero total gives 0
  // instead of dividing by zero.
  status->memory_load = status->total_phys == 0
                            ? 0
                            : static_cast<uint32_t>((status->total_phys - status->avail_phys) * 100 /
                                                    status->total_phys);
  return true;
}

std::string GetCurrentDirectory() {
  char buffer[4096];
  // A path longer than the buffer makes getcwd fail, giving "".
  if (getcwd(buffer, sizeof buffer) == nullptr) return std::string();
  return buffer;
}

}  // namespace platform
