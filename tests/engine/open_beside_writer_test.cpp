// Opening a record file beside a program that writes it: a writer appending
// a record leaves the data file no multiple of the record length for a
// moment, which is no damage. The open must not call a sound file
// destroyed.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "platform/ui_hooks.h"

#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/export_fixture.h"

using namespace enginetest;

namespace {

class OpenBesideWriterTest : public ExportTest {
 protected:
  static constexpr int32_t kLength = 100;
  // T: 100-byte records, key 1 at 0 and key 2 at 4 (4 bytes each), with
  // the records the peer writes.
  void SetUp() override {
    ExportTest::SetUp();
    ASSERT_EQ(Create("T.DAT", Definition('I', kLength, {{0, 4, kaAlphaNumerisch}, {4, 4, kaAlphaNumerisch}})),
              idxResOk);
    ASSERT_EQ(peer_.Ask("silent"), "OK");
    ASSERT_EQ(peer_.Ask("register 5 " + LockFile()), "0");
    ident_ = peer_.Ask("open 5 " + Path("T.DAT"));
    ASSERT_GT(std::stoi(ident_), 0) << ident_;
  }
  void TearDown() override {
    peer_.Ask("quit 5");
    ExportTest::TearDown();
  }
  std::string Peer(const std::string& command, const std::string& args = "") {
    return peer_.Ask(command + " 5 " + ident_ + (args.empty() ? "" : " " + args));
  }
  void Append(size_t bytes) {
    std::ofstream out(Path("T.DAT"), std::ios::binary | std::ios::app);
    out << std::string(bytes, 'x');
  }

  AsyncPeer peer_{Helper("record_peer")};
  std::string ident_;
};

// The writer holds the file (as it does while it writes) and its record is
// half in the data file: an open waits for it (the engine pumps the host's
// messages meanwhile, and there the writer finishes) and then finds the
// file whole, instead of reporting it destroyed.
TEST_F(OpenBesideWriterTest, AnOpenWhileARecordIsHalfAppendedWaitsForTheWriter) {
  ASSERT_EQ(Peer("writemany", "1 3"), "0");
  ASSERT_EQ(Peer("hold"), "-1");
  Append(kLength / 2);  // the first part of the writer's next record
  bool waited = false;
  std::function<void()> previous = platform::SetMessagePump([&] {
    if (waited) return;
    waited = true;
    Append(kLength / 2);
    peer_.Send("release 5 " + ident_);
  });
  const int32_t file = Open("T.DAT");
  platform::SetMessagePump(previous);
  EXPECT_TRUE(waited) << "the open waited for the writer";
  EXPECT_GT(file, 0) << "the open of a sound file";
  if (waited) {
    EXPECT_EQ(peer_.Receive(20000), "0");
  }
  EXPECT_FALSE(env_.Reported("zerst")) << "nothing reported destroyed";
  if (file > 0) {
    EXPECT_EQ(IdxGetRecCount(kTask, file), 3);
    EXPECT_EQ(IdxClose(kTask, file), idxResOk);
  }
}

// Many opens beside a writer that appends records all the while: every open
// answers a file.
TEST_F(OpenBesideWriterTest, ManyOpensBesideAWriterAllSucceed) {
  peer_.Send("writemany 5 " + ident_ + " 1 4000");
  int failures = 0;
  std::string first;
  for (int i = 0; i < 3000; ++i) {
    const int32_t file = Open("T.DAT");
    if (file <= 0) {
      if (failures++ == 0) first = std::to_string(i) + ": " + std::to_string(file);
      continue;
    }
    ASSERT_EQ(IdxClose(kTask, file), idxResOk);
  }
  EXPECT_EQ(failures, 0) << "first failed open " << first;
  EXPECT_EQ(peer_.Receive(120000), "0") << "the writer's writes";
  EXPECT_FALSE(env_.Reported("zerst")) << "nothing reported destroyed";
}

}  // namespace
