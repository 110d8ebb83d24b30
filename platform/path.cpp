// Windows paths to native paths: separators, the drive table and the
// case-insensitive resolver (contract in platform/path.h).
//
// Windows file systems ignore case; Linux's do not. The system names one file
// in several spellings ("BLINIT.INI", "blinit.ini", a user's abbreviation as
// typed), and two spellings that reach two different files would break the
// sharing rules silently (two lock files, no mutual exclusion). So an existing
// path is found whatever its case: each component that does not exist as
// spelt is looked up in its folder by a case-insensitive comparison, and two
// candidates that differ only by case are an error rather than a guess.

#include "platform/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/shared_folder.h"
#include "platform/root.h"
#include "platform/unicode_case.h"
#include "platform/win/profile_file.h"
#include "platform/utf8.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

std::u16string FoldCase(std::string_view utf8) {
  std::u16string text = Utf8ToUtf16(utf8);
  for (char16_t& c : text) c = SimpleUpperCase(c);
  return text;
}

std::string Trim(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t' || text[a] == '\r')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r')) --b;
  return std::string(text.substr(a, b - a));
}

std::string Slashes(std::string text) {
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

// ---- The drive table ------------------------------------------------------

struct DriveEntry {
  std::string key;  // "C" or "//server/share" (slashes), as written
  std::u16string folded_key;
  std::string folder;
};

// A drive-table key in its normal form: "C" for a drive, "//server/share"
// for a UNC prefix; empty when the text is neither.
std::string NormalDriveKey(const std::string& text) {
  std::string key = Slashes(Trim(text));
  if ((key.size() == 1 || (key.size() == 2 && key[1] == ':')) &&
      ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= 'a' && key[0] <= 'z'))) {
    return std::string(1, static_cast<char>(key[0] & ~0x20));
  }
  if (key.size() > 2 && key[0] == '/' && key[1] == '/') {
    while (!key.empty() && key.back() == '/') key.pop_back();
    size_t slash = key.find('/', 2);
    if (slash == std::string::npos || slash == 2 || slash + 1 >= key.size()) return std::string();
    if (key.find('/', slash + 1) != std::string::npos) return std::string();
    return key;
  }
  return std::string();
}

std::string DriveTablePath() { return PlatformRoot() + "/drives"; }

struct DriveTableCache {
  std::mutex mutex;
  std::string path;
  bool present = false;
  struct timespec mtime = {};
  off_t size = -1;
  ino_t ino = 0;
  std::vector<DriveEntry> entries;
};

DriveTableCache& Cache() {
  static DriveTableCache cache;
  return cache;
}

std::vector<DriveEntry> ParseDriveTable(const std::string& text) {
  std::vector<DriveEntry> entries;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = NormalDriveKey(line.substr(0, eq));
    std::string folder = Trim(line.substr(eq + 1));
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (key.empty() || folder.empty()) continue;
    entries.push_back({key, FoldCase(key), folder});
  }
  return entries;
}

// Opens the drive table in the machine folder, which the installation's
// group may write, for reading without blocking: a link at its name only
// when it is root's or the folder owner's (or lies in a folder nobody else
// may write), and then only a target that is no link itself; anything but
// a regular file is refused, so a FIFO there never blocks and a device is
// never read. Root, where the folder is shared, reads only a file the
// folder's group may read (nothing of root's own is taken in through a
// name a member put there). The folder toolkit (platform/shared_folder.h)
// resolves paths through this table, so the steps are taken here directly.
// Answers the descriptor, or -1 with errno set (ENOENT when missing).
int OpenDriveTable(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder_path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const int folder = ::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return -1;
  struct stat folder_st, st;
  const int read_flags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  const int entry = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (entry >= 0 && ::fstat(folder, &folder_st) == 0 && ::fstat(entry, &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      const ssize_t n = LinkTrusted(folder_st, st) ? ::readlinkat(entry, "", target, sizeof target - 1) : -1;
      if (n > 0) {
        target[n] = '\0';
        fd = ::openat(folder, target, read_flags);  // an absolute target ignores the folder
      } else {
        errno = ELOOP;
      }
    } else {
      fd = ::openat(folder, name.c_str(), read_flags);
    }
  }
  const int err = errno;
  if (entry >= 0) ::close(entry);
  ::close(folder);
  if (fd < 0) {
    errno = err;
    return -1;
  }
  const bool shared_for_root = ::geteuid() == 0 && FolderShared(folder_st);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (shared_for_root && !GroupMayRead(st, folder_st.st_gid))) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  if (::fcntl(fd, F_SETFL, 0) != 0) {  // blocking reads again (a regular file)
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads the drive table (OpenDriveTable). False with errno set when it is
// missing (ENOENT) or refused.
bool ReadDriveTable(const std::string& path, std::string* text) {
  text->clear();
  const int fd = OpenDriveTable(path);
  if (fd < 0) return false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return n == 0;
    }
    text->append(buffer, static_cast<size_t>(n));
  }
}

