/*
 * Starts, waits for, kills and releases child processes, and answers questions about running
 * processes from /proc. A program name goes through MapModulePath and ResolvePath
 * (NativeProgramPath) and is checked as a runnable file before Spawn hands it to posix_spawn with
 * a fresh signal state. RunProcessForOutput pipes the child's output through ReadUntilEnd, then
 * waits with the time that is left; past the deadline it kills and reaps the child. Released
 * children are kept in g_released under g_mutex and reaped with WNOHANG at each start and release,
 * so they do not stay zombies. SplitParameters turns one parameter text into the argument list for
 * StartProcess.
 */
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/clock.h"
#include "platform/module.h"
#include "platform/path.h"
#include "platform/win/win_error.h"

// Passed to posix_spawn, so each child gets this process's current environment.
extern char** environ;

namespace platform {

namespace {

std::mutex g_mutex;
// Shared by ReleaseProcess and ReapReleased; every access holds g_mutex.
std::set<ProcessId> g_released;  // children nobody waits for

// Reaps released children that have ended.
void ReapReleased() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto it = g_released.begin(); it != g_released.end();) {
    int status = 0;
    pid_t r = waitpid(*it, &status, WNOHANG);
    // r equal to the id means the child ended and is now reaped; ECHILD means it is no longer a
    // child to wait for; r == 0 (still running) keeps it for the next pass.
    if (r == *it || (r < 0 && errno == ECHILD)) it = g_released.erase(it);
    else ++it;
  }
}

// The native path of a program or file (name mapped, path resolved); "" with
// the last error set when it cannot be resolved.
std::string NativeProgramPath(const std::string& program) {
  std::string native;
  if (program.empty()) {
    SetLastError(kErrorInvalidParameter);
    return std::string();
  }
  // ResolvePath sets the last error itself (unmapped drive, ambiguous name), so the empty answer
  // needs nothing more here.
  if (!ResolvePath(MapModulePath(program), &native)) return std::string();
  return native;
}

uint32_t SpawnError(int err) {
  switch (err) {
    case ENOENT:
    // ENOTDIR comes from a path component that is not a folder, so it is reported as file not
    // found like ENOENT.
    case ENOTDIR: return kErrorFileNotFound;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case ENOEXEC: return kErrorBadExeFormat;
    default: return MapErrno(err);
  }
}

// Starts the program. With output_fd >= 0 the child's standard output goes
// to that descriptor and its standard input comes from /dev/null.
bool Spawn(const std::string& path, const std::vector<std::string>& argv_text, const std::string& working_folder,
           ProcessId* process, int output_fd = -1) {
  std::vector<char*> argv;
  for (const std::string& a : argv_text) {
    // c_str would silently cut an argument at an embedded NUL, so such an argument is refused
    // instead.
    if (a.find('\0') != std::string::npos) {
      SetLastError(kErrorInvalidParameter);
      return false;
    }
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  // posix_spawn expects the argument array to end with a null pointer.
  argv.push_back(nullptr);

  std::string folder;
  // An empty working folder leaves the child in the caller's current folder; any other is resolved
  // like every path and its failure is returned as is.
  if (!working_folder.empty() && !ResolvePath(working_folder, &folder)) return false;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (output_fd >= 0) {
    // Standard input from /dev/null keeps the child from reading the caller's input; the dup2
    // gives it output_fd as standard output, a copy that survives the exec.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
  }
  // The child starts with no blocked signals and default handlers.
  sigset_t empty, all;
  sigemptyset(&empty);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Without these flags the mask and default set above are ignored by posix_spawn.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  // posix_spawn answers an error number instead of setting errno, so err is mapped directly.
  int err = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) {
    SetLastError(SpawnError(err));
    return false;
  }
  *process = pid;
  return true;
}

