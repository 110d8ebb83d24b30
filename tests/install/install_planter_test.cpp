// scripts/install-site run again by root while win.ini and BLINIT.INI are
// missing, beside a member of the installation's group who replaces every
// name that appears in the machine folder and the data folder with links,
// hard links or FIFOs aimed at root's files outside
// (tests/testsupport/planter_road.h). The run must end within its bound,
// touch nothing outside, and a run that says it installed must have left
// the two files with their text (unless the planter replaced them after).
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/testsupport/other_user.h"
#include "tests/testsupport/planter.h"
#include "tests/testsupport/planter_road.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qeltest::BoundedRun;
using qeltest::ReadFileBytes;
using Place = qeltest::PlanterPlace;

const std::string kInstallSite = QEL_SOURCE_DIR "/scripts/install-site";

class InstallSiteRoad : public qeltest::PlanterRoad {
 public:
  ~InstallSiteRoad() override {
    if (!user_.empty()) qeltest::RunQuiet({"/usr/sbin/userdel", user_});
    if (!site_user_.empty() && ::getpwnam(site_user_.c_str()) != nullptr) {
      qeltest::RunQuiet({"/usr/sbin/userdel", site_user_});
    }
    if (!group_.empty() && ::getgrnam(group_.c_str()) != nullptr) qeltest::RunQuiet({"/usr/sbin/groupdel", group_});
  }

  // The first installation, without anybody planting; the planter and the
  // member join the group it made.
  void SetUpOnce(Place& place) override {
    site_ = place.scratch->file("site");
    const std::string name = "qelplant" + std::to_string(::getpid());
    ASSERT_EQ(qeltest::RunQuiet({"/usr/sbin/useradd", "--system", "--no-create-home", "--home-dir", site_ + "/home",
                                 "--shell", "/usr/sbin/nologin", "--user-group", name + "u"}),
              0);
    user_ = name + "u";
    site_user_ = name + "s";
    group_ = name;
    ASSERT_EQ(qeltest::RunQuiet({QEL_BUILD_DIR "/demo/qel_menu_demo_tool", site_ + "/medium"}), 0);
    const BoundedRun first = Install();
    ASSERT_EQ(first.exit_code, 0) << first.output;
    const group* g = ::getgrnam(group_.c_str());
    ASSERT_NE(g, nullptr);
    place.users.group = g->gr_gid;
    place.users.planter.groups = {g->gr_gid};
    place.users.member.groups = {g->gr_gid};
  }
  std::string Data() const { return site_ + "/srv/BLDAT"; }
  std::string Machine() const { return site_ + "/etc"; }

  BoundedRun Install(int timeoutMs = 120000) const {
    return qeltest::RunBounded(
        {kInstallSite, "--build", QEL_BUILD_DIR, "--prefix", site_ + "/opt", "--group", group_, "--site-user", site_user_,
         "--data", Data(), "--menu-data", site_ + "/medium/MENUDATA", "--user", user_, "--machine-folder", Machine(), "--object-folder",
         site_ + "/run", "--tmpfiles", site_ + "/tmpfiles.d", "--profile", site_ + "/profile.d"},
        timeoutMs);
  }

  // The two files missing, as after an administrator removed them.
  void Prepare(const Place&) override {
    for (const std::string& folder : {Machine(), Data()})
      for (const std::string& name : qeltest::FolderNames(folder)) fs::remove_all(folder + "/" + name);
  }
  std::vector<std::string> Watched(const Place&) const override { return {Machine(), Data()}; }
  BoundedRun Run(const Place& place) override {
    return Install(place.boundMs);
  }

  std::vector<std::string> Check(const Place&, const BoundedRun& run) override {
    if (run.exit_code != 0) return {};
    std::vector<std::string> wrong;
    const std::string winIni = Machine() + "/win.ini", blinit = Data() + "/BLINIT.INI";
    // A file the planter replaced after the run made it is no fault of the
    // run's; one that is the folder's own must hold the text.
    if (qeltest::IsPlainFile(winIni) && ReadFileBytes(winIni) != "[QELDir]\r\nIniDirectory=" + Data() + "\r\n")
      wrong.push_back("win.ini is not the installation's: " + ReadFileBytes(winIni));
    if (qeltest::IsPlainFile(blinit) && ReadFileBytes(blinit).find("BLPfad=" + Data()) == std::string::npos)
      wrong.push_back("BLINIT.INI is not the installation's: " + ReadFileBytes(blinit));
    return wrong;
  }
  std::vector<std::string> CheckControl(const Place& place, const BoundedRun& run) override {
    if (run.exit_code != 0) return {"the re-run failed"};
    for (const std::string& f : {Machine() + "/win.ini", Data() + "/BLINIT.INI"})
      if (!qeltest::IsPlainFile(f)) return {f + " is " + qeltest::WhatIs(f)};
    return Check(place, run);
  }

 private:
  std::string site_, user_, site_user_, group_;
};

TEST(InstallSitePlanter, ARerunBesideAPlanterReachesNothingOutsideAndEnds) {
  InstallSiteRoad road;
  qeltest::RunPlanterRounds(road, true, {4, 30000, nullptr});
}

}  // namespace
