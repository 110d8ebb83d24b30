/*
 * Supports tests that run a program while another user swaps names in a shared folder. Sentinels
 * makes root-owned marked files and a mode-0700 vault, records their lstat data and contents in
 * Seal, and later Changes compares them again while LeaksInto searches another folder for unsealed
 * files holding the mark. RunBounded forks a program into its own process group, collects its
 * merged output and kills the group at a time bound. Planter starts the planter program as the
 * test user, waits for its "ready" line, and Stop reads back how many names it replaced.
 */
#include "tests/testsupport/planter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

extern char** environ;

namespace qeltest {

namespace fs = std::filesystem;

namespace {

// The permission bits are printed in decimal, so mode 0600 appears as 384.
std::string Describe(const struct stat& st) {
  return "mode " + std::to_string(st.st_mode & 07777) + " owner " + std::to_string(st.st_uid) + ":" +
         std::to_string(st.st_gid) + " mtime " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + " ctime " + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec) + " atime " + std::to_string(st.st_atim.tv_sec);
}

// The names below a folder, links not followed (a folder's own name too).
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error ends the walk quietly, leaving the names gathered so far; symlinked folders are
  // listed but not entered.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    names.push_back(it->path().string());
  return names;
}

// "new <name>" and "gone <name>" between two listings (one name a line).
std::string EntriesChanged(const std::string& before, const std::string& now) {
  auto lines = [](const std::string& text) {
    std::vector<std::string> names;
    for (size_t at = 0, lf; (lf = text.find('\n', at)) != std::string::npos; at = lf + 1)
      names.push_back(text.substr(at, lf - at));
    return names;
  };
  const std::vector<std::string> was = lines(before), is = lines(now);
  std::string changes;
  for (const std::string& name : is)
    if (std::find(was.begin(), was.end(), name) == was.end()) changes += "new " + name + "; ";
  for (const std::string& name : was)
    if (std::find(is.begin(), is.end(), name) == is.end()) changes += "gone " + name + "; ";
  return changes;
}

}  // namespace

Sentinels::Sentinels(const std::string& folder) : folder_(folder) {
  std::random_device random;
  char mark[64];
  // A new random mark for each set, written into every file AddFile makes.
  std::snprintf(mark, sizeof mark, "QELSENTINEL-%08x", random());
  mark_ = mark;
  fs::create_directories(folder_);
  ::chmod(folder_.c_str(), 0755);
  vault_ = folder_ + "/vault";
  fs::create_directory(vault_);
  ::chmod(vault_.c_str(), 0700);
  AddFile("vault/inside", "root's own file in a folder only root may enter");
}

std::string Sentinels::AddFile(const std::string& name, const std::string& bytes) {
  const std::string path = folder_ + "/" + name;
  WriteFileBytes(path, mark_ + " " + bytes);
  // Giving the file to uid 0 needs the process to be root; otherwise this throws.
  if (::chmod(path.c_str(), 0600) != 0 || ::chown(path.c_str(), 0, 0) != 0)
    throw std::runtime_error("cannot make " + path + " root's");
  // An old time, so that a run that touches it shows.
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), old, 0);
  files_.push_back(path);
  return path;
}

void Sentinels::AddExisting(const std::string& path) { files_.push_back(path); }

bool Sentinels::AddRecordFile() {
  const std::string records = folder_ + "/records";
  fs::create_directories(records);
  // engine_road makes the record file from the path and the mark; each name FolderNames then lists
  // in records is given to root and watched, and the first failure answers false with the earlier
  // names still watched.
  if (RunQuiet({QEL_ENGINE_ROAD_PROGRAM, "make", records + "/ROOT.DAT", mark_}) != 0) return false;
  for (const std::string& name : FolderNames(records)) {
    const std::string path = records + "/" + name;
    if (::chown(path.c_str(), 0, 0) != 0 || ::chmod(path.c_str(), 0600) != 0) return false;
    files_.push_back(path);
  }
  return true;
}

std::vector<std::string> Sentinels::Targets() const {
  std::vector<std::string> targets;
  for (const std::string& f : files_) targets.push_back(f);
  targets.push_back(vault_);
  return targets;
}

