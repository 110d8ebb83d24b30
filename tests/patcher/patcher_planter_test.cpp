// A patch run with every kind of item (one changed in place, one writing an
// output file, one rebuilding its file through a temporary one) beside a
// member of the installation's group who replaces every name that appears
// in the offer folder with links, hard links or FIFOs aimed at root's files
// outside (tests/testsupport/planter_road.h). Run by root and by a second
// member, many rounds; an item recorded done must have changed the folder's
// own files, and one not done must be reported.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/testsupport/other_user.h"
#include "tests/testsupport/planter.h"
#include "tests/testsupport/planter_road.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using qeltest::BoundedRun;
using qeltest::IsPlainFile;
using qeltest::ReadFileBytes;
using qeltest::WhatIs;
using Place = qeltest::PlanterPlace;

// Item SHIFT changes ART.DAT in place ("t001" at 10 becomes "tt001"),
// COPY writes IN.DAT's records into OUT.DAT, REBUILD rebuilds ADRESS.DAT
// into 30-byte records through a temporary file and moves its text too.
const char* const kItems[] = {
    "TestVal=SHIFT\r\nInpFile=ART.DAT,0,0,0\r\nOutFile=,5,0,0\r\nAction0=2\r\nAction1=4,1,1,10,11,4\r\n",
    "TestVal=COPY\r\nInpFile=IN.DAT,0,0,0\r\nOutFile=OUT.DAT,0,0,0\r\nAction0=2\r\n",
    "TestVal=REBUILD\r\nInpFile=ADRESS.DAT,0,0,0\r\nOutFile=ADRESS.DAT,5,0,0\r\n"
    "Action0=10,0,0,30,0,0,1,1,0,4,1,\r\nAction1=2\r\nAction2=4,1,1,10,11,4\r\n",
};

// The three items, the one given first (a failing item ends the run: each
// kind is first in turn, so that each meets the planter first).
std::string Script(int first) {
  std::string script;
  for (int i = 0; i < 3; ++i)
    script += "[Patch" + std::to_string(i) + "]\r\n" + kItems[(first + i) % 3];
  return script;
}

// The bytes with every unprintable one as ".", for a failure message.
std::string Printable(std::string bytes) {
  for (char& c : bytes)
    if (c < 32 || c > 126) c = '.';
  return bytes;
}

class PatchRoad : public qeltest::PlanterRoad {
 public:
  void SetUpOnce(Place& place) override {
    helper_ = place.scratch->Add(std::string(QEL_TEST_HELPER_DIR) + "/patch_planter_road");
    engine_ = place.scratch->Add(std::string(QEL_BUILD_DIR) + "/program/libVORNIX32.so");
    rootHome_ = place.scratch->file("root-home");
    qeltest::WriteSiteSetting(rootHome_, place.users.site.uid);
  }
  std::string Drive(const Place& place) const { return place.program; }
  std::string Off(const Place& place) const { return place.program + "/OFF"; }

  void Prepare(const Place& place) override {
    const std::string c = Drive(place);
    const gid_t group = place.users.group;
    fs::create_directories(c + "/DORNAKE/BLDAT");
    ::chmod(c.c_str(), 0755);
    qeltest::WriteFileBytes(c + "/DORNAKE/BLDAT/BLINIT.INI",
                            "[Login]\r\nUserKuerz=AB\r\nEXEPfad=C:\\PROG\r\nOffPfad=C:\\OFF\r\nAdrPfad=C:\\ADR\r\n"
                            "[Network]\r\nLockFile=C:\\LOCK\\LOCK.DAT\r\n[TarifJahr]\r\nJahr1=21\r\nJahr2=22\r\n");
    qeltest::WriteFileBytes(c + "/DORNAKE/BLDAT/BLINITAB.INI",
                            "[Login]\r\nOffTarifJahr=22\r\n[AdrLogin]\r\nAdrDB=MAND1\r\n");
    qeltest::MakeGroupFolder(c + "/OFF", group);
    qeltest::MakeGroupFolder(c + "/LOCK", group);
    // The done list and the failure log: root's folder for root's run, the
    // group's for a member's (who must write them).
    if (place.asRoot) {
      fs::create_directories(c + "/PROG");
      ::chmod((c + "/PROG").c_str(), 0755);
    } else {
      qeltest::MakeGroupFolder(c + "/PROG", group);
    }
    qeltest::WriteFileBytes(c + "/PROG/TEST.INI", Script(prepared_++ % 3));
    const BoundedRun made = qeltest::RunBounded({helper_, c, engine_, "prepare"}, 20000, "",
                                                {"QEL_PLATFORM_ROOT=" + rootHome_, "HOME=" + rootHome_,
                                                 "QEL_OBJECT_FOLDER=" + place.objects});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    for (const std::string& name : qeltest::FolderNames(Off(place))) {
      const std::string path = Off(place) + "/" + name;
      ::chown(path.c_str(), 0, group);
      ::chmod(path.c_str(), 0660);
    }
  }
  std::vector<std::string> Watched(const Place& place) const override { return {Off(place)}; }
  BoundedRun Run(const Place& place) override {
    return qeltest::RunBounded(place.As({helper_, Drive(place), engine_, "run", Drive(place) + "/PROG/TEST.INI"}),
                               place.boundMs, "", place.Environment());
  }

