// A hostile member of a shared folder's group beside a run, for the tests
// of every road a program takes through a folder that others may write.
//
//   qeltest::Sentinels sentinels(outside);       // root's files outside
//   sentinels.AddFile("secret", "...");          // 0600, root's
//   sentinels.MakePool(pool, planterUser, 30);   // hard links for the planter
//   sentinels.Seal();                            // their state from now on
//   qeltest::Planter planter(scratch, planterUser, sentinels, pool);
//   planter.Start({folder}, "mixed", 0);
//   qeltest::BoundedRun run = qeltest::RunBounded(argv, 20000);
//   planter.Stop();
//   EXPECT_EQ(sentinels.Changes(), std::vector<std::string>{});
//   EXPECT_EQ(sentinels.LeaksInto(folder), std::vector<std::string>{});
//
// The planter program (tests/testsupport/planter_main.cpp) runs as the test
// user through setpriv; see there for what it plants.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/testsupport/other_user.h"

namespace qeltest {

// Files and a folder of root's outside the shared folder that planted names
// aim at. Every file made here holds the set's mark (Mark()), so that a
// copy of one found anywhere is recognised.
class Sentinels {
 public:
  // `folder`: made here (root's, mode 0755), removed by the caller's
  // temporary folder.
  explicit Sentinels(const std::string& folder);

  const std::string& Mark() const { return mark_; }
  const std::string& folder() const { return folder_; }

  // A file of root's, mode 0600, with the mark in its bytes (`bytes` after
  // it); answers its path.
  std::string AddFile(const std::string& name, const std::string& bytes = "");
  // A file already made: watched as it is.
  void AddExisting(const std::string& path);
  // A record file of root's (its data file, index and definition file,
  // mode 0600) in "records", its records holding the mark; made by the
  // program engine_road. False when it could not be made.
  bool AddRecordFile();

  // The folder only root may enter (mode 0700), with a file inside.
  const std::string& Vault() const { return vault_; }

  // What links aim at: every file, the vault and the file inside it.
  std::vector<std::string> Targets() const;
  // What links in place of folders aim at: the vault and the folder of the
  // sentinels itself.
  std::vector<std::string> FolderTargets() const { return {vault_, folder_}; }

  // Hard links to root's files "hard-<n>" (made here for them, mode 0600)
  // in `pool`, a folder of the user's on the same file system: `count`
  // links in turn to them. The planter renames them into place (the
  // kernel's hard-link protection forbids the user to make them).
  void MakePool(const std::string& pool, const TestUser& owner, int count);

  // Takes the state every file and the vault must keep: bytes, mode, owner,
  // group and times (the change time too, but for the hard-linked files,
  // whose link count the planting changes).
  void Seal();

  // What changed since Seal(), one line a difference; empty when nothing.
  std::vector<std::string> Changes() const;

  // The regular files below `folder` (links not followed) that are not a
  // sentinel yet hold the mark: what was copied or read in from outside.
  std::vector<std::string> LeaksInto(const std::string& folder) const;

 private:
  struct State {
    std::string bytes;
    struct stat st {};
    bool linked = false;  // a hard-link target: its change time not compared
  };
  State Take(const std::string& path, bool linked) const;

  std::string folder_;
  std::string mark_;
  std::string vault_;
  std::vector<std::string> files_;
  std::vector<std::string> linked_;
  std::map<std::string, State> sealed_;
};

// A program run to its end or killed at its bound.
struct BoundedRun {
  int exit_code = -1;       // -1: killed by a signal (or by the bound)
  bool timed_out = false;   // killed at the bound
  std::string output;       // standard output and error together
  int milliseconds = 0;
};

// Runs argv[0] with the rest as arguments (its own process group, standard
// input /dev/null or `input`), waits at most `timeout_ms`, then kills the
// group. `environment`: "NAME=value" settings added to this process's.
BoundedRun RunBounded(const std::vector<std::string>& argv, int timeout_ms, const std::string& input = "",
                      const std::vector<std::string>& environment = {});

// The planter program as a user, beside the test's runs.
class Planter {
 public:
  // The program is copied into `scratch` so that the user can start it.
  Planter(ScratchFolder& scratch, const TestUser& user, const Sentinels& sentinels, const std::string& pool = "");
  ~Planter();
  Planter(const Planter&) = delete;
  Planter& operator=(const Planter&) = delete;

  // Starts watching the folders (returns once it watches): `kind` symlink,
  // hard, fifo or mixed; the first `skip` names left alone, of the rest
  // `share` percent replaced (picked by a generator seeded with `seed`);
  // `existing`: what is there already is replaced first; `existing_only`:
  // that alone, no name that appears later (what the run leaves is then
  // its own doing). False (with Error()) when it did not start.
  bool Start(const std::vector<std::string>& folders, const std::string& kind, int skip, bool existing = false,
             int share = 100, unsigned seed = 1, bool existing_only = false);
  // Stops it; answers how many names it replaced.
  long Stop();
  const std::string& Error() const { return error_; }

 private:
  std::string program_;
  TestUser user_;
  std::string scratch_;
  std::vector<std::string> targets_;
  std::vector<std::string> folderTargets_;
  std::string pool_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string error_;
};

// Installation of the test users in the group: a member who plants, a
// second member who runs, and the installation's own user (whose rights
// root's programs take in the group's folders). The numbers are free test
// numbers (setpriv needs no account).
struct PlanterUsers {
  gid_t group;
  TestUser planter;
  TestUser member;
  TestUser site;
};
PlanterUsers DefaultPlanterUsers();

// The round count of the planter tests: QEL_PLANTER_ROUNDS when set (the
// long round), else `short_rounds`.
int PlanterRounds(int short_rounds);

}  // namespace qeltest