// The absolute path of a tool on PATH, "" when there is none.
std::string FindOnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  // Used only when PATH is unset.
  std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t pos = 0;
  // The <= lets the part after the last colon be visited: for "/a:/b", "/a" ends at 2, pos becomes
  // 3, "/b" ends at 5, pos becomes 6 and the loop stops.
  while (pos <= dirs.size()) {
    size_t end = dirs.find(':', pos);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(pos, end - pos);
    pos = end + 1;
    // An empty or relative PATH entry would search the working folder.
    if (dir.empty() || dir[0] != '/') continue;  // never the working folder
    std::string candidate = dir + "/" + tool;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::string();
}

}  // namespace

namespace {

// The native path of a program that may be run, "" with the last error set
// when it cannot.
std::string RunnableProgramPath(const std::string& program) {
  const std::string path = NativeProgramPath(program);
  if (path.empty()) return path;
  struct stat st;
  // Stat failures go through SpawnError, so a missing program reads as file not found.
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(SpawnError(errno));
    return std::string();
  }
  // A folder or a file without execute permission is refused here, before any process is started.
  if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) {
    SetLastError(kErrorAccessDenied);
    return std::string();
  }
  return path;
}

// Reads what arrives on fd until its end or the deadline (scaled clock);
// keeps at most kMaxOutput bytes. False when the deadline passed first.
constexpr size_t kMaxOutput = 1 << 20;

// Output past kMaxOutput is dropped but reading goes on, so a talkative child never stops on a
// full pipe.
bool ReadUntilEnd(int fd, uint64_t deadline, std::string* output) {
  char buffer[4096];
  for (;;) {
    ssize_t r = read(fd, buffer, sizeof buffer);
    if (r > 0) {
      // The min keeps room from wrapping: with 1,048,000 bytes kept and 4,096 read, room is 576
      // and only those are appended.
      const size_t room = kMaxOutput - std::min(kMaxOutput, output->size());
      output->append(buffer, std::min(room, static_cast<size_t>(r)));
      continue;
    }
    if (r == 0) return true;
    if (errno == EINTR) continue;
    // Any other read error is treated like the end of output.
    if (errno != EAGAIN && errno != EWOULDBLOCK) return true;
    // Nothing to read yet: the deadline is checked before pausing and polling again.
    if (TickCount64() >= deadline) return false;
    PauseBetweenAttempts();
  }
}

}  // namespace

bool StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& working_folder, ProcessId* process) {
  // Released children that have ended are collected before a new one is started.
  ReapReleased();
  *process = 0;
  const std::string path = RunnableProgramPath(program);
  if (path.empty()) return false;
  std::vector<std::string> argv;
  // The child's first argument is the resolved native path, not the name the caller gave.
  argv.push_back(path);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return Spawn(path, argv, working_folder, process);
}

bool RunProcessForOutput(const std::string& program, const std::vector<std::string>& arguments,
                         uint32_t timeout_ms, std::string* output, uint32_t* exit_code) {
  ReapReleased();
  output->clear();
  *exit_code = 0;
  const std::string path = RunnableProgramPath(program);
  if (path.empty()) return false;
  int fds[2];
  // Only the reading end is non-blocking: the program writes as it would
  // into any pipe.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    SetLastError(MapErrno(errno));
    return false;
  }
  if (fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) {
    const uint32_t error = MapErrno(errno);
    close(fds[0]);
    close(fds[1]);
    SetLastError(error);
    return false;
  }
  std::vector<std::string> argv;
  argv.push_back(path);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ProcessId process = 0;
  const bool started = Spawn(path, argv, std::string(), &process, fds[1]);
  // The parent's write end is closed at once; while it stays open the pipe never reports its end
  // and ReadUntilEnd would run to the deadline.
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return false;
  }
  const uint64_t start = TickCount64();
  // With kInfinite the deadline is UINT64_MAX, which the clock never reaches.
  const uint64_t deadline = timeout_ms == kInfinite ? UINT64_MAX : start + timeout_ms;
  const bool ended = ReadUntilEnd(fds[0], deadline, output);
  close(fds[0]);
  if (ended) {
    const uint64_t now = TickCount64();
    // The wait gets what is left of the same deadline: a 5000 ms timeout whose output ended 4200
    // ms after start leaves 800 ms.
    const uint32_t left =
        timeout_ms == kInfinite ? kInfinite : static_cast<uint32_t>(now >= deadline ? 0 : deadline - now);
    if (WaitForProcess(process, left, exit_code)) return true;
  }
  // Not ended in time: it is killed and reaped.
  TerminateProcess(process);
  uint32_t ignored = 0;
  WaitForProcess(process, kInfinite, &ignored);
  SetLastError(kErrorWaitTimeout);
  return false;
}

