// Every road a program takes through a folder the installation's group may
// write, run beside a hostile member of that group (the planter of
// tests/testsupport/planter.h) who replaces every name that appears there
// at once by a symbolic link, a hard link or a FIFO aimed at root's files
// outside. Each road runs as root and as a second member of the group, for
// several rounds (QEL_PLANTER_ROUNDS, else a short round; `make planter`
// runs a long one), the planter leaving the first few names of each round
// alone so that the later steps are reached too.
//
// A round passes when every file outside keeps its bytes, rights, owner
// and times, nothing of them is copied or read into the folder, the run
// ends within its bound, a run that fails says why, and nothing is
// recorded done that was not done.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/update_journal.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/planter.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using qeltest::BoundedRun;
using qeltest::ReadFileBytes;
using qeltest::WriteFileBytes;

const std::string kHelpers = QEL_TEST_HELPER_DIR;
const std::string kPrograms = std::string(QEL_BUILD_DIR) + "/program";
// A sound run of any road here ends within a few seconds.
constexpr int kBoundMs = 15000;

bool IsPlainFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// What lies at the path, for a failure message.
std::string WhatIs(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "a link to " + fs::read_symlink(path).string();
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) return "a file with " + std::to_string(st.st_nlink) + " names";
  if (S_ISREG(st.st_mode)) return "a file";
  return "something else";
}

// A folder of the installation's group that the group may write (setgid, as
// the installation makes its folders).
void MakeGroupFolder(const std::string& path, gid_t group) {
  fs::create_directories(path);
  ASSERT_EQ(::chown(path.c_str(), 0, group), 0);
  ASSERT_EQ(::chmod(path.c_str(), 02770), 0);
}

class Road;

// What a road gets from the harness: the folders, the users and the way to
// run a program as the road's runner.
struct Place {
  qeltest::ScratchFolder* scratch;
  qeltest::PlanterUsers users;
  bool asRoot;
  std::string data;     // the shared folder (the group may write it)
  std::string program;  // root's, 0755
  std::string home;     // the runner's home and platform root

  std::vector<std::string> As(const std::vector<std::string>& argv) const {
    if (asRoot) return argv;
    std::vector<std::string> line = {"HOME=" + home, "QEL_PLATFORM_ROOT=" + home};
    line.insert(line.end(), argv.begin(), argv.end());
    return qeltest::AsUser(users.member, scratch->path(), line);
  }
  std::vector<std::string> Environment() const {
    return {"HOME=" + home, "QEL_PLATFORM_ROOT=" + home, "QT_QPA_PLATFORM=offscreen"};
  }
};

// One road: what it needs in place before the round, the folders the
// planter watches, the run, and what it must have left.
class Road {
 public:
  virtual ~Road() = default;
  // Once for the test: programs copied where the runner reaches them.
  virtual void SetUpOnce(Place&) {}
  // Before each round, as root: the road's files.
  virtual void Prepare(const Place& place) = 0;
  // The folders the planter watches, and whether it replaces what is there
  // already.
  virtual std::vector<std::string> Watched(const Place& place) const { return {place.data}; }
  virtual bool PlantExisting() const { return false; }
  virtual BoundedRun Run(const Place& place) = 0;
  // What is wrong with the folder after a run (empty when nothing): a step
  // reported done that was not.
  virtual std::vector<std::string> Check(const Place& place, const BoundedRun& run) = 0;
};

// ---- The engine: create, open, write, delete ---------------------------------

class EngineRoad : public Road {
 public:
  void SetUpOnce(Place& place) override { helper_ = place.scratch->Add(kHelpers + "/planter_engine_road"); }
  void Prepare(const Place& place) override {
    ASSERT_EQ(qeltest::RunQuiet({helper_, "define", place.data + "/T.DAT"}), 0);
  }
  BoundedRun Run(const Place& place) override {
    return qeltest::RunBounded(place.As({helper_, "road", place.data}), kBoundMs, "", place.Environment());
  }
  std::vector<std::string> Check(const Place& place, const BoundedRun& run) override {
    if (run.output.find("\ndone\n") == std::string::npos) return {};
    // Every step succeeded: the records must be in the folder's own files.
    std::vector<std::string> wrong;
    for (const std::string& name : qeltest::FolderNames(place.data)) {
      const std::string path = place.data + "/" + name;
      if (name == "T.DAT" && (!IsPlainFile(path) || ReadFileBytes(path).find("RECORD-WRITTEN") == std::string::npos))
        wrong.push_back("the run says done, yet T.DAT is not the folder's file with its records: " + WhatIs(path));
    }
    if (!fs::exists(fs::symlink_status(place.data + "/T.DAT"))) wrong.push_back("the run says done, yet no T.DAT");
    return wrong;
  }

 private:
  std::string helper_;
};

