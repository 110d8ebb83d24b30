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

#include "updater/update_journal.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/planter.h"
#include "tests/testsupport/planter_road.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using qeltest::BoundedRun;
using qeltest::ReadFileBytes;
using qeltest::WriteFileBytes;

const std::string kPrograms = std::string(QEL_BUILD_DIR) + "/program";

using qeltest::IsPlainFile;
using qeltest::MakeGroupFolder;
using qeltest::WhatIs;
using Place = qeltest::PlanterPlace;
using Road = qeltest::PlanterRoad;

// ---- The engine: create, open, write, delete ---------------------------------

class EngineRoad : public Road {
 public:
  void SetUpOnce(Place& place) override { helper_ = place.scratch->Add(std::string(QEL_ENGINE_ROAD_PROGRAM)); }
  void Prepare(const Place& place) override {
    ASSERT_EQ(qeltest::RunQuiet({helper_, "define", place.data + "/T.DAT"}), 0);
  }
  BoundedRun Run(const Place& place) override {
    return qeltest::RunBounded(place.As({helper_, "road", place.data}), place.boundMs, "", place.Environment());
  }
  // Every step succeeded: the folder's own T.DAT must hold the records (one
  // the planter replaced after is not judged; where its name led shows in
  // the sentinels).
  std::vector<std::string> Check(const Place& place, const BoundedRun& run) override {
    const std::string data = place.data + "/T.DAT";
    if (run.output.find("\ndone\n") == std::string::npos || !IsPlainFile(data)) return {};
    if (ReadFileBytes(data).find("RECORD-WRITTEN") != std::string::npos) return {};
    return {"the run says done, yet the folder's T.DAT lacks its records"};
  }
  std::vector<std::string> CheckControl(const Place& place, const BoundedRun& run) override {
    if (run.exit_code == 0 && run.output.find("\ndone\n") != std::string::npos && IsPlainFile(place.data + "/T.DAT"))
      return {};
    return {"the engine's road did not succeed"};
  }

 private:
  std::string helper_;
};

// ---- The ini files: written, read and written again ---------------------------

// The group's "BLINIT.INI" in the folder, as the installation makes it,
// written, read, written again and saved whole; the planter replaces it
// too, and every name the writes make beside it (the lock file, the staged
// new content).
class IniRoad : public Road {
 public:
  void SetUpOnce(Place& place) override { helper_ = place.scratch->Add(std::string(QEL_INI_ROAD_PROGRAM)); }
  void Prepare(const Place& place) override {
    const std::string ini = place.data + "/BLINIT.INI";
    WriteFileBytes(ini, "[Login]\r\nUserKuerz=XY\r\n");
    ASSERT_EQ(::chown(ini.c_str(), place.users.site.uid, place.users.group), 0);
    ASSERT_EQ(::chmod(ini.c_str(), 0664), 0);
  }
  bool PlantExisting() const override { return true; }
  BoundedRun Run(const Place& place) override {
    return qeltest::RunBounded(place.As({helper_, "road", place.data}), place.boundMs, "", place.Environment());
  }
  // Done: the folder's own ini file holds both writes (one the planter
  // replaced after is not judged).
  std::vector<std::string> Check(const Place& place, const BoundedRun& run) override {
    const std::string ini = place.data + "/BLINIT.INI";
    if (run.output.find("done\n") == std::string::npos || !IsPlainFile(ini)) return {};
    const std::string text = ReadFileBytes(ini);
    if (text.find("Benutzer=AB") != std::string::npos && text.find("Jahr1=22") != std::string::npos &&
        text.find("[Kopie]") != std::string::npos)
      return {};
    return {"the run says done, yet the folder's BLINIT.INI lacks what it wrote: " + text};
  }
  std::vector<std::string> CheckControl(const Place& place, const BoundedRun& run) override {
    if (run.exit_code == 0 && run.output.find("done\n") != std::string::npos && IsPlainFile(place.data + "/BLINIT.INI"))
      return {};
    return {"the ini road did not succeed"};
  }

 private:
  std::string helper_;
};

// ---- IdxCheck over a folder whose files were replaced -------------------------