bool WaitForProcess(ProcessId process, uint32_t timeout_ms, uint32_t* exit_code) {
  // Ids of zero or below are refused because waitpid would read them as process groups.
  if (process <= 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  const uint64_t start = TickCount64();
  for (;;) {
    int status = 0;
    pid_t r = waitpid(process, &status, WNOHANG);
    if (r == process) {
      // A normal exit gives its status; a child ended by a signal gives 128 plus the signal
      // number, so SIGKILL (9) gives 137.
      if (WIFEXITED(status)) *exit_code = static_cast<uint32_t>(WEXITSTATUS(status));
      else if (WIFSIGNALED(status)) *exit_code = 128u + static_cast<uint32_t>(WTERMSIG(status));
      else *exit_code = 0;
      return true;
    }
    // EINTR is retried; any other failure, such as a process that is not a child or was already
    // reaped, is an invalid handle.
    if (r < 0 && errno != EINTR) {
      SetLastError(kErrorInvalidHandle);
      return false;
    }
    // r is 0 here: the child still runs, so only the timeout ends the loop.
    if (timeout_ms != kInfinite && TickCount64() - start >= timeout_ms) {
      SetLastError(kErrorWaitTimeout);
      return false;
    }
    PauseBetweenAttempts();
  }
}

bool TerminateProcess(ProcessId process) {
  // Ids of zero or below are refused since kill would signal process groups; the killed process is
  // not reaped here.
  if (process <= 0 || kill(process, SIGKILL) != 0) {
    SetLastError(process <= 0 ? kErrorInvalidHandle : MapErrno(errno));
    return false;
  }
  return true;
}

void ReleaseProcess(ProcessId process) {
  if (process <= 0) return;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_released.insert(process);
  }
  // Reaped at once in case the child has already ended.
  ReapReleased();
}

bool ShellOpen(const std::string& file, const std::string& parameters, const std::string& working_folder,
               ProcessId* process) {
  *process = 0;
  const std::string path = NativeProgramPath(file);
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(kErrorFileNotFound);
    return false;
  }
  // An executable regular file is started directly, its parameters split as SplitParameters does.
  if (S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0)
    return StartProcess(path, SplitParameters(parameters), working_folder, process);
  // Anything else is handed to xdg-open from PATH; the returned process is the opener's, and
  // parameters are not passed to it.
  const std::string opener = FindOnPath("xdg-open");
  if (opener.empty()) {
    SetLastError(kErrorNoAssociation);
    return false;
  }
  ReapReleased();
  return Spawn(opener, {opener, path}, working_folder, process);
}

