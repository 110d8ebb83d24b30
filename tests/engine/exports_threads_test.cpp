// The engine is made for one calling thread at a time. A program that calls
// it from two threads at once must not be taken down: the second call waits
// for the first. A call the engine's own message pump makes on the thread
// that is inside the engine (a host's message handler) goes on at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/exports/CallGuard.h"
#include "platform/ui_hooks.h"
#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/export_fixture.h"

using namespace enginetest;

namespace {

class ExportThreadsTest : public ExportTest {
 protected:
  // Writes `count` records whose key 1 starts with `prefix` through the
  // task, reading each back; answers the first failure ("" when none).
  static std::string WriteAndRead(int32_t task, int32_t file, char prefix, int count) {
    for (int i = 0; i < count; ++i) {
      char key[5];
      std::snprintf(key, sizeof key, "%c%03d", prefix, i % 1000);
      std::string rec = Rec(key, "K2", i);
      if (i < 1000 && IdxWrite(task, file, rec.data()) != idxResOk) return std::string("write ") + key;
      if (IdxRead(task, file, rec.data()) != idxResOk) return std::string("read ") + key;
      if (IdxGetRecCount(task, file) < 1) return "count";
    }
    return "";
  }
};

// Two threads, each with a task of its own on one file, call at once: every
// call answers as it would alone and the file holds both threads' records.
// Two threads call at once, each on a file of its own in one task (the
// usual program), and each with a task of its own on one file: every call
// answers as it would alone and the files hold both threads' records.
TEST_F(ExportThreadsTest, TwoThreadsCallingAtOnceEachGetTheirAnswers) {
  struct Case {
    const char* name;
    int32_t second_task;
    const char* second_file;
  };
  ASSERT_EQ(Register(kOtherTask), idxResOk);
  for (const Case c :
       {Case{"one task, a file each", kTask, "U.DAT"}, Case{"a task each, one file", kOtherTask, "T.DAT"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CreateStandard("T.DAT"), idxResOk);
    if (std::string(c.second_file) != "T.DAT") {
      ASSERT_EQ(CreateStandard(c.second_file), idxResOk);
    }
    const int32_t f1 = Open("T.DAT", kTask);
    const int32_t f2 = Open(c.second_file, c.second_task);
    ASSERT_GT(f1, 0);
    ASSERT_GT(f2, 0);
    std::string failure1, failure2;
    std::thread t1([&] { failure1 = WriteAndRead(kTask, f1, 'A', 3000); });
    std::thread t2([&] { failure2 = WriteAndRead(c.second_task, f2, 'B', 3000); });
    t1.join();
    t2.join();
    EXPECT_EQ(failure1, "");
    EXPECT_EQ(failure2, "");
    const bool one_file = std::string(c.second_file) == "T.DAT";
    EXPECT_EQ(IdxGetRecCount(kTask, f1), one_file ? 2000 : 1000);
    if (!one_file) {
      EXPECT_EQ(IdxGetRecCount(c.second_task, f2), 1000);
    }
    EXPECT_EQ(IdxClose(kTask, f1), idxResOk);
    EXPECT_EQ(IdxClose(c.second_task, f2), idxResOk);
  }
}

// The engine waits for another program's hold of T and pumps the host's
// messages meanwhile. The pump (on the waiting thread) calls the engine on
// another file: that call answers at once. Then it starts a second thread
// whose call must wait until the first thread has left the engine.
TEST_F(ExportThreadsTest, ANestedCallOfTheSameThreadGoesOnAndAnotherThreadWaitsItsTurn) {
  ASSERT_EQ(CreateStandard("T.DAT"), idxResOk);
  ASSERT_EQ(CreateStandard("U.DAT"), idxResOk);
  const int32_t t = Open("T.DAT");
  const int32_t u = Open("U.DAT");
  ASSERT_GT(t, 0);
  ASSERT_GT(u, 0);
  std::string rec = Rec("T001");
  ASSERT_EQ(IdxWrite(kTask, t, rec.data()), idxResOk);
  std::string urec = Rec("U001");
  ASSERT_EQ(IdxWrite(kTask, u, urec.data()), idxResOk);

  AsyncPeer peer(Helper("record_peer"));
  ASSERT_EQ(peer.Ask("silent"), "OK");
  ASSERT_EQ(peer.Ask("register 5 " + LockFile()), "0");
  const std::string ident = peer.Ask("open 5 " + Path("T.DAT"));
  ASSERT_GT(std::stoi(ident), 0) << ident;
  ASSERT_EQ(peer.Ask("hold 5 " + ident), "-1");

  std::atomic<bool> second_done{false};
  int32_t nested = 1, second = 1;
  bool pumped = false, second_waited_while_inside = false;
  std::unique_ptr<std::thread> other;
  const uint64_t waits_before = vorx::CallGuardWaits();
  vorx::LogNextCallGuardWaitForTests();
  std::function<void()> previous = platform::SetMessagePump([&] {
    if (pumped) return;
    pumped = true;
    std::string r = Rec("U001");
    nested = IdxRead(kTask, u, r.data());
    other = std::make_unique<std::thread>([&] {
      std::string r2 = Rec("U001");
      second = IdxRead(kTask, u, r2.data());
      second_done = true;
    });
    // The second thread's call is at the guard while this thread is inside.
    for (int i = 0; i < 20000 && vorx::CallGuardWaiting() == 0 && !second_done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    second_waited_while_inside = vorx::CallGuardWaiting() == 1 && !second_done;
    peer.Send("release 5 " + ident);
  });
  EXPECT_EQ(IdxRead(kTask, t, rec.data()), idxResOk) << "after the other program's hold";
  platform::SetMessagePump(previous);
  EXPECT_EQ(peer.Receive(20000), "0");
  ASSERT_TRUE(pumped) << "the engine waited for the hold";
  EXPECT_EQ(nested, idxResOk) << "the nested call of the waiting thread";
  EXPECT_TRUE(second_waited_while_inside);
  ASSERT_NE(other, nullptr);
  other->join();
  EXPECT_EQ(second, idxResOk);
  EXPECT_EQ(vorx::CallGuardWaits(), waits_before + 1);
  EXPECT_TRUE(env_.Logged("error", "Zwei Threads rufen die Engine gleichzeitig auf"));
  peer.Ask("quit 5");
  EXPECT_EQ(IdxClose(kTask, t), idxResOk);
  EXPECT_EQ(IdxClose(kTask, u), idxResOk);
}

}  // namespace