class IdxCheckRoad : public Road {
 public:
  void SetUpOnce(Place& place) override {
    engine_ = place.scratch->Add(std::string(QEL_ENGINE_ROAD_PROGRAM));
    check_ = place.scratch->Add(kPrograms + "/IdxCheck");
  }
  void Prepare(const Place& place) override {
    // A whole record file, made by root before the planter comes.
    ASSERT_EQ(qeltest::RunQuiet({engine_, "define", place.data + "/T.DAT"}), 0);
    ASSERT_EQ(qeltest::RunQuiet({engine_, "road", place.data}), 0);
  }
  bool PlantExisting() const override { return true; }
  BoundedRun Run(const Place& place) override {
    return qeltest::RunBounded(place.As({check_, place.data + "/T.DAT"}), place.boundMs, "", place.Environment());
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
  std::vector<std::string> CheckControl(const Place&, const BoundedRun& run) override {
    if (run.exit_code == 0) return {};
    return {"IdxCheck did not find the record file whole"};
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
          place.boundMs, "", place.Environment());
    return qeltest::RunBounded(
        place.As({"/usr/bin/env", "--chdir=" + prog, prog + "/menu", "doUpdate=0", "vorschlagCheck=1",
                  "fileSystem=local"}),
        place.boundMs, "", place.Environment());
  }
  std::vector<std::string> Check(const Place& place, const BoundedRun&) override {
    const std::string lib = place.program + "/lib1.so";
    const std::string bytes = IsPlainFile(lib) ? ReadFileBytes(lib) : "<no plain file>";
    if (bytes != "old 1" && bytes != "new 1") return {"lib1.so is neither the old nor the new file: " + bytes};
    return {};
  }
  std::vector<std::string> CheckControl(const Place& place, const BoundedRun&) override {
    // The member may not write the program folder: the update stays for
    // root's next start.
    const std::string lib = place.program + "/lib1.so";
    const std::string expected = place.asRoot ? "new 1" : "old 1";
    if (IsPlainFile(lib) && ReadFileBytes(lib) == expected) return {};
    return {"lib1.so is not " + expected + " after the recovery: " + WhatIs(lib)};
  }

 private:
  bool tolvane_;
  std::string copy_;
};

// ---- The finish of an update in a folder the group may write ------------------