namespace {

// One token of a parameter text: a word, the assignment mark, or the end.
enum class Token { kWord, kAssign, kEnd };

Token NextToken(const std::string& text, size_t* pos, std::string* word) {
  const size_t n = text.size();
  size_t i = *pos;
  word->clear();
  while (i < n && text[i] == ' ') ++i;
  if (i >= n) {
    *pos = i;
    return Token::kEnd;
  }
  char c = text[i];
  if (c == '=') {
    *pos = i + 1;
    return Token::kAssign;
  }
  if (c == '"' || c == '\'') {
    // A doubled quote inside stands for one: 'it''s' yields it's.
    ++i;  // up to the matching quote; a doubled one stands for one
    while (i < n) {
      if (text[i] == c) {
        if (i + 1 < n && text[i + 1] == c) {
          *word += c;
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      *word += text[i++];
    }
    *pos = i;
    return Token::kWord;
  }
  while (i < n && text[i] != ' ' && text[i] != '=') *word += text[i++];
  *pos = i;
  return Token::kWord;
}

}  // namespace

// Joins "name = value" into one argument: "a = b c" gives "a=b" and "c"; a value missing at the
// end, as in "a =", gives "a=".
std::vector<std::string> SplitParameters(const std::string& parameters) {
  std::vector<std::string> out;
  size_t pos = 0;
  std::string word;
  Token t = NextToken(parameters, &pos, &word);
  if (t == Token::kEnd) return out;
  std::string pending = t == Token::kAssign ? "=" : word;
  bool have_pending = true;
  for (;;) {
    t = NextToken(parameters, &pos, &word);
    if (t == Token::kEnd) break;
    if (t == Token::kAssign && have_pending) {
      Token v = NextToken(parameters, &pos, &word);
      out.push_back(pending + "=" + (v == Token::kWord ? word : std::string()));
      if (v == Token::kEnd) {
        have_pending = false;
        break;
      }
      // Two marks in a row: the second becomes the name waiting for a value.
      if (v == Token::kAssign) {
        pending = "=";
        continue;
      }
      Token next = NextToken(parameters, &pos, &word);
      if (next == Token::kEnd) {
        have_pending = false;
        break;
      }
      pending = next == Token::kAssign ? "=" : word;
      continue;
    }
    if (have_pending) out.push_back(pending);
    pending = t == Token::kAssign ? "=" : word;
    have_pending = true;
  }
  // A final empty word, such as a trailing "", is not added.
  if (have_pending && !pending.empty()) out.push_back(pending);
  return out;
}

namespace {

// For example ProcFile(42, "stat") gives "/proc/42/stat".
std::string ProcFile(ProcessId process, const char* name) {
  return "/proc/" + std::to_string(process) + "/" + name;
}

// The whole of a small /proc file; false when it cannot be opened.
bool ReadProcFile(const std::string& path, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes->clear();
  char buffer[4096];
  for (;;) {
    ssize_t r = read(fd, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    // A read error ends the loop like the end of file; what was read so far is kept and true is
    // still answered.
    if (r <= 0) break;
    bytes->append(buffer, static_cast<size_t>(r));
  }
  close(fd);
  return true;
}

// The first bytes of a regular file opened without following a link.
bool FileStart(const std::string& path, char* start, size_t count, size_t* got, int* fd_out) {
  // O_NOFOLLOW makes a link at the last component fail with ELOOP, reported as access denied; on
  // success the descriptor is left open for the caller, which closes it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    SetLastError(errno == ELOOP ? kErrorAccessDenied : SpawnError(errno));
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetLastError(kErrorAccessDenied);
    return false;
  }
  ssize_t r;
  do {
    r = read(fd, start, count);
  } while (r < 0 && errno == EINTR);
  *got = r > 0 ? static_cast<size_t>(r) : 0;
  *fd_out = fd;
  return true;
}

}  // namespace

bool ProcessIsRunning(ProcessId process) {
  if (process <= 0) return false;
  std::string stat_line;
  if (!ReadProcFile(ProcFile(process, "stat"), &stat_line)) return false;
  // "<pid> (<name>) <state> ...": the name may hold ")" itself.
  const size_t close_paren = stat_line.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= stat_line.size()) return false;
  const char state = stat_line[close_paren + 2];
  // Z is a zombie and X or x a dead process; any other state counts as running.
  return state != 'Z' && state != 'X' && state != 'x';
}

bool ProcessFullName(ProcessId process, std::string* full_name) {
  full_name->clear();
  if (process <= 0) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  char target[PATH_MAX];
  ssize_t n = readlink(ProcFile(process, "exe").c_str(), target, sizeof target - 1);
  if (n < 0) {
    // A process that is gone (or a kernel thread, which has no program file).
    SetLastError(errno == EACCES || errno == EPERM ? kErrorAccessDenied : kErrorInvalidParameter);
    return false;
  }
  full_name->assign(target, static_cast<size_t>(n));
  // A program file replaced or removed while the program runs (an update
  // renamed a new file over it) reads "<path> (deleted)": the kernel's mark,
  // not part of the name the program was started by.
  constexpr std::string_view kReplaced = " (deleted)";
  // The mark is dropped only when the marked path does not exist, so a file really named with that
  // ending keeps its name.
  if (full_name->ends_with(kReplaced) && ::access(full_name->c_str(), F_OK) != 0)
    full_name->resize(full_name->size() - kReplaced.size());
  return true;
}

std::vector<ProcessId> ProcessIds() {
  std::vector<ProcessId> ids;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return ids;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    // Only all-digit entries of /proc are processes.
    if (*name == '\0' || std::strspn(name, "0123456789") != std::strlen(name)) continue;
    const long id = std::strtol(name, nullptr, 10);
    if (id > 0 && id <= INT32_MAX) ids.push_back(static_cast<ProcessId>(id));
  }
  closedir(dir);
  std::sort(ids.begin(), ids.end());
  return ids;
}

