#include "platform/module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "platform/module_end.h"
#include "platform/path.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

std::string Upper(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  std::string suf = suffix;
  return s.size() > suf.size() && Upper(s.substr(s.size() - suf.size())) == Upper(suf);
}

// The names whose platform file name the build fixes.
struct FixedName {
  const char* windows;
  const char* platform;
};
constexpr FixedName kFixedNames[] = {
    {"VORNIX32.DLL", "libVORNIX32.so"}, {"VORNIX32MT.DLL", "libVORNIX32MT.so"},
    {"QELLOGDLL.DLL", "libQELLogDLL.so"}, {"TARNWICK.DLL", "libTarnwick.so"},
    {"MENDRA32.DLL", "libMendra32.so"},   {"MENU.EXE", "menu"},
    {"TOLVANE.EXE", "Tolvane"},
};

}  // namespace

std::string MapModuleName(const std::string& windows_name) {
  const std::string upper = Upper(windows_name);
  for (const FixedName& f : kFixedNames)
    if (upper == f.windows) return f.platform;
  if (EndsWithNoCase(windows_name, ".DLL")) return "lib" + windows_name.substr(0, windows_name.size() - 4) + ".so";
  if (EndsWithNoCase(windows_name, ".EXE")) return windows_name.substr(0, windows_name.size() - 4);
  return windows_name;
}

std::string MapModulePath(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return MapModuleName(path);
  return path.substr(0, sep + 1) + MapModuleName(path.substr(sep + 1));
}

bool IsAbsoluteWindowsOrNative(const std::string& path) {
  if (!path.empty() && path[0] == '/') return true;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return true;  // \\server\share
  return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

namespace {

// The descriptors through which libraries were loaded, each with the uses
// LoadModule counted: a library loaded through "/proc/self/fd/N" is named
// by it, so N stays open while the library is loaded. A second load of a
// loaded library, through another descriptor, adds that name to the
// library (the loader finds it by its file's identity), so that descriptor
// stays open as well: were it closed, the next library opened on its
// number would be taken for the loaded one. Made with the first, freed
// with the last, or at the module's end: a library this module freed that
// stays loaded (the program or another library holds it too) keeps its
// descriptors open then, its name, but the record would be lost with an
// unloaded module.
struct LoadedFile {
  std::vector<int> fds;  // the first is the name the library was loaded under
  int uses = 0;
};
std::map<void*, LoadedFile>* g_loaded = nullptr;
std::mutex g_loaded_mutex;
constinit bool g_release_registered = false;

void ForgetLoadedAtModuleEnd() {
  std::lock_guard<std::mutex> lock(g_loaded_mutex);
  delete g_loaded;
  g_loaded = nullptr;
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Nobody but root and this user may change what a folder or file holds.
bool OwnedSafely(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

// Every folder of a real (canonical) path up to "/": owned by root or the
// user, and not writable by others unless sticky.
bool FoldersSafe(const std::string& real_file) {
  std::string folder = real_file;
  for (;;) {
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return false;
    folder = slash == 0 ? "/" : folder.substr(0, slash);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !OwnedSafely(st)) return false;
    if ((st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) == 0) return false;
    if (folder == "/") return true;
  }
}

}  // namespace

ModuleHandle LoadModule(const std::string& path) {
  if (!IsAbsoluteWindowsOrNative(path)) {  // never the working folder or a search path
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  std::string native;
  if (!ResolvePath(MapModulePath(path), &native)) return nullptr;
  if (native.empty() || native[0] != '/') {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  // Opened once: what is checked is what is loaded. Without waiting: a named
  // pipe or a device would hold the open until someone writes to it.
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    SetLastError(kErrorModNotFound);
    return nullptr;
  }
  if (!OwnedSafely(st) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
      !FoldersSafe(LoadedModuleFilePath(DescriptorPath(fd)))) {
    ::close(fd);
    SetLastError(kErrorAccessDenied);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_loaded_mutex);
  dlerror();
  void* handle = dlopen(DescriptorPath(fd).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    ::close(fd);
    SetLastError(kErrorBadExeFormat);
    return nullptr;
  }
  if (g_loaded == nullptr) g_loaded = new std::map<void*, LoadedFile>();
  if (!g_release_registered) {
    g_release_registered = true;
    AtModuleEnd(&ForgetLoadedAtModuleEnd);
  }
  LoadedFile& loaded = (*g_loaded)[handle];
  loaded.fds.push_back(fd);
  ++loaded.uses;
  return handle;
}

void* GetModuleSymbol(ModuleHandle module, const char* name) {
  if (module == nullptr || name == nullptr) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  dlerror();
  void* address = dlsym(module, name);
  if (address == nullptr) SetLastError(kErrorProcNotFound);
  return address;
}

bool FreeModule(ModuleHandle module) {
  std::lock_guard<std::mutex> lock(g_loaded_mutex);
  if (module == nullptr || dlclose(module) != 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  if (g_loaded == nullptr) return true;
  auto it = g_loaded->find(module);
  if (it == g_loaded->end() || --it->second.uses > 0) return true;
  // The last use: the descriptor goes unless the library stays loaded (a
  // library with unique symbols stays to the end of the process), which
  // still needs its name.
  void* still = dlopen(DescriptorPath(it->second.fds.front()).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (still != nullptr) {
    dlclose(still);
    return true;
  }
  for (int fd : it->second.fds) ::close(fd);
  g_loaded->erase(it);
  if (g_loaded->empty()) {
    delete g_loaded;
    g_loaded = nullptr;
  }
  return true;
}

std::string ModuleFileName(ModuleHandle module) {
  struct link_map* map = nullptr;
  if (module == nullptr || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    SetLastError(kErrorInvalidHandle);
    return std::string();
  }
  return map->l_name != nullptr ? LoadedModuleFilePath(map->l_name) : "";
}

ModuleHandle ModuleHandleOfAddress(const void* address) {
  Dl_info info;
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
    SetLastError(kErrorModNotFound);
    return nullptr;
  }
  // The main program answers its handle for a null name; a library for its
  // path, opened without loading and released again at once (the handle
  // stays valid while the library is loaded).
  void* self = dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
  struct link_map* main_map = nullptr;
  if (self != nullptr && dlinfo(self, RTLD_DI_LINKMAP, &main_map) == 0 && main_map != nullptr &&
      main_map->l_addr == reinterpret_cast<ElfW(Addr)>(info.dli_fbase)) {
    dlclose(self);
    return self;
  }
  if (self != nullptr) dlclose(self);
  void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    SetLastError(kErrorModNotFound);
    return nullptr;
  }
  dlclose(handle);
  return handle;
}

uintptr_t ModuleLoadAddress(const void* address) {
  Dl_info info;
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
    SetLastError(kErrorModNotFound);
    return 0;
  }
  return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

}  // namespace platform