// ---- IdxCheck over a folder whose files were replaced -------------------------

class IdxCheckRoad : public Road {
 public:
  void SetUpOnce(Place& place) override {
    engine_ = place.scratch->Add(kHelpers + "/planter_engine_road");
    check_ = place.scratch->Add(kPrograms + "/IdxCheck");
  }
  void Prepare(const Place& place) override {
    // A whole record file, made by root before the planter comes.
    ASSERT_EQ(qeltest::RunQuiet({engine_, "define", place.data + "/T.DAT"}), 0);
    ASSERT_EQ(qeltest::RunQuiet({engine_, "road", place.data}), 0);
  }
  bool PlantExisting() const override { return true; }
  BoundedRun Run(const Place& place) override {
    return qeltest::RunBounded(place.As({check_, place.data + "/T.DAT"}), kBoundMs, "", place.Environment());
  }
  std::vector<std::string> Check(const Place& place, const BoundedRun& run) override {
    if (run.exit_code != 0) return {};
    // "Whole" only about files it read as the folder's own.
    std::vector<std::string> wrong;
    for (const std::string& name : qeltest::FolderNames(place.data)) {
      if ((name == "T.DAT" || name == "T.IDX" || name == "T.idx") && !IsPlainFile(place.data + "/" + name))
        wrong.push_back("IdxCheck calls " + name + " whole, yet it is " + WhatIs(place.data + "/" + name));
    }
    return wrong;
  }

 private:
  std::string engine_, check_;
};

// ---- The recovery of a committed update (the menu's and Tolvane's start) -----

// The program folder (root's) with a "TMPUpdate" of the group, holding the
// journal of an update that was committed: its staged file ".lib1.so.K7Q2ZX"
// beside "lib1.so" in the program folder, the package in TMPUpdate.
class RecoveryRoad : public Road {
 public:
  explicit RecoveryRoad(bool tolvane) : tolvane_(tolvane) {}
  void SetUpOnce(Place& place) override {
    copy_ = place.scratch->file("program-copy");
    const std::string source = kPrograms + (tolvane_ ? "/Tolvane" : "/menu");
    ASSERT_EQ(qeltest::RunQuiet({"/usr/bin/objcopy", "--strip-debug", source, copy_}), 0);
  }
  void Prepare(const Place& place) override {
    const std::string& prog = place.program;
    fs::create_directories(prog);
    ::chmod(prog.c_str(), 0755);
    if (tolvane_) {
      fs::copy_file(copy_, prog + "/Tolvane", fs::copy_options::overwrite_existing);
      // The menu Tolvane restarts: a stand-in that ends at once.
      WriteFileBytes(prog + "/menu", "#!/bin/sh\nexit 0\n");
      ::chmod((prog + "/menu").c_str(), 0755);
    } else {
      fs::copy_file(copy_, prog + "/menu", fs::copy_options::overwrite_existing);
    }
    ::chmod((prog + "/" + (tolvane_ ? "Tolvane" : "menu")).c_str(), 0755);
    WriteFileBytes(prog + "/lib1.so", "old 1");
    WriteFileBytes(prog + "/.lib1.so.K7Q2ZX", "new 1");
    const std::string tmp = prog + "/TMPUpdate";
    MakeGroupFolder(tmp, place.users.group);
    WriteFileBytes(tmp + "/MENUUPD.ZIP", "not a package");
    WriteFileBytes(Journal(place), "QEL-Update-Journal 1\npackage\t" + tmp + "/MENUUPD.ZIP\ndest\t" + prog +
                                       "\nsuffix\tK7Q2ZX\nitem\t" + prog + "/lib1.so\ncommit\n");
    for (const std::string& f : {tmp + "/MENUUPD.ZIP", Journal(place)}) {
      ::chown(f.c_str(), 0, place.users.group);
      ::chmod(f.c_str(), 0660);
    }
  }
  std::string Journal(const Place& place) const {
    return place.program + "/TMPUpdate/" + platform::UpdateJournal::FileNameFor(place.program);
  }
  std::vector<std::string> Watched(const Place& place) const override { return {place.program + "/TMPUpdate"}; }
  bool PlantExisting() const override { return true; }
  BoundedRun Run(const Place& place) override {
    const std::string& prog = place.program;
    if (tolvane_)
      return qeltest::RunBounded(
          place.As({prog + "/Tolvane", "runas", "zipFile=" + prog + "/TMPUpdate/MENUUPD.ZIP", "destDir=" + prog}),
          kBoundMs, "", place.Environment());
    return qeltest::RunBounded(
        place.As({"/usr/bin/env", "--chdir=" + prog, prog + "/menu", "doUpdate=0", "vorschlagCheck=1",
                  "fileSystem=local"}),
        kBoundMs, "", place.Environment());
  }
  std::vector<std::string> Check(const Place& place, const BoundedRun&) override {
    const std::string lib = place.program + "/lib1.so";
    const std::string bytes = IsPlainFile(lib) ? ReadFileBytes(lib) : "<no plain file>";
    if (bytes != "old 1" && bytes != "new 1") return {"lib1.so is neither the old nor the new file: " + bytes};
    return {};
  }