ProcessId ProcessIdByFullName(const std::string& full_name) {
  std::string wanted = NativeProgramPath(full_name);
  if (wanted.empty()) return 0;
  // /proc names the program by its real path: links in the given one are
  // followed.
  if (char* real = realpath(wanted.c_str(), nullptr)) {
    wanted = real;
    std::free(real);
  }
  // Ids are visited in ascending order; the first running match is answered.
  for (ProcessId id : ProcessIds()) {
    std::string name;
    if (!ProcessFullName(id, &name) || !NamesEqualIgnoreCase(name, wanted)) continue;
    // A matching process that is a zombie is skipped and the search goes on.
    if (ProcessIsRunning(id)) return id;
  }
  SetLastError(kErrorInvalidParameter);
  return 0;
}

bool AllowOwnerToRun(const std::string& path, const std::string& folder) {
  std::string native, native_folder;
  if (!ResolvePath(path, &native) || !ResolvePath(folder, &native_folder)) return false;
  const size_t slash = native.rfind('/');
  // The real parent of the file must equal the real given folder, so a file deeper in it, or
  // reached through a link out of it, is refused.
  char* real_parent = realpath(slash == 0 ? "/" : native.substr(0, slash).c_str(), nullptr);
  char* real_folder = realpath(native_folder.c_str(), nullptr);
  const bool parent_found = real_parent != nullptr;
  const bool inside = parent_found && real_folder != nullptr && std::strcmp(real_parent, real_folder) == 0;
  std::free(real_parent);
  std::free(real_folder);
  if (slash == std::string::npos || !inside) {
    SetLastError(parent_found ? kErrorAccessDenied : kErrorFileNotFound);
    return false;
  }
  char start[4] = {0};
  size_t got = 0;
  int fd = -1;
  if (!FileStart(native, start, sizeof start, &got, &fd)) return false;
  // Only files starting with the ELF signature or "#!" can be given the execute bit.
  const bool elf = got == 4 && std::memcmp(start, "\x7f" "ELF", 4) == 0;
  const bool script = got >= 2 && start[0] == '#' && start[1] == '!';
  if (!elf && !script) {
    close(fd);
    SetLastError(kErrorBadExeFormat);
    return false;
  }
  struct stat st;
  // The change goes through the descriptor that was checked, and only the owner's execute bit is
  // added; the other mode bits are kept.
  bool ok = fstat(fd, &st) == 0 && ((st.st_mode & S_IXUSR) != 0 || fchmod(fd, (st.st_mode & 07777) | S_IXUSR) == 0);
  if (!ok) SetLastError(SpawnError(errno));
  close(fd);
  return ok;
}

std::vector<std::string> ProgramArguments() {
  std::vector<std::string> args;
  std::string bytes;
  if (!ReadProcFile("/proc/self/cmdline", &bytes)) return args;
  size_t pos = 0;
  // The arguments are NUL-separated; the loop stops at the end, so "a\0b\0" gives "a" and "b" with
  // no empty third.
  while (pos < bytes.size()) {
    size_t end = bytes.find('\0', pos);
    if (end == std::string::npos) end = bytes.size();
    args.push_back(bytes.substr(pos, end - pos));
    pos = end + 1;
  }
  return args;
}

}  // namespace platform
