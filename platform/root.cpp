#include "platform/root.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

std::string DefaultRoot() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/qelmont";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/qelmont";
  return "/tmp/qelmont-" + std::to_string(getuid());
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string PlatformRoot() {
  const char* env = std::getenv("QEL_PLATFORM_ROOT");
  if (env != nullptr && env[0] != '\0') return WithoutTrailingSlash(env);
  return DefaultRoot();
}

std::string MachineNamespace() {
  const char* env = std::getenv("QEL_PLATFORM_ROOT");
  if (env == nullptr || env[0] == '\0') return "";
  // FNV-1a over the root path: short, stable and good enough to keep the
  // roots of parallel test runs apart.
  uint32_t hash = 2166136261u;
  for (unsigned char c : WithoutTrailingSlash(env)) {
    hash ^= c;
    hash *= 16777619u;
  }
  char text[16];
  std::snprintf(text, sizeof text, "q%08x", hash);
  return text;
}

std::string MachineObjectFolder() {
  if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && tmp[0] == '/') return WithoutTrailingSlash(tmp);
  return "/tmp";
}

}  // namespace platform
