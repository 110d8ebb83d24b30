// Check kinds that depend on the user's rights. Tests run as root, where
// every permission holds, so the failing side runs in a helper process under
// the user nobody (setpriv), its copy in a scratch folder that user can
// reach; the fixture folders are world-traversable. A file another program
// holds for writing needs no other user: the file layer's share modes
// refuse the open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/text/codec.h"
#include "menu/checks/cSetupInstChkWriteRights.h"
#include "menu/model/cMenuItem.h"
#include "tests/menu/checks/support/kinds_context.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/run_quiet.h"

using namespace menutest;

namespace {

class CheckPrivileges : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and setpriv to run the helper as another user";
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(scratch_.Unreachable(), "");
    peer_ = scratch_.Add(QEL_TEST_HELPER_DIR "/check_kind_peer");
  }
  // The failure text as the helper's check builds it.
  static std::string Text(const std::string& folder, const std::string& name, const char* what) {
    return "FAIL Die Datei " + folder + "\\" + name + " " + what;
  }

  // Runs the helper under the user and group 65534 and answers its one line.
  std::string RunAsNobody(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {peer_};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out =
        qeltest::RunShell(qeltest::ShellCommand(qeltest::AsUser({65534, 65534, {}}, scratch_.path(), argv))).output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  qeltest::TempDir dir_;
  qeltest::ScratchFolder scratch_;
  std::string peer_;
};

}  // namespace

TEST_F(CheckPrivileges, AdministratorCheckFailsForAnotherUser) {
  EXPECT_EQ(RunAsNobody({"admin"}), "FAIL Der angemeldete Benutzer ist kein Administrator");
  FILE* pipe = popen(QEL_TEST_HELPER_DIR "/check_kind_peer admin", "r");
  ASSERT_NE(pipe, nullptr);
  char line[64] = {0};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  pclose(pipe);
  EXPECT_STREQ(line, "PASS\n");  // as root
}

TEST_F(CheckPrivileges, ReadOnlyFileCannotBeChanged) {
  qeltest::WriteFileBytes(dir_.file("ro.txt"), "x");
  qeltest::WriteFileBytes(dir_.file("rw.txt"), "x");
  ASSERT_EQ(chmod(dir_.file("ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir_.file("rw.txt").c_str(), 0666), 0);
  EXPECT_EQ(RunAsNobody({"write", dir_.path(), "ro.txt"}), Text(dir_.path(), "ro.txt", "kann nicht geändert werden"));
  EXPECT_EQ(RunAsNobody({"write", dir_.path(), "rw.txt"}), "PASS");
  EXPECT_EQ(qeltest::ReadFileBytes(dir_.file("rw.txt")), "x");
}

TEST_F(CheckPrivileges, ReadOnlyFolderRefusesTheProbe) {
  const std::string ro = dir_.file("ro");
  ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
  qeltest::WriteFileBytes(ro + "/check0.tmp", "");
  qeltest::WriteFileBytes(ro + "/check1.tmp", "");
  ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
  // The first free name is probed.
  EXPECT_EQ(RunAsNobody({"write", ro, ""}), Text(ro, "check2.tmp", "kann nicht erzeugt werden"));
  EXPECT_EQ(RunAsNobody({"write", ro, "new.txt"}), Text(ro, "new.txt", "kann nicht erzeugt werden"));
  // Where the user may create files, the probe passes and is gone again.
  ASSERT_EQ(chmod(ro.c_str(), 0777), 0);
  EXPECT_EQ(RunAsNobody({"write", ro, ""}), "PASS");
  EXPECT_EQ(qeltest::FolderNames(ro), (std::vector<std::string>{"check0.tmp", "check1.tmp"}));
}

// No other user needed: another process holds the file for writing and
// shares it for reading only.
TEST(CheckShareModes, FileHeldForWritingCannotBeChanged) {
  KindsContext ctx;
  qeltest::WriteFileBytes(ctx.ExeFile("held.dat"), "x");
  cSetupInstallCheckList list;
  auto write = std::make_unique<cSetupInstChkWriteRights>();
  write->FCheckType = kAllSetupCheckTypes;
  write->FFileName = Files(sptBrellock, u"held.dat");
  std::vector<std::unique_ptr<cSetupInstallCheck>> checks;
  checks.push_back(std::move(write));
  list.AddSet(MakeSet(1, u"Halten", std::move(checks)));
  cMenuItem item;

  qeltest::PeerProcess peer(QEL_BUILD_DIR "/tests/platform/file_peer");
  const std::vector<std::string> opened =
      qeltest::SplitWords(peer.Ask("open " + ctx.ExeFile("held.dat") + " 40000000 1 3"));
  ASSERT_EQ(opened.size(), 2u);
  ASSERT_EQ(opened[0], "OK");
  Outcome o = Evaluate(list, 1, sctUpdate, &item);
  EXPECT_FALSE(o.success);
  EXPECT_EQ(o.text, u"Die Datei " + ctx.Exe(u"held.dat") + u" kann nicht geändert werden");
  ASSERT_EQ(peer.Ask("close " + opened[1]), "OK");
  EXPECT_TRUE(Evaluate(list, 1, sctUpdate, &item).success);
}
