// The setup's copies beside a member of the installation's group who
// replaces every name in the data folder, and what is there already, with
// links, hard links or FIFOs aimed at root's files outside
// (tests/testsupport/planter_road.h): the database headers' copy
// (QELSetupCopyDBHeaders: "TMPDBHDR" into "NEWDBHDR", "TMPTAJA@" into the
// tariff year's offer folder) and the copy actions (a file of the setup
// medium into a shared folder, the files of a shared folder into another),
// run by root and by a second member through tarnwick-call, many rounds. A
// copy answered as done must have put the source's bytes into a file of the
// folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/testsupport/other_user.h"
#include "tests/testsupport/planter.h"
#include "tests/testsupport/planter_road.h"
#include "tests/testsupport/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using qeltest::BoundedRun;
using qeltest::IsPlainFile;
using qeltest::ReadFileBytes;
using qeltest::WhatIs;
using qeltest::WriteFileBytes;
using Place = qeltest::PlanterPlace;

const std::string kProgramFolder = std::string(QEL_BUILD_DIR) + "/program";

enum class Copies { kHeaders, kActions };

class SetupCopyRoad : public qeltest::PlanterRoad {
 public:
  explicit SetupCopyRoad(Copies copies) : copies_(copies) {}

  void SetUpOnce(Place& place) override {
    call_ = place.scratch->Add(std::string(QEL_BUILD_DIR) + "/installer/tarnwick-call");
    library_ = place.scratch->Add(kProgramFolder + "/libTarnwick.so");
    place.scratch->Add(kProgramFolder + "/libVORNIX32.so");
    setup_ = place.scratch->Add(QEL_PLATFORM_SETUP_PROGRAM);
  }
  std::string Data(const Place& place) const { return place.program + "/DORNAKE/BLDAT"; }

  void Prepare(const Place& place) override {
    const std::string c = place.program;
    fs::create_directories(c + "/SRC");
    ::chmod(c.c_str(), 0755);
    ::chmod((c + "/DORNAKE").c_str(), 0755);
    qeltest::MakeGroupFolder(Data(place), place.users.group);
    Write(Data(place) + "/BLINIT.INI", "[LOGIN]\r\nOffPfad=C:\\DORNAKE\\BLDAT\\OFF\r\n[TarifJahr]\r\n1=22\r\n", 0664, place);
    if (copies_ == Copies::kHeaders) {
      Write(Data(place) + "/TMPDBHDR/A.DBH", "the setup's A.DBH", 0664, place);
      Write(Data(place) + "/TMPDBHDR/B.DBH", "the setup's B.DBH", 0664, place);
      Write(Data(place) + "/TMPTAJA@/OVERWRIT/REPL.DBH", "the setup's REPL.DBH", 0664, place);
    } else {
      WriteFileBytes(c + "/SRC/TOOL.TXT", "the setup's TOOL.TXT");
      qeltest::MakeGroupFolder(Data(place) + "/SHARED", place.users.group);
      Write(Data(place) + "/DELIVER/B.TXT", "the setup's B.TXT", 0664, place);
      Write(Data(place) + "/DELIVER/C.TXT", "the setup's C.TXT", 0664, place);
    }
  }
  // A file of the group's (and its folder, when new).
  static void Write(const std::string& path, const std::string& bytes, mode_t mode, const Place& place) {
    const std::string folder = fs::path(path).parent_path().string();
    if (!fs::exists(folder)) qeltest::MakeGroupFolder(folder, place.users.group);
    WriteFileBytes(path, bytes);
    ::chown(path.c_str(), 0, place.users.group);
    ::chmod(path.c_str(), mode);
  }

  std::vector<std::string> Watched(const Place& place) const override { return {Data(place)}; }
  bool PlantExisting() const override { return true; }