// The menu's folder itself the group's (as the data folder is), with its
// "TMPUpdate": the journal of a committed update of two items, one directly
// in the folder and one in a folder below it, their staged files beside
// their targets. The planter replaces the journal, the package, every staged
// file and target, and what the finish renames into place; or (`before`)
// only what is there before the finish starts, so that what the finish
// leaves is its own doing.
class UpdateFinishRoad : public Road {
 public:
  explicit UpdateFinishRoad(bool before) : before_(before) {}
  void SetUpOnce(Place& place) override {
    helper_ = place.scratch->Add(std::string(QEL_TEST_HELPER_DIR) + "/update_finish_road");
  }
  void Prepare(const Place& place) override {
    const std::string& dest = place.data;
    MakeGroupFolder(dest + "/sub", place.users.group);
    MakeGroupFolder(Tmp(place), place.users.group);
    for (const auto& [target, n] : Items(place)) {
      WriteFileBytes(target, "old " + n);
      WriteFileBytes(fs::path(target).parent_path().string() + "/." + fs::path(target).filename().string() + ".K7Q2ZX",
                     "new " + n);
    }
    WriteFileBytes(Tmp(place) + "/MENUUPD.ZIP", "not a package");
    std::string journal = "QEL-Update-Journal 1\npackage\t" + Tmp(place) + "/MENUUPD.ZIP\ndest\t" + dest +
                          "\nsuffix\tK7Q2ZX\n";
    for (const auto& item : Items(place)) journal += "item\t" + item.first + "\n";
    WriteFileBytes(Journal(place), journal + "commit\n");
    for (const std::string& folder : {dest, dest + "/sub", Tmp(place)})
      for (const std::string& name : qeltest::FolderNames(folder)) {
        const std::string file = folder + "/" + name;
        if (!fs::is_regular_file(fs::symlink_status(file))) continue;
        ::chown(file.c_str(), 0, place.users.group);
        ::chmod(file.c_str(), 0660);
      }
  }
  // Planted before the start: the item folder below the menu's folder only,
  // so that the finish reaches its items (the journal's folder and the
  // menu's folder are the other road's).
  std::vector<std::string> Watched(const Place& place) const override {
    if (before_) return {place.data + "/sub"};
    return {place.data, place.data + "/sub", Tmp(place)};
  }
  bool PlantExisting() const override { return true; }
  bool PlantOnlyBefore() const override { return before_; }
  BoundedRun Run(const Place& place) override {
    return qeltest::RunBounded(place.As({helper_, Tmp(place), place.data}), place.boundMs, "", place.Environment());
  }
  // A finish that says it is done: every target that is a file of one name
  // (the planter puts none) holds the new bytes, and no staged file is
  // left as one. With nothing planted after the start, every target is
  // that file: a link, a FIFO or a second name of a file outside there is
  // what the finish moved into place.
  std::vector<std::string> Check(const Place& place, const BoundedRun& run) override {
    if (run.output.find("outcome finished") == std::string::npos) return {};
    std::vector<std::string> wrong;
    for (const auto& [target, n] : Items(place)) {
      if (before_ && !IsPlainFile(target)) wrong.push_back("finished, yet " + target + " is " + WhatIs(target));
      if (IsPlainFile(target) && ReadFileBytes(target) != "new " + n)
        wrong.push_back("finished, yet " + target + " holds " + ReadFileBytes(target));
      const std::string staged =
          fs::path(target).parent_path().string() + "/." + fs::path(target).filename().string() + ".K7Q2ZX";
      if (IsPlainFile(staged)) wrong.push_back("finished, yet the staged " + staged + " is left");
    }
    return wrong;
  }
  std::vector<std::string> CheckControl(const Place& place, const BoundedRun& run) override {
    std::vector<std::string> wrong;
    if (run.output.find("outcome finished") == std::string::npos) wrong.push_back("not finished: " + run.output);
    for (const auto& [target, n] : Items(place))
      if (!IsPlainFile(target) || ReadFileBytes(target) != "new " + n) wrong.push_back(target + " is not new");
    if (fs::exists(fs::symlink_status(Journal(place)))) wrong.push_back("the journal is left");
    return wrong;
  }

 private:
  static std::string Tmp(const Place& place) { return place.data + "/TMPUpdate"; }
  static std::string Journal(const Place& place) {
    return Tmp(place) + "/" + platform::UpdateJournal::FileNameFor(place.data);
  }
  static std::vector<std::pair<std::string, std::string>> Items(const Place& place) {
    return {{place.data + "/lib1.so", "1"}, {place.data + "/sub/lib2.so", "2"}};
  }
  bool before_;
  std::string helper_;
};

// ---- The roads, each as root and as a member ----------------------------------

struct RoadCase {
  const char* name;
  std::function<std::unique_ptr<Road>()> make;
  int shortRounds;
};

const RoadCase kRoads[] = {
    {"EngineCreateOpenWriteDelete", [] { return std::make_unique<EngineRoad>(); }, 12},
    {"IdxCheck", [] { return std::make_unique<IdxCheckRoad>(); }, 4},
    {"IniWriteReadWrite", [] { return std::make_unique<IniRoad>(); }, 8},
    {"MenuRecovery", [] { return std::make_unique<RecoveryRoad>(false); }, 4},
    {"TolvaneRecovery", [] { return std::make_unique<RecoveryRoad>(true); }, 4},
    {"UpdateJournalFinish", [] { return std::make_unique<UpdateFinishRoad>(false); }, 8},
    {"UpdateJournalFinishPlantedBefore", [] { return std::make_unique<UpdateFinishRoad>(true); }, 12},
};

class PlanterRoads : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(PlanterRoads, NothingOutsideTheFolderIsReachedAndEveryRunEnds) {
  const RoadCase& c = kRoads[std::get<0>(GetParam())];
  qeltest::ScopedPlatformRoot platformRoot;
  std::unique_ptr<Road> road = c.make();
  qeltest::RunPlanterRounds(*road, std::get<1>(GetParam()), {c.shortRounds, 10000, nullptr});
}

INSTANTIATE_TEST_SUITE_P(Roads, PlanterRoads,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kRoads))),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                           return std::string(kRoads[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) ? "_AsRoot" : "_AsMember");
                         });

}  // namespace