// The current drive table (re-read when the file or the root changed).
std::vector<DriveEntry> DriveTable() {
  DriveTableCache& cache = Cache();
  std::string path = DriveTablePath();
  struct stat st;
  bool present = ::stat(path.c_str(), &st) == 0;
  std::lock_guard<std::mutex> lock(cache.mutex);
  bool same = cache.path == path && cache.present == present &&
              (!present || (cache.mtime.tv_sec == st.st_mtim.tv_sec && cache.mtime.tv_nsec == st.st_mtim.tv_nsec &&
                            cache.size == st.st_size && cache.ino == st.st_ino));
  if (!same) {
    cache.path = path;
    cache.present = present;
    cache.entries.clear();
    if (present && CheckRootFolder(PlatformRoot())) {
      cache.mtime = st.st_mtim;
      cache.size = st.st_size;
      cache.ino = st.st_ino;
      std::string text;
      if (ReadDriveTable(path, &text))
        cache.entries = ParseDriveTable(text);
      else
        cache.present = false;  // refused: looked at again next time
    }
  }
  return cache.entries;
}

// Maps the drive or UNC prefix of a slash path. Answers false with 15 or 53.
bool MapDrive(const std::string& path, std::string* mapped) {
  bool unc = path.size() > 2 && path[0] == '/' && path[1] == '/';
  bool drive = path.size() >= 2 && path[1] == ':' &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (!unc && !drive) {
    *mapped = path;
    return true;
  }
  std::string key, rest;
  if (drive) {
    key = std::string(1, static_cast<char>(path[0] & ~0x20));
    rest = path.substr(2);
  } else {
    size_t server_end = path.find('/', 2);
    size_t share_end = server_end == std::string::npos ? std::string::npos : path.find('/', server_end + 1);
    key = path.substr(0, share_end);
    rest = share_end == std::string::npos ? std::string() : path.substr(share_end);
  }
  std::u16string folded = FoldCase(key);
  for (const DriveEntry& entry : DriveTable()) {
    if (entry.folded_key != folded) continue;
    if (!rest.empty() && rest[0] != '/') rest.insert(0, "/");  // "C:x" is "C:\x"
    *mapped = entry.folder == "/" ? (rest.empty() ? "/" : rest) : entry.folder + rest;
    return true;
  }
  SetLastError(drive ? kErrorInvalidDrive : kErrorBadNetPath);
  return false;
}

// ---- Case-insensitive resolution ------------------------------------------

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Finds the entry of `folder` named `name` without regard to case. Answers 0
// (none), 1 (found, *match set) or 2 (several).
int FindIgnoringCase(const std::string& folder, const std::string& name, std::string* match) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return 0;
  std::u16string wanted = FoldCase(name);
  int count = 0;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (candidate.size() < name.size() / 2 || candidate.size() > name.size() * 2 + 8) continue;
    if (FoldCase(candidate) != wanted) continue;
    if (++count > 1) break;
    *match = std::string(candidate);
  }
  ::closedir(dir);
  return count;
}

