// A road a program takes through a folder the installation's group may
// write, run round after round beside the planter (planter.h), as root or
// as a second member of the group:
//
//   class MyRoad : public qeltest::PlanterRoad { ... };
//   TEST_P(..., ...) { MyRoad road; qeltest::RunPlanterRounds(road, asRoot, {3}); }
//
// First a control round without the planter, in which the road must do its
// whole work (so that the rounds after it try a road that works); then the
// rounds, each planting another kind (mixed, symbolic links, hard links,
// FIFOs in turn) and leaving the first 0, 1 or 2 names of the round alone
// (in turn too); every other four rounds replace only half the names
// after those (picked at random, the seed in the round's trace), so that
// later steps are reached as well. A round passes when every sentinel
// keeps its bytes, rights, owner and times, no file of the watched folders
// holds what was outside, the run ends within its bound, a run that fails
// says why, and the road's own check finds nothing recorded done that was
// not done. QEL_PLANTER_ROUNDS sets the round count (the long round).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/testsupport/other_user.h"
#include "tests/testsupport/planter.h"
#include "tests/testsupport/temp_dir.h"

namespace qeltest {

// A road the planter still breaks, named with the fault that is still open:
// skipped (with the fault as the reason) unless QEL_PLANTER_OPEN=1, which
// `make planter` sets, so that the long round shows it failing until it is
// mended. Remove the call with the mend.
#define QEL_PLANTER_ROAD_STILL_OPEN(fault)                                              \
  do {                                                                                 \
    const char* open_roads = std::getenv("QEL_PLANTER_OPEN");                          \
    if (open_roads == nullptr || std::string(open_roads) != "1") GTEST_SKIP() << fault; \
  } while (0)

// Where a road runs: the scratch folder the users reach, the users, the
// runner, and the folders.
struct PlanterPlace {
  ScratchFolder* scratch = nullptr;
  PlanterUsers users{};
  bool asRoot = true;
  std::string data;     // the shared folder (the group may write it)
  std::string program;  // root's (the road makes it as it needs)
  std::string home;     // the runner's home and platform root
  std::string objects;  // the machine's objects folder (the group's)
  Sentinels* sentinels = nullptr;
  int boundMs = 10000;  // the run's bound

  // The program line run as the road's runner (root: as it is).
  std::vector<std::string> As(const std::vector<std::string>& argv) const {
    if (asRoot) return argv;
    std::vector<std::string> line = {"HOME=" + home, "QEL_PLATFORM_ROOT=" + home};
    line.insert(line.end(), argv.begin(), argv.end());
    return AsUser(users.member, scratch->path(), line);
  }
  std::vector<std::string> Environment() const {
    return {"HOME=" + home, "QEL_PLATFORM_ROOT=" + home, "QEL_OBJECT_FOLDER=" + objects, "QT_QPA_PLATFORM=offscreen"};
  }
};

class PlanterRoad {
 public:
  virtual ~PlanterRoad() = default;
  // Once for the test: programs copied where the runner reaches them.
  virtual void SetUpOnce(PlanterPlace&) {}
  // Before each round, as root: the road's files.
  virtual void Prepare(const PlanterPlace& place) = 0;
  // The folders the planter watches, and whether it replaces what is there
  // already.
  virtual std::vector<std::string> Watched(const PlanterPlace& place) const { return {place.data}; }
  virtual bool PlantExisting() const { return false; }
  // Whether the planter replaces only what is there before the run, and
  // no name that appears during it: the road's check may then take what
  // the run leaves for its own doing.
  virtual bool PlantOnlyBefore() const { return false; }
  virtual BoundedRun Run(const PlanterPlace& place) = 0;
  // What is wrong after a round (empty when nothing): a step reported done
  // that was not.
  virtual std::vector<std::string> Check(const PlanterPlace& place, const BoundedRun& run) = 0;
  // What the control round (nobody planting) failed to do; empty when it
  // did the road's whole work.
  virtual std::vector<std::string> CheckControl(const PlanterPlace& place, const BoundedRun& run) = 0;
};

// Whether the path is a regular file of one name (links not followed).
inline bool IsPlainFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// What lies at the path, for a failure message.
inline std::string WhatIs(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "a link to " + std::filesystem::read_symlink(path).string();
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) return "a file with " + std::to_string(st.st_nlink) + " names";
  if (S_ISREG(st.st_mode)) return "a file";
  if (S_ISDIR(st.st_mode)) return "a folder";
  return "something else";
}

// A folder of the installation's group that the group may write (setgid,
// as the installation makes its folders).
inline void MakeGroupFolder(const std::string& path, gid_t group) {
  std::filesystem::create_directories(path);
  ASSERT_EQ(::chown(path.c_str(), 0, group), 0);
  ASSERT_EQ(::chmod(path.c_str(), 02770), 0);
}