  // The failure log's lines.
  std::string Failures(const Place& place) const {
    const std::string log = Drive(place) + "/PROG/patchfai.txt";
    return IsPlainFile(log) ? ReadFileBytes(log) : "";
  }

  // The items recorded done.
  std::vector<std::string> Done(const Place& place) const {
    const std::string list = Drive(place) + "/PROG/PATCHINF.INI";
    const std::string text = IsPlainFile(list) ? ReadFileBytes(list) : "";
    std::vector<std::string> done;
    for (const char* item : {"SHIFT", "COPY", "REBUILD"})
      if (text.find(std::string("\n") + item + "=1") != std::string::npos) done.push_back(item);
    return done;
  }

  // What is wrong with the item's files when it is recorded done. Files the
  // planter replaced (after the item moved them in, as it may at any time)
  // are not judged here: what a replaced name led to outside shows in the
  // sentinels. The folder's own files must hold the item's work.
  std::string Unfinished(const Place& place, const std::string& item) const {
    const std::string off = Off(place);
    const std::string name = item == "SHIFT" ? "ART.DAT" : item == "COPY" ? "OUT.DAT" : "ADRESS.DAT";
    if (!IsPlainFile(off + "/" + name)) return "";
    const std::string bytes = ReadFileBytes(off + "/" + name);
    if (item == "SHIFT" && (bytes.find("tt001") == std::string::npos || bytes.find("tt050") == std::string::npos ||
                            bytes.find("ttt") != std::string::npos))
      return "ART.DAT's records are not changed once: " + Printable(bytes.substr(0, 400));
    if (item == "COPY" && bytes.find("t010") == std::string::npos) return "OUT.DAT lacks IN.DAT's records";
    if (item == "REBUILD" && (bytes.find("tt003") == std::string::npos || bytes.find("ttt") != std::string::npos))
      return "ADRESS.DAT is not rebuilt with its records changed once: " + Printable(bytes);
    return "";
  }

  std::vector<std::string> Check(const Place& place, const BoundedRun& run) override {
    std::vector<std::string> wrong;
    const std::vector<std::string> done = Done(place);
    for (const std::string& item : done) {
      const std::string why = Unfinished(place, item);
      if (!why.empty()) wrong.push_back(item + " is recorded done, yet " + why + " (" + Failures(place) + ")");
    }
    if (done.size() < 3) {
      const std::string log = Drive(place) + "/PROG/patchfai.txt";
      const std::string failures = IsPlainFile(log) ? ReadFileBytes(log) : "";
      if (failures.empty() && run.output.find("boxes:") == std::string::npos)
        wrong.push_back("items not done, and nothing says why");
    }
    return wrong;
  }
  std::vector<std::string> CheckControl(const Place& place, const BoundedRun& run) override {
    for (const char* name : {"ART.DAT", "ART.idx", "OUT.DAT", "OUT.idx", "ADRESS.DAT", "ADRESS.idx"})
      if (!IsPlainFile(Off(place) + "/" + name)) return {std::string(name) + " is " + WhatIs(Off(place) + "/" + name)};
    if (Done(place).size() == 3 && Check(place, run).empty()) return {};
    const std::string log = Drive(place) + "/PROG/patchfai.txt";
    return {"not every item done: " + std::to_string(Done(place).size()) + "; " +
            (IsPlainFile(log) ? ReadFileBytes(log) : "")};
  }

 private:
  std::string helper_, engine_, rootHome_;
  int prepared_ = 0;
};

class PatchPlanter : public ::testing::TestWithParam<bool> {};

TEST_P(PatchPlanter, EveryItemKindBesideAPlanterReachesNothingOutside) {
  qeltest::ScopedPlatformRoot root;
  PatchRoad road;
  qeltest::RunPlanterRounds(road, GetParam(), {6, 20000, nullptr});
}

INSTANTIATE_TEST_SUITE_P(Roads, PatchPlanter, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "AsRoot" : "AsMember");
});

}  // namespace
