// Registration under load and with a broken user file: many programs that
// register at once each get their slot in "curusers.lok" and count in
// "VORNIXS.APP" (a login that cannot be had is tried again, or fails the
// registration: no task without its slot), the counter is never set from a
// failed step, and the only-one-app lock and CreateNewLockFile refuse while
// any other registered program lives, whatever the counter says.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "include/vornix32.h"
#include "engine/net/NetworkRecord.h"
#include "engine/tasks/cSemaphors.h"
#include "engine/tasks/cTaskList.h"
#include "engine/tasks/cUserLoginHandler.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/time_scale.h"

using namespace enginetest;

namespace {

class RegistrationLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { NetworkRecord::Instance().SetInstalled(false); }
  void TearDown() override { cTaskList::Free(); }

  std::string Lock() const { return env_.file("LOCK.DAT"); }
  int32_t App() const { return cSemaphors::Read(Utf8ToAnsi(Lock()), "VORNIXS.APP"); }
  size_t Slots() const {
    const std::string path = env_.file("curusers.lok");
    if (!std::filesystem::exists(path)) return 0;
    return cUserLoginHandler::DecodeSlots(qeltest::ReadFileBytes(path)).size();
  }
  std::unique_ptr<qeltest::PeerProcess> Peer(const std::string& scale) {
    auto peer = std::make_unique<qeltest::PeerProcess>(Helper("task_peer"));
    EXPECT_EQ(peer->Ask("silent"), "OK");
    EXPECT_EQ(peer->Ask("scale " + scale), "OK");
    return peer;
  }

  EngineEnv env_;
};

}  // namespace

TEST_F(RegistrationLoadTest, ManyProgramsRegisteringAtOnceEachGetTheirSlotAndCount) {
  // The 500 ms wait for the user file is less than the programs queueing for
  // it take, so the later ones try again; the login period (a minute) is far
  // more than a busy machine needs to let them all in one after the other.
  constexpr int kPrograms = 25;
  const std::string scale = "1";
  std::vector<std::unique_ptr<qeltest::PeerProcess>> peers;
  for (int i = 0; i < kPrograms; ++i) peers.push_back(Peer(scale));
  for (int i = 0; i < kPrograms; ++i)
    ASSERT_TRUE(peers[static_cast<size_t>(i)]->Send("register " + std::to_string(100 + i) + " " + Lock() + " USER" +
                                                    std::to_string(i) + " PC PROG"));
  int registered = 0;
  for (auto& peer : peers) {
    const std::string answer = peer->Receive(120000);
    if (answer == "OK 0") ++registered;
    else EXPECT_EQ(answer, "OK -100") << "a registration that fails says so";
  }
  EXPECT_EQ(registered, kPrograms) << "each program got in";
  EXPECT_EQ(Slots(), static_cast<size_t>(registered)) << "no task without its slot";
  EXPECT_EQ(App(), registered);

  // The only-one-app lock is not had while others live.
  qeltest::ScopedTimeScale fast(0.1);
  ASSERT_EQ(RegisterProcessTask(1, Lock().c_str(), false, "ME", "PC", "PROG"), kTaskOk);
  EXPECT_FALSE(cTaskList::Instance().SetOnlyOneApp(1, kOnlyOneAppWait));
  EXPECT_EQ(QuitProcessTask(1), 0);

  for (auto& peer : peers) ASSERT_TRUE(peer->Send("quit " + std::to_string(100 + (&peer - peers.data()))));
  for (auto& peer : peers) EXPECT_EQ(peer->ReadAnswer("quit"), "OK 0");
  EXPECT_EQ(Slots(), 0u);
  EXPECT_EQ(App(), 0) << "counted off exactly";
}

TEST_F(RegistrationLoadTest, AUserFileOrSlotFileThatCannotBeUsedFailsTheRegistration) {
  qeltest::ScopedTimeScale fast(0.01);
  for (const char* folder : {"curusers.lok", "LOCK.ALK"}) {
    SCOPED_TRACE(folder);
    const std::string path = env_.file(folder);
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    cSemaphors::Write(Utf8ToAnsi(Lock()), "VORNIXS.APP", 3, true);  // three programs counted
    EXPECT_EQ(RegisterProcessTask(1, Lock().c_str(), false, "ME", "PC", "PROG"), kTaskFailed);
    EXPECT_EQ(cTaskList::Instance().FindTask(1), nullptr) << "no task without its slot";
    EXPECT_EQ(App(), 3) << "the counter is not set from the failed login";
    std::filesystem::remove(path);
    EXPECT_EQ(RegisterProcessTask(1, Lock().c_str(), false, "ME", "PC", "PROG"), kTaskOk);
    EXPECT_EQ(App(), 1) << "set from the slots again";
    EXPECT_EQ(QuitProcessTask(1), 0);
  }
}

TEST_F(RegistrationLoadTest, TheOnlyOneAppLockAndANewLockFileWaitForEveryOtherProgramWhateverTheCounter) {
  qeltest::ScopedTimeScale fast(0.01);
  auto peer = Peer("0.01");
  ASSERT_EQ(peer->Ask("register 5 " + Lock() + " OTHER PC2 PROG"), "OK 0");
  ASSERT_EQ(RegisterProcessTask(1, Lock().c_str(), false, "ME", "PC", "PROG"), kTaskOk);
  ASSERT_EQ(App(), 2);
  // The counter says one, but another program lives.
  cSemaphors::Write(Utf8ToAnsi(Lock()), "VORNIXS.APP", 1, true);
  cTaskList& list = cTaskList::Instance();
  EXPECT_FALSE(list.SetOnlyOneApp(1, kOnlyOneAppWait));
  EXPECT_FALSE(list.CreateNewLockFile(1));
  // It ends (or dies): now this program is alone.
  peer->Kill();
  EXPECT_TRUE(list.SetOnlyOneApp(1, kOnlyOneAppWait));
  EXPECT_TRUE(list.CreateNewLockFile(1));
  EXPECT_TRUE(list.ClearOnlyOneApp(1));
  EXPECT_EQ(QuitProcessTask(1), 0);
}