  BoundedRun Run(const Place& place) override {
    // The library's boxes (no screen answers them) into a file of the
    // runner's, added to the output.
    const std::string boxes = place.home + "/boxes.txt";
    fs::remove(boxes);
    std::string calls = "boxes " + boxes + "\nQELSetupInitializeExt u8:5 s8:22\n";
    if (copies_ == Copies::kHeaders) {
      calls += "QELSetupCopyDBHeaders h:0\n";
    } else {
      calls += "QELSetupAddCopyFileAction s16:C:\\SRC\\TOOL.TXT u8:0 u8:0 u8:0 s16:C:\\DORNAKE\\BLDAT\\SHARED\n"
               "QELSetupAddCopyFileInDirAction s16:C:\\DORNAKE\\BLDAT\\DELIVER u8:0 u8:0 u8:0 "
               "s16:C:\\DORNAKE\\BLDAT\\INSTALLED u8:1\n"
               "QELSetupExecActionsWithProgressDlg\n";
    }
    const std::string line = qeltest::ShellCommand({setup_, place.program, "C:\\DORNAKE\\BLDAT"}) + " && " +
                             qeltest::ShellCommand({call_, library_});
    BoundedRun run = qeltest::RunBounded(place.As({"/bin/sh", "-c", line}), place.boundMs, calls, place.Environment());
    if (fs::exists(boxes)) run.output += "boxes:\n" + ReadFileBytes(boxes);
    return run;
  }

  // The targets and the bytes a done copy puts there.
  std::vector<std::pair<std::string, std::string>> Targets(const Place& place) const {
    const std::string d = Data(place);
    if (copies_ == Copies::kHeaders)
      return {{d + "/NEWDBHDR/A.DBH", "the setup's A.DBH"},
              {d + "/NEWDBHDR/B.DBH", "the setup's B.DBH"},
              {d + "/OFF/22/REPL.DBH", "the setup's REPL.DBH"}};
    return {{d + "/SHARED/TOOL.TXT", "the setup's TOOL.TXT"},
            {d + "/INSTALLED/B.TXT", "the setup's B.TXT"},
            {d + "/INSTALLED/C.TXT", "the setup's C.TXT"}};
  }
  static bool IsRealFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  // Whether the queue's run answered "nothing failed" (arEndOfList).
  static bool AnsweredDone(const BoundedRun& run) {
    return run.exit_code == 0 && run.output.find("\nOK 3\n") != std::string::npos &&
           run.output.find("EXC") == std::string::npos;
  }

  // A copy answered done must have put the source's bytes into the target,
  // where the target is still the folder's own file: one the planter
  // replaced after the copy made it (or whose folder it moved aside) is not
  // judged here; where its name led shows in the sentinels.
  std::vector<std::string> Check(const Place& place, const BoundedRun& run) override {
    std::vector<std::string> wrong;
    if (AnsweredDone(run)) {
      for (const auto& [target, bytes] : Targets(place))
        if (IsRealFolder(fs::path(target).parent_path().string()) && IsPlainFile(target) &&
            ReadFileBytes(target) != bytes)
          wrong.push_back("the copies answered done, yet " + target + " holds other bytes");
    } else if (run.exit_code == 0 && run.output.find("boxes:\n") == std::string::npos &&
               run.output.find("EXC") == std::string::npos && run.output.find("ERR") == std::string::npos) {
      wrong.push_back("a failed copy without a message");
    }
    return wrong;
  }
  std::vector<std::string> CheckControl(const Place& place, const BoundedRun& run) override {
    if (!AnsweredDone(run)) return {"the copies did not answer done"};
    for (const auto& [target, bytes] : Targets(place))
      if (!IsPlainFile(target) || ReadFileBytes(target) != bytes) return {target + " is " + WhatIs(target)};
    return {};
  }

 private:
  Copies copies_;
  std::string call_, library_, setup_;
};

class SetupCopyPlanter : public ::testing::TestWithParam<std::tuple<Copies, bool>> {};

TEST_P(SetupCopyPlanter, CopiesBesideAPlanterReachNothingOutside) {
  qeltest::ScopedPlatformRoot root;
  SetupCopyRoad road(std::get<0>(GetParam()));
  qeltest::RunPlanterRounds(road, std::get<1>(GetParam()), {6, 20000, nullptr});
}

INSTANTIATE_TEST_SUITE_P(Roads, SetupCopyPlanter,
                         ::testing::Combine(::testing::Values(Copies::kHeaders, Copies::kActions), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Copies, bool>>& info) {
                           return std::string(std::get<0>(info.param) == Copies::kHeaders ? "HeaderCopies"
                                                                                           : "CopyActions") +
                                  (std::get<1>(info.param) ? "_AsRoot" : "_AsMember");
                         });

}  // namespace
