/*
 * Works out where the platform keeps machine-wide and per-user data, reading the environment again
 * on every call, and decides whether such a folder may be used. The machine, user and namespace
 * lookups give QEL_PLATFORM_ROOT first. After it, the machine folder tries QEL_MACHINE_ROOT and
 * then a fixed default, while the user and cache folders try an XDG variable and then the home
 * folder. CheckRootFolder reports each refused folder once per process, through a mutex-guarded
 * set, and sets the last error.
 */
#include "platform/root.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include "platform/ipc/object_folder.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

constexpr const char* kDefaultMachineRoot = "/etc/qelmont";

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An absolute folder from the environment, else "".
std::string AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // An unset or relative value gives "", so a relative XDG_CONFIG_HOME falls through to the home
  // folder.
  return value != nullptr && value[0] == '/' ? WithoutTrailingSlash(value) : std::string();
}

std::string TestRoot() {
  const char* env = std::getenv("QEL_PLATFORM_ROOT");
  // Unlike the other variables, a relative value is taken as given; only an unset or empty one
  // gives "".
  return env != nullptr && env[0] != '\0' ? WithoutTrailingSlash(env) : std::string();
}

// HOME, else the home folder of the user database; "" when neither names one.
std::string HomeFolder() {
  std::string home = AbsoluteFromEnvironment("HOME");
  if (!home.empty()) return home;
  // If the entry's strings do not fit in these bytes, getpwuid_r fails with ERANGE and the result
  // is "".
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return WithoutTrailingSlash(found->pw_dir);
  }
  return std::string();
}

// $<xdg>/qelmont, else <home>/<fallback>/qelmont.
std::string XdgFolder(const char* xdg, const char* fallback) {
  const std::string base = AbsoluteFromEnvironment(xdg);
  if (!base.empty()) return base + "/qelmont";
  const std::string home = HomeFolder();
  // HOME=/home/u without XDG_CACHE_HOME gives "/home/u/.cache/qelmont".
  return home.empty() ? std::string() : home + "/" + fallback + "/qelmont";
}

// Writes the refusal once per folder and process.
void ReportRefusal(const std::string& folder, const std::string& why) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> lock(mutex);
  // insert answers false for a folder already reported, so later calls print nothing.
  if (!reported.insert(folder).second) return;
  std::fprintf(stderr, "%s: the folder %s is not used: %s\n", program_invocation_short_name,
               folder.empty() ? "(none)" : folder.c_str(), why.c_str());
}

}  // namespace

std::string PlatformRoot() {
  std::string root = TestRoot();
  if (root.empty()) root = AbsoluteFromEnvironment("QEL_MACHINE_ROOT");
  // With neither variable set this gives "/etc/qelmont"; QEL_MACHINE_ROOT=/srv/m/ gives "/srv/m".
  return root.empty() ? kDefaultMachineRoot : root;
}

std::string UserRoot() {
  const std::string root = TestRoot();
  // The test root stands for the whole user folder, with no "/qelmont" appended.
  return root.empty() ? XdgFolder("XDG_CONFIG_HOME", ".config") : root;
}

std::string UserCacheRoot() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

bool CheckRootFolder(const std::string& folder) {
  if (folder.empty()) {
    ReportRefusal(folder, "the user has no home folder (HOME is not set)");
    SetLastError(kErrorPathNotFound);
    return false;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    // A missing folder is accepted and no last error is set.
    if (errno == ENOENT) return true;
    SetLastErrorFromErrno(errno);
    return false;
  }
  std::string why;
  // The checks run in order, so a non-folder is refused before its owner is looked at. Only the
  // others' write bit counts; a group-writable folder passes.
  if (!S_ISDIR(st.st_mode)) why = "it is not a folder";
  else if (st.st_uid != 0 && st.st_uid != geteuid())
    why = "it belongs to user " + std::to_string(st.st_uid) + ", neither root nor this user";
  else if ((st.st_mode & S_IWOTH) != 0) why = "others may write it";
  if (why.empty()) return true;
  ReportRefusal(folder, why);
  SetLastError(kErrorAccessDenied);
  return false;
}

std::string MachineNamespace() {
  const std::string root = TestRoot();
  if (root.empty()) return "";
  // FNV-1a over the root path: short, stable and good enough to keep the
  // roots of parallel test runs apart.
  uint32_t hash = 2166136261u;
  for (unsigned char c : root) {
    hash ^= c;
    hash *= 16777619u;
  }
  char text[16];
  // "%08x" pads to eight digits, so the text is always nine characters and fits in 16. A hash of
  // 0x1a2b gives "q00001a2b".
  std::snprintf(text, sizeof text, "q%08x", hash);
  return text;
}

std::string MachineObjectFolder() { return CurrentObjectFolder().path; }

}  // namespace platform