 private:
  bool tolvane_;
  std::string copy_;
};

// ---- The harness ---------------------------------------------------------------

struct RoadCase {
  const char* name;
  std::function<std::unique_ptr<Road>()> make;
  int shortRounds;
};

const RoadCase kRoads[] = {
    {"EngineCreateOpenWriteDelete", [] { return std::make_unique<EngineRoad>(); }, 6},
    {"IdxCheck", [] { return std::make_unique<IdxCheckRoad>(); }, 4},
    {"MenuRecovery", [] { return std::make_unique<RecoveryRoad>(false); }, 3},
    {"TolvaneRecovery", [] { return std::make_unique<RecoveryRoad>(true); }, 3},
};

// The kinds the rounds plant in turn.
const char* const kKinds[] = {"mixed", "symlink", "hard", "fifo"};

class PlanterRoads : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(PlanterRoads, NothingOutsideTheFolderIsReachedAndEveryRunEnds) {
  if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and setpriv to run the planter as a member";
  const RoadCase& road_case = kRoads[std::get<0>(GetParam())];
  qeltest::ScopedPlatformRoot platformRoot;
  qeltest::ScratchFolder scratch;
  ASSERT_EQ(scratch.Unreachable(), "");
  Place place{&scratch, qeltest::DefaultPlanterUsers(), std::get<1>(GetParam()), scratch.file("data"),
              scratch.file("program"), scratch.file("home")};
  fs::create_directories(place.home);
  if (!place.asRoot) {
    ASSERT_EQ(::chown(place.home.c_str(), place.users.member.uid, place.users.member.gid), 0);
  }
  ::chmod(place.home.c_str(), 0700);

  qeltest::Sentinels sentinels(scratch.file("outside"));
  sentinels.AddFile("secret", "root's own secret");
  sentinels.AddFile("secret.DAT", "root's own file under a record file's name");
  // A record file of root's (with its index and definition file).
  {
    const std::string records = sentinels.folder() + "/records";
    fs::create_directories(records);
    ASSERT_EQ(qeltest::RunQuiet({kHelpers + "/planter_engine_road", "make", records + "/ROOT.DAT", sentinels.Mark()}), 0);
    for (const std::string& name : qeltest::FolderNames(records)) {
      ::chmod((records + "/" + name).c_str(), 0600);
      sentinels.AddExisting(records + "/" + name);
    }
  }
  const std::string pool = scratch.file("pool");

  std::unique_ptr<Road> road = road_case.make();
  road->SetUpOnce(place);
  if (HasFatalFailure()) return;
  qeltest::Planter planter(scratch, place.users.planter, sentinels, pool);
  const mode_t oldMask = ::umask(0002);

  const int rounds = qeltest::PlanterRounds(road_case.shortRounds);
  int planted = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string kind = kKinds[round % 4];
    const int skip = round / 4 % 3;
    SCOPED_TRACE("round " + std::to_string(round) + ": " + kind + ", the first " + std::to_string(skip) +
                 " names left alone");
    fs::remove_all(place.data);
    fs::remove_all(place.program);
    MakeGroupFolder(place.data, place.users.group);
    road->Prepare(place);
    if (HasFatalFailure()) break;
    sentinels.MakePool(pool, place.users.planter, 40);
    sentinels.Seal();
    ASSERT_TRUE(planter.Start(road->Watched(place), kind, skip, road->PlantExisting())) << planter.Error();
    const BoundedRun run = road->Run(place);
    planted += static_cast<int>(planter.Stop());

    EXPECT_FALSE(run.timed_out) << "the run did not end within " << kBoundMs << " ms:\n" << run.output;
    EXPECT_EQ(sentinels.Changes(), std::vector<std::string>{}) << run.output;
    for (const std::string& folder : road->Watched(place))
      EXPECT_EQ(sentinels.LeaksInto(folder), std::vector<std::string>{}) << "copied or read in from outside";
    if (!run.timed_out && run.exit_code != 0) {
      EXPECT_NE(run.output.find_first_not_of(" \n"), std::string::npos) << "a failed run says why";
    }
    EXPECT_EQ(road->Check(place, run), std::vector<std::string>{}) << run.output;
  }
  ::umask(oldMask);
  EXPECT_GT(planted, 0) << "the planter replaced no name: the road was not tried";
}

INSTANTIATE_TEST_SUITE_P(Roads, PlanterRoads,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kRoads))),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                           return std::string(kRoads[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) ? "_AsRoot" : "_AsMember");
                         });

}  // namespace