void Sentinels::MakePool(const std::string& pool, const TestUser& owner, int count) {
  // The two link targets are made once per set; pop_back takes each out of files_, so Seal keeps
  // it in linked_ instead, where its change time is not compared.
  if (linked_.empty())
    for (int i = 0; i < 2; ++i) {
      linked_.push_back(AddFile("hard-" + std::to_string(i), "a file of root's that hard links name"));
      files_.pop_back();
    }
  fs::create_directories(pool);
  for (int i = 0; i < count; ++i) {
    const std::string link = pool + "/h" + std::to_string(i);
    // Existing names are left as they are, so a second call only refills missing links; targets
    // alternate, h0 and h2 to hard-0, h1 to hard-1.
    if (!fs::exists(fs::symlink_status(link)) && ::link(linked_[static_cast<size_t>(i) % linked_.size()].c_str(), link.c_str()) != 0)
      throw std::runtime_error("cannot link into " + pool + ": " + std::strerror(errno));
  }
  if (::chown(pool.c_str(), owner.uid, owner.gid) != 0 || ::chmod(pool.c_str(), 0700) != 0)
    throw std::runtime_error("cannot give " + pool + " to the user");
}

Sentinels::State Sentinels::Take(const std::string& path, bool linked) const {
  State s;
  s.linked = linked;
  // lstat, so a symlink put in place of a sentinel is seen as a link; a missing path gets mode 0,
  // neither file nor folder, which makes Changes report it.
  if (::lstat(path.c_str(), &s.st) != 0) s.st.st_mode = 0;
  if (S_ISREG(s.st.st_mode)) s.bytes = ReadFileBytes(path);
  if (S_ISDIR(s.st.st_mode)) {
    for (const std::string& name : Listing(path)) s.bytes += name + "\n";
  }
  return s;
}

void Sentinels::Seal() {
  sealed_.clear();
  for (const std::string& f : files_) sealed_[f] = Take(f, false);
  for (const std::string& f : linked_) sealed_[f] = Take(f, true);
  // The sentinels' folder is sealed too, so a name planted directly in it shows up as a changed
  // entry.
  sealed_[vault_] = Take(vault_, false);
  sealed_[folder_] = Take(folder_, false);
}

std::vector<std::string> Sentinels::Changes() const {
  std::vector<std::string> changes;
  for (const auto& [path, before] : sealed_) {
    const State now = Take(path, before.linked);
    // Folders report added and removed entries; files show at most their first 200 bytes now.
    if (now.bytes != before.bytes && S_ISDIR(before.st.st_mode)) {
      changes.push_back(path + ": its entries changed: " + EntriesChanged(before.bytes, now.bytes));
    } else if (now.bytes != before.bytes) {
      changes.push_back(path + ": its bytes changed: " + now.bytes.substr(0, 200));
    }
    // Access time is never compared, and change time is skipped for hard-link targets and folders.
    const bool same = now.st.st_mode == before.st.st_mode && now.st.st_uid == before.st.st_uid &&
                      now.st.st_gid == before.st.st_gid && now.st.st_mtim.tv_sec == before.st.st_mtim.tv_sec &&
                      now.st.st_mtim.tv_nsec == before.st.st_mtim.tv_nsec &&
                      (before.linked || S_ISDIR(before.st.st_mode) ||
                       (now.st.st_ctim.tv_sec == before.st.st_ctim.tv_sec &&
                        now.st.st_ctim.tv_nsec == before.st.st_ctim.tv_nsec));
    if (!same) changes.push_back(path + ": was " + Describe(before.st) + ", now " + Describe(now.st));
  }
  return changes;
}

std::vector<std::string> Sentinels::LeaksInto(const std::string& folder) const {
  std::vector<std::string> leaks;
  for (const std::string& path : Listing(folder)) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    bool sentinel = false;
    // Matching is by device and inode, so a hard link to a sealed sentinel is no leak while a copy
    // holding the mark is; before Seal nothing counts as a sentinel.
    for (const auto& [file, state] : sealed_)
      sentinel = sentinel || (state.st.st_ino == st.st_ino && state.st.st_dev == st.st_dev);
    if (sentinel) continue;
    if (ReadFileBytes(path).find(mark_) != std::string::npos) leaks.push_back(path);
  }
  return leaks;
}

