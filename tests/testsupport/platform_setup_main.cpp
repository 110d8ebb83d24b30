// platform_setup: writes drive C:'s folder and the data folder's setting
// into the platform root of the process ($QEL_PLATFORM_ROOT), as a user's
// installation has them, for a program started after it by that user:
//
//   platform_setup <drive C folder> <data folder as C:\...>
#include <cstdio>

#include "platform/path.h"
#include "platform/win/registry.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: platform_setup <drive C folder> <data folder>\n");
    return 2;
  }
  if (!platform::SetDriveMapping("C", argv[1]) ||
      !platform::RegSetString(platform::RegHive::kCurrentUser, "Software\\Qelmont Systems\\Config", "Dir", argv[2])) {
    std::fprintf(stderr, "platform_setup: cannot write the platform root\n");
    return 1;
  }
  return 0;
}
