/*
 * Runs programs as numeric test users. AsUser builds a setpriv-then-env argument vector,
 * ShellCommand quotes it for /bin/sh, and RunScriptAs runs a script file through that chain.
 * ScratchFolder is a temporary folder of mode 0755: Add links or copies files into it, and
 * Unreachable checks the folders above it.
 */
#include "tests/testsupport/other_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qeltest {

namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr const char* kEnv = "/usr/bin/env";

}  // namespace

bool CanRunAsOtherUsers() { return ::geteuid() == 0 && ::access(kSetpriv, X_OK) == 0 && ::access(kEnv, X_OK) == 0; }

ScratchFolder::ScratchFolder() {
  // Others need search and read rights here to reach what Add puts in.
  if (::chmod(dir_.path().c_str(), 0755) != 0) throw std::runtime_error("cannot open " + dir_.path() + " to others");
}

std::string ScratchFolder::Add(const std::string& source, const std::string& name) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw std::runtime_error("no file " + source);
  const std::string target = file(name.empty() ? std::filesystem::path(source).filename().string() : name);
  // Example: a source of mode 0750 wants 0755, so forOthers is 05. A link is used only when the
  // source already grants others r and x; otherwise a copy is made and set to 0755.
  const mode_t wanted = (st.st_mode & S_IXUSR) != 0 ? 0755 : 0644;
  const mode_t forOthers = wanted & 07;
  // A link shares the file's rights: enough when others may already use it.
  if ((st.st_mode & forOthers) == forOthers && ::link(source.c_str(), target.c_str()) == 0) return target;
  std::error_code ec;
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec || ::chmod(target.c_str(), wanted) != 0)
    throw std::runtime_error("cannot put " + source + " into " + path() + ": " + ec.message());
  return target;
}

std::string ScratchFolder::Unreachable() const {
  // Walks up to "/", where parent_path equals the path. It names the first folder that cannot be
  // stat'ed or that others cannot pass.
  for (std::filesystem::path folder = path();; folder = folder.parent_path()) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
      return "other users cannot pass the folder " + folder.string() +
             ": set TMPDIR to a folder they may enter (such as /tmp)";
    if (folder == folder.parent_path()) return "";
  }
}

std::vector<std::string> AsUser(const TestUser& user, const std::string& folder,
                                const std::vector<std::string>& argv) {
  std::vector<std::string> words = {kSetpriv, "--reuid=" + std::to_string(user.uid),
                                    "--regid=" + std::to_string(user.gid)};
  if (user.groups.empty()) {
    words.push_back("--clear-groups");
  } else {
    std::string groups;
    // Example: groups {41210, 41211} give "--groups=41210,41211".
    for (gid_t group : user.groups) groups += (groups.empty() ? "" : ",") + std::to_string(group);
    words.push_back("--groups=" + groups);
  }
  words.insert(words.end(), {"--", kEnv, "--chdir=" + folder});
  words.insert(words.end(), argv.begin(), argv.end());
  return words;
}

std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  // Each ' becomes '\'', which closes the quote, adds an escaped quote and reopens it: it's
  // becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ShellCommand(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& word : argv) line += (line.empty() ? "" : " ") + ShellQuote(word);
  return line;
}

ShellOutcome RunScriptAs(const TestUser& user, const std::string& script, const std::string& folder) {
  // The process id keeps this script's name apart from another test process's in the same folder.
  // Mode 0644 lets the user read it.
  const std::string file = folder + "/.as-user-" + std::to_string(::getpid()) + ".sh";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << script;
  }
  ::chmod(file.c_str(), 0644);
  const ShellOutcome run =
      RunShell(ShellCommand(AsUser(user, folder, {"-i", "PATH=/usr/bin:/bin", "/bin/sh", file})));
  ::unlink(file.c_str());
  return run;
}

}  // namespace qeltest