// The installation's own unprivileged user named in the machine folder's
// "site.conf" (root's, 0644), as install-site writes it: the user whose
// rights root's programs take for their steps in the group's folders.
inline void WriteSiteSetting(const std::string& machineFolder, uid_t uid) {
  std::filesystem::create_directories(machineFolder);
  const std::string file = machineFolder + "/site.conf";
  WriteFileBytes(file, "user=" + std::to_string(uid) + "\n");
  ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
}

struct PlanterOptions {
  int shortRounds = 3;
  int boundMs = 10000;  // a sound run of any road ends within a few seconds
  // More sentinels, made once.
  std::function<void(Sentinels&)> addSentinels;
};

inline void RunPlanterRounds(PlanterRoad& road, bool asRoot, const PlanterOptions& options) {
  namespace fs = std::filesystem;
  if (!CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and setpriv to run the planter as a member";
  ScratchFolder scratch;
  ASSERT_EQ(scratch.Unreachable(), "");
  Sentinels sentinels(scratch.file("outside"));
  sentinels.AddFile("secret", "root's own secret");
  sentinels.AddFile("secret.DAT", "root's own file under a record file's name");
  ASSERT_TRUE(sentinels.AddRecordFile()) << "the record file among the sentinels";
  if (options.addSentinels) options.addSentinels(sentinels);
  PlanterPlace place;
  place.scratch = &scratch;
  place.users = DefaultPlanterUsers();
  place.asRoot = asRoot;
  place.data = scratch.file("data");
  place.program = scratch.file("program");
  place.home = scratch.file("home");
  place.sentinels = &sentinels;
  fs::create_directories(place.home);
  if (!asRoot) {
    ASSERT_EQ(::chown(place.home.c_str(), place.users.member.uid, place.users.member.gid), 0);
  } else {
    // Root's platform root (and the test's own, where root prepares) name
    // the installation's user.
    WriteSiteSetting(place.home, place.users.site.uid);
  }
  if (const char* testRoot = std::getenv("QEL_PLATFORM_ROOT")) WriteSiteSetting(testRoot, place.users.site.uid);
  ::chmod(place.home.c_str(), 0700);
  place.objects = scratch.file("objects");
  MakeGroupFolder(place.objects, place.users.group);
  place.boundMs = options.boundMs;
  const std::string pool = scratch.file("pool");
  road.SetUpOnce(place);
  if (::testing::Test::HasFatalFailure()) return;
  Planter planter(scratch, place.users.planter, sentinels, pool);
  const mode_t oldMask = ::umask(0002);  // a group installation's umask
  auto fresh = [&] {
    fs::remove_all(place.data);
    fs::remove_all(place.program);
    MakeGroupFolder(place.data, place.users.group);
    road.Prepare(place);
  };

  const int kinds = 4;
  static const char* const kKinds[kinds] = {"mixed", "symlink", "hard", "fifo"};
  const int rounds = PlanterRounds(options.shortRounds);
  const unsigned seed0 = std::random_device()() % 100000;
  long planted = 0;
  for (int round = -1; round < rounds; ++round) {
    const bool control = round < 0;
    const std::string kind = control ? "" : kKinds[round % kinds];
    const int skip = control ? 0 : round % 3;
    const int share = round / kinds % 2 == 0 ? 100 : 50;
    const unsigned seed = seed0 + static_cast<unsigned>(round);
    SCOPED_TRACE(control ? std::string("the control round, nobody planting")
                         : "round " + std::to_string(round) + ": " + kind + ", the first " + std::to_string(skip) +
                               " names left alone, " + std::to_string(share) + "% of the rest replaced (seed " +
                               std::to_string(seed) + ")");
    fresh();
    if (::testing::Test::HasFatalFailure()) break;
    sentinels.MakePool(pool, place.users.planter, 40);
    sentinels.Seal();
    if (!control) {
      ASSERT_TRUE(planter.Start(road.Watched(place), kind, skip, road.PlantExisting() || road.PlantOnlyBefore(), share,
                                seed, road.PlantOnlyBefore()))
          << planter.Error();
    }
    const BoundedRun run = road.Run(place);
    if (!control) planted += planter.Stop();

    EXPECT_FALSE(run.timed_out) << "the run did not end within " << options.boundMs << " ms:\n" << run.output;
    EXPECT_EQ(sentinels.Changes(), std::vector<std::string>{}) << run.output;
    for (const std::string& folder : road.Watched(place))
      EXPECT_EQ(sentinels.LeaksInto(folder), std::vector<std::string>{}) << "copied or read in from outside";
    if (!run.timed_out && run.exit_code != 0) {
      EXPECT_NE(run.output.find_first_not_of(" \r\n"), std::string::npos) << "a failed run says why";
    }
    EXPECT_EQ(road.Check(place, run), std::vector<std::string>{}) << run.output;
    if (control) {
      ASSERT_EQ(road.CheckControl(place, run), std::vector<std::string>{}) << "the road works\n" << run.output;
    }
  }
  ::umask(oldMask);
  EXPECT_GT(planted, 0) << "the planter replaced no name: the road was not tried";
}

}  // namespace qeltest