BoundedRun RunBounded(const std::vector<std::string>& argv, int timeout_ms, const std::string& input,
                      const std::vector<std::string>& environment) {
  BoundedRun run;
  int out[2], in[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  for (const std::string& setting : environment) {
    // The name keeps its '=', so "HOME=/x" removes exactly the entries starting with "HOME="
    // before the new one is added.
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(setting);
  }
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  // The child joins its own group, takes input from the pipe and sends both output streams into
  // one pipe; execve takes argv[0] as a path, with no search.
  if (child == 0) {
    ::setpgid(0, 0);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::execve(args[0], args.data(), envp.data());
    std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
    ::_exit(127);
  }
  ::setpgid(child, child);
  ::close(in[0]);
  ::close(out[1]);
  // The input is written in one call and the pipe closed, so the child reads end of input after
  // it, at once when input is empty.
  if (!input.empty()) {
    const ssize_t written = ::write(in[1], input.data(), input.size());
    (void)written;
  }
  ::close(in[1]);
  int status = 0;
  bool ended = false;
  bool open = true;
  while (true) {
    const int elapsed = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    // The loop ends when the child has been reaped and its output reached end of file, or when the
    // bound passes; timed_out is set only if the child had not ended.
    if (!ended && ::waitpid(child, &status, WNOHANG) == child) ended = true;
    if (ended && !open) break;
    if (elapsed > timeout_ms) {
      run.timed_out = !ended;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (open && ::poll(&p, 1, 20) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n > 0) run.output.append(buffer, static_cast<size_t>(n));
      else open = false;
    } else if (!open) {
      ::usleep(20000);
    } else if (ended) {
      // Ended, with a descendant still holding the output open: what it
      // wrote so far is enough.
      open = false;
    }
  }
  // The group's processes (setpriv's program and whatever it started).
  ::kill(-child, SIGKILL);
  // The group was killed even after a normal end, removing descendants; the child is reaped here
  // only when the loop left it running.
  if (!ended) ::waitpid(child, &status, 0);
  ::close(out[0]);
  run.milliseconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  run.exit_code = !run.timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The program is copied into the scratch folder under the name planter; the sentinels' targets are
// copied now, so later AddFile calls are not seen.
Planter::Planter(ScratchFolder& scratch, const TestUser& user, const Sentinels& sentinels, const std::string& pool)
    : program_(scratch.Add(QEL_PLANTER_PROGRAM, "planter")),
      user_(user),
      scratch_(scratch.path()),
      targets_(sentinels.Targets()),
      folderTargets_(sentinels.FolderTargets()),
      pool_(pool) {}

Planter::~Planter() { Stop(); }

bool Planter::Start(const std::vector<std::string>& folders, const std::string& kind, int skip, bool existing,
                    int share, unsigned seed, bool existing_only) {
  Stop();
  std::vector<std::string> words = {program_,           "--kind", kind, "--skip", std::to_string(skip), "--share",
                                    std::to_string(share), "--seed", std::to_string(seed)};
  if (existing_only) words.push_back("--existing-only");
  else if (existing) words.push_back("--existing");
  for (const std::string& t : targets_) words.insert(words.end(), {"--target", t});
  for (const std::string& t : folderTargets_) words.insert(words.end(), {"--folder-target", t});
  if (!pool_.empty()) words.insert(words.end(), {"--pool", pool_});
  words.insert(words.end(), folders.begin(), folders.end());
  const std::vector<std::string> argv = AsUser(user_, scratch_, words);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  out_ = out[0];
  std::string said;
  // Up to 500 polls of 10 ms, about 5 s, wait for the "ready" line; end of file stops waiting
  // early.
  for (int waited = 0; waited < 500 && said.find("ready\n") == std::string::npos; ++waited) {
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  if (said.find("ready\n") == std::string::npos) {
    error_ = "the planter did not start: " + said;
    Stop();
    return false;
  }
  return true;
}

long Planter::Stop() {
  if (pid_ <= 0) return 0;
  ::kill(pid_, SIGTERM);
  std::string said;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(out_, buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<size_t>(n));
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ::close(out_);
  pid_ = -1;
  out_ = -1;
  const size_t at = said.find("planted ");
  // The count follows "planted "; for "ready\nplanted 17\n" this answers 17, and 0 when the line
  // is missing.
  return at == std::string::npos ? 0 : std::atol(said.c_str() + at + 8);
}

PlanterUsers DefaultPlanterUsers() {
  constexpr gid_t kGroup = 41650;
  return {kGroup, {41651, 41651, {kGroup}}, {41652, 41652, {kGroup}}, {41653, 41653, {kGroup}}};
}

int PlanterRounds(int short_rounds) {
  const char* rounds = std::getenv("QEL_PLANTER_ROUNDS");
  // atoi answers 0 for text that is no number, so unset, zero, negative or unreadable values all
  // fall back to short_rounds.
  const int n = rounds != nullptr ? std::atoi(rounds) : 0;
  return n > 0 ? n : short_rounds;
}

}  // namespace qeltest