bool ResolveCase(const std::string& path, std::string* native) {
  if (Exists(path)) {
    *native = path;
    return true;
  }
  bool absolute = !path.empty() && path[0] == '/';
  bool trailing = path.size() > 1 && path.back() == '/';
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    if (end > pos) parts.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  std::string result = absolute ? "/" : "";
  bool searching = true;
  for (const std::string& part : parts) {
    std::string folder = result;
    std::string next = result.empty() || result.back() == '/' ? result + part : result + "/" + part;
    if (searching && part != "." && part != ".." && !Exists(next)) {
      std::string match;
      int found = FindIgnoringCase(folder, part, &match);
      if (found > 1) {
        SetLastError(kErrorInvalidName);
        return false;
      }
      if (found == 1) {
        next = result.empty() || result.back() == '/' ? result + match : result + "/" + match;
      } else {
        searching = false;  // the rest does not exist: keep the spelling given
      }
    }
    result = next;
  }
  if (trailing && (result.empty() || result.back() != '/')) result += '/';
  *native = result.empty() ? std::string(".") : result;
  return true;
}

}  // namespace

bool NamesEqualIgnoreCase(const std::string& a, const std::string& b) { return FoldCase(a) == FoldCase(b); }

bool ResolvePath(const std::string& path, std::string* native) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    SetLastError(path.empty() ? kErrorPathNotFound : kErrorInvalidName);
    return false;
  }
  std::string mapped;
  if (!MapDrive(Slashes(path), &mapped)) return false;
  return ResolveCase(mapped, native);
}

bool SetDriveMapping(const std::string& drive, const std::string& native_folder) {
  std::string key = NormalDriveKey(drive);
  if (key.empty() || native_folder.find('\n') != std::string::npos) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::string root = PlatformRoot();
  if (!CheckRootFolder(root)) return false;
  // Create the root (and its parents) when missing.
  for (size_t slash = root.find('/', 1);; slash = root.find('/', slash + 1)) {
    std::string part = slash == std::string::npos ? root : root.substr(0, slash);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  if (!CheckRootFolder(root)) return false;
  std::string path = DriveTablePath();
  std::string text, out;
  // A table that is there but refused (see OpenDriveTable) is never
  // replaced by one that lost its entries.
  if (!ReadDriveTable(path, &text) && errno != ENOENT) {
    SetLastErrorFromErrno(errno == ELOOP ? EACCES : errno);
    return false;
  }
  std::u16string folded = FoldCase(key);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t eq = line.find('=');
    std::string line_key = eq == std::string::npos ? std::string() : NormalDriveKey(line.substr(0, eq));
    std::string trimmed = Trim(line);
    if (!trimmed.empty() && trimmed[0] != '#' && trimmed[0] != ';' && !line_key.empty() &&
        FoldCase(line_key) == folded)
      continue;
    out += line + "\n";
  }
  if (!native_folder.empty()) out += (key.size() == 1 ? key : std::string("\\\\") + key.substr(2)) + "=" +
                                     native_folder + "\n";
  // Replaced as a whole (readers never see half a table), through the
  // folder: a new file made exclusively beside it and renamed over it
  // there, never through a link a member put on the way.
  return ReplaceFileAtomically(path, out);
}

std::string ProgramFilePath() {
  std::string path;
  ProcessFullName(::getpid(), &path);
  return path;
}

namespace {

struct ModuleSearch {
  uintptr_t address = 0;
  bool found = false;
  bool main_program = false;
  std::string name;
};

int FindModule(struct dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (search->address >= start && search->address < start + ph.p_memsz) {
      search->found = true;
      search->main_program = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
      if (!search->main_program) search->name = info->dlpi_name;
      return 1;
    }
  }
  return 0;
}

}  // namespace

std::string LoadedModuleFilePath(const std::string& loaded_name) {
  if (loaded_name.rfind("/proc/self/fd/", 0) != 0) return loaded_name;
  char target[PATH_MAX];
  const ssize_t n = ::readlink(loaded_name.c_str(), target, sizeof target - 1);
  if (n <= 0) return loaded_name;
  return std::string(target, static_cast<size_t>(n));
}

std::string ModuleFilePath(const void* address_in_module) {
  ModuleSearch search;
  search.address = reinterpret_cast<uintptr_t>(address_in_module);
  ::dl_iterate_phdr(FindModule, &search);
  if (!search.found || search.main_program) return ProgramFilePath();
  search.name = LoadedModuleFilePath(search.name);
  if (search.name[0] != '/') {
    char* real = ::realpath(search.name.c_str(), nullptr);
    if (real != nullptr) {
      search.name = real;
      std::free(real);
    }
  }
  return search.name;
}

}  // namespace platform
