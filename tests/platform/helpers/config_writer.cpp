// Second process of the concurrent-writer tests: writes `count` keys named
// <prefix><i> with the value <i>, one write per key, either through the
// profile functions into an ini file or into a registry hive.
//
//   config_writer profile <file> <section> <prefix> <count>
//   config_writer registry <key> <prefix> <count>      (current user hive)
//
// Exit code 0 when every write succeeded, else the last error (at most 255).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win/profile.h"
#include "platform/win/registry.h"
#include "platform/win/win_error.h"

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "profile") {
    int count = std::atoi(argv[5]);
    for (int i = 0; i < count; ++i) {
      std::string key = std::string(argv[4]) + std::to_string(i);
      if (!platform::WritePrivateProfileString(argv[3], key.c_str(), std::to_string(i).c_str(), argv[2])) {
        std::fprintf(stderr, "write %s failed: %u\n", key.c_str(), platform::GetLastError());
        return static_cast<int>(platform::GetLastError() & 0xFF) | 1;
      }
    }
    return 0;
  }
  if (argc == 5 && std::string(argv[1]) == "registry") {
    int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
      std::string name = std::string(argv[3]) + std::to_string(i);
      if (!platform::RegSetString(platform::RegHive::kCurrentUser, argv[2], name, std::to_string(i))) {
        std::fprintf(stderr, "write %s failed: %u\n", name.c_str(), platform::GetLastError());
        return static_cast<int>(platform::GetLastError() & 0xFF) | 1;
      }
    }
    return 0;
  }
  std::fprintf(stderr, "usage: config_writer profile <file> <section> <prefix> <count> | registry <key> <prefix> <count>\n");
  return 2;
}
