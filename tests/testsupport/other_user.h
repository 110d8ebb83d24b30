// Programs that a test runs as another user (numeric test users through
// setpriv, no accounts needed), and a scratch folder that user can reach.
//
// The build tree may lie in a private folder: a clone in root's home, or in
// a folder made by `mktemp -d`, both of mode 0700. Another user cannot
// reach what lies there. (setpriv itself still starts a program there,
// since it switches the user only as the program starts; but a program run
// through `env` or a shell fails with "Permission denied", and a program
// that reads anything beside itself fails at that read.) So a test that
// runs something as another user copies the programs and files that user
// needs into a ScratchFolder and runs them from there:
//
//   qeltest::ScratchFolder scratch;
//   const std::string probe = scratch.Add(QEL_TEST_HELPER_DIR "/config_probe");
//   const qeltest::TestUser user{41201, 41201, {41210}};
//   qeltest::RunShell(qeltest::ShellCommand(
//       qeltest::AsUser(user, scratch.path(), {"HOME=/srv/u1", probe, "find"})));
//
// The folder lies under the temporary folder ($TMPDIR, else /tmp), every
// user may enter and read it (mode 0755), and it is removed with the
// object. The files the test wants the user to write go into folders the
// test makes (and gives to the user) as before.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

namespace qeltest {

// Whether the test may run programs as other users: it runs as root and
// /usr/bin/setpriv exists. Tests that need it skip with a message otherwise.
bool CanRunAsOtherUsers();

// A numeric user for setpriv.
struct TestUser {
  uid_t uid;
  gid_t gid;                   // the primary group
  std::vector<gid_t> groups;   // the supplementary groups; none: cleared
};

// A fresh folder under the temporary folder that every user may enter and
// read, removed (with what lies in it) at the object's end.
class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return dir_.path(); }
  // path() + "/" + name
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Puts the file (a program, a library it loads by path, a data file)
  // into the folder under its own name or the name given, readable by
  // every user and, when it is a program, executable by every user;
  // answers the new path. A hard link where the file system allows it and
  // the file's rights suffice, else a copy. Throws std::runtime_error when
  // it cannot.
  std::string Add(const std::string& source, const std::string& name = "");

  // "" when every user can reach the folder (every folder from "/" down to
  // it lets others pass); else which folder does not, for the test's
  // failure message ($TMPDIR names a private folder).
  std::string Unreachable() const;

 private:
  TempDir dir_;
};

// The argument vector that runs `argv` as the user in the working folder
// `folder`: setpriv switches to the user (with its groups), then
// /usr/bin/env --chdir=<folder> runs `argv`. So `argv` is what env takes:
// optional settings ("NAME=value", "-u", "NAME") and then the program with
// its arguments. The program must lie where the user can reach it (a
// ScratchFolder, or a system folder such as /usr/bin).
std::vector<std::string> AsUser(const TestUser& user, const std::string& folder,
                                const std::vector<std::string>& argv);

// The words as one command line for /bin/sh (RunShell, popen), each one
// quoted.
std::string ShellCommand(const std::vector<std::string>& argv);

// One word quoted for /bin/sh.
std::string ShellQuote(const std::string& word);

// Runs the shell script as the user in `folder` (which the user must
// reach), with an environment of PATH only; the script is written to a
// file there first. Waits for it.
ShellOutcome RunScriptAs(const TestUser& user, const std::string& script, const std::string& folder);

}  // namespace qeltest
