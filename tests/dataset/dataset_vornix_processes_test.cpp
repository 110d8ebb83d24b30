// Two processes with the dataset layer on one installation, each binding the
// real engine, once directly by path and once through the proxy in front of
// it: record locks counted by the lock list and held between processes, a
// holder killed while it holds, the only-one-app lock, the count of active
// applications, and task lock files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/dataset/support/vornix_support.h"
#include "tests/testsupport/peer_process.h"

namespace {

using namespace vornixtest;

const char kData[] = "C:\\DATEN\\KUNDEN.DAT";

class TwoProcesses : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string library = RealEngineFile();
    if (GetParam() == "proxy") library = enginetest::InstallAsEngine(QEL_PROXY_FILE, dir_.path() + "/proxy");
    // The proxy finds the engine through EXEPfad; the engine ignores it.
    inst_.MainIni("[Login]\r\nEXEPfad=" + std::string(QEL_BUILD_DIR) +
                  "/program\r\n[Network]\r\nLockFile=C:\\DATEN\\LOCK.DAT\r\nMultiApp=1\r\n");
    std::filesystem::create_directories(inst_.OnC("DATEN"));
    library_ = library;
  }

  // A peer with the engine bound (not yet connected).
  std::unique_ptr<qeltest::PeerProcess> Peer() {
    auto peer = std::make_unique<qeltest::PeerProcess>(std::string(QEL_TEST_HELPER_DIR) + "/dataset_vornix_peer");
    EXPECT_EQ(peer->Ask("load " + library_), "ok");
    return peer;
  }
  static void Connect(qeltest::PeerProcess& peer) { EXPECT_EQ(peer.Ask("connect").substr(0, 3), "ok "); }

  // A connects and makes the file with records K1 and K2.
  std::unique_ptr<qeltest::PeerProcess> PeerWithFile() {
    auto a = Peer();
    Connect(*a);
    EXPECT_EQ(a->Ask(std::string("create ") + kData), "ok");
    EXPECT_EQ(a->Ask(std::string("write ") + kData + " K1"), "0");
    EXPECT_EQ(a->Ask(std::string("write ") + kData + " K2"), "0");
    return a;
  }
  static std::string Open(qeltest::PeerProcess& peer) { return peer.Ask(std::string("open ") + kData); }

  qeltest::DatasetInstallation inst_;
  qeltest::TempDir dir_;
  std::string library_;
};

TEST_P(TwoProcesses, TwoHoldersOfARecordLockItOnceUntilTheLastLetsGo) {
  auto a = PeerWithFile();
  const std::string a1 = Open(*a);
  const std::string a2 = Open(*a);  // a second dataset on the same file
  ASSERT_NE(a1, a2);
  auto b = Peer();
  Connect(*b);
  const std::string b1 = Open(*b);

  EXPECT_EQ(a->Ask("lock " + a1 + " K1"), "1 1");
  EXPECT_EQ(a->Ask("lock " + a2 + " K1"), "1 2");  // the engine is not asked again
  EXPECT_EQ(b->Ask("enginelock " + b1 + " K1"), "-7");
  EXPECT_EQ(b->Ask("lock " + b1 + " K1"), "-1 -1");

  // A key one byte different is another record: the engine is asked.
  EXPECT_EQ(a->Ask("lock " + a1 + " K2"), "2 1");
  EXPECT_EQ(b->Ask("lock " + b1 + " K2"), "-1 -1");

  EXPECT_EQ(a->Ask("unlock " + a2 + " 1"), "0");
  EXPECT_EQ(b->Ask("lock " + b1 + " K1"), "-1 -1");  // one holder left
  EXPECT_EQ(a->Ask("unlock " + a1 + " 1"), "0");
  EXPECT_EQ(b->Ask("lock " + b1 + " K1"), "1 1");
  EXPECT_EQ(a->Ask("lock " + a1 + " K1"), "-1 -1");
  EXPECT_EQ(a->Ask("unlock " + a1 + " 1"), "-1");  // A's number 1 is gone
}

TEST_P(TwoProcesses, AHolderKilledWhileHoldingFreesTheRecord) {
  auto a = PeerWithFile();
  const std::string a1 = Open(*a);
  auto b = Peer();
  Connect(*b);
  const std::string b1 = Open(*b);
  EXPECT_EQ(a->Ask("lock " + a1 + " K1"), "1 1");
  EXPECT_EQ(b->Ask("lock " + b1 + " K1"), "-1 -1");
  a->Kill();
  EXPECT_EQ(b->Ask("lock " + b1 + " K1"), "1 1");
}

TEST_P(TwoProcesses, TheOnlyOneAppLockKeepsOthersFromConnecting) {
  auto a = Peer();
  Connect(*a);
  EXPECT_EQ(a->Ask("activeapps"), "1");
  EXPECT_EQ(a->Ask("exclusive 1"), "ok");
  auto b = Peer();
  const std::string refused = b->Ask("connect");
  EXPECT_EQ(refused,
            "EXC EVornixsOnlyOneApp Beim Verbinden mit der Vornixs ist der Fehler -103 aufgetreten !|Netz\t0|"
            "Lockfile\tC:\\DATEN\\LOCK.DAT");
  EXPECT_EQ(a->Ask("exclusive 0"), "ok");
  Connect(*b);
  EXPECT_EQ(b->Ask("activeapps"), "2");
  EXPECT_EQ(a->Ask("activeapps"), "2");
  // With two applications the lock cannot be had.
  EXPECT_EQ(a->Ask("exclusive 1").substr(0, 23), "EXC EVornixsCannotLock ");
  EXPECT_EQ(b->Ask("disconnect"), "ok");
  EXPECT_EQ(a->Ask("activeapps"), "1");
}

TEST_P(TwoProcesses, ATaskLockFileIsWaitedForUntilItsHolderFreesIt) {
  // Time-outs of the scaled clock: 5000 ms pass in about 50 ms.
  setenv("QEL_TIME_SCALE", "0.01", 1);
  auto a = Peer();
  Connect(*a);
  auto b = Peer();
  Connect(*b);
  EXPECT_EQ(a->Ask("tasklock JOB 0"), "1");
  EXPECT_EQ(b->Ask("tasklock JOB 5000"), "0");
  EXPECT_EQ(a->Ask("freetasklock JOB"), "1");
  EXPECT_EQ(b->Ask("tasklock JOB 5000"), "1");
  EXPECT_EQ(a->Ask("tasklock JOB 0"), "0");
  unsetenv("QEL_TIME_SCALE");
}

INSTANTIATE_TEST_SUITE_P(Bindings, TwoProcesses, ::testing::Values("engine", "proxy"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
