// A key-ordered walk of one program while another program rewrites a
// variable-length record longer than its slot, so that the record moves to
// the end of the data file: the walk answers every key once, in key order,
// in both directions and both lock modes. Each program is a process of its
// own (helpers/record_peer).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"

using namespace enginetest;

namespace {

// One program with one task, the file open.
class Program {
 public:
  Program(const std::string& lock_file, int task, bool network)
      : peer_(Helper("record_peer")), task_(std::to_string(task)) {
    EXPECT_EQ(peer_.Ask("silent"), "OK");
    EXPECT_EQ(peer_.Ask(network ? "network 1" : "network 0"), "OK");
    EXPECT_EQ(peer_.Ask("register " + task_ + " " + lock_file), "0");
  }
  ~Program() { peer_.Ask("quit " + task_); }
  std::string Create(const std::string& data_file) { return peer_.Ask("create " + task_ + " " + data_file); }
  void Open(const std::string& data_file) {
    file_ = peer_.Ask("open " + task_ + " " + data_file);
    ASSERT_GT(std::stoi(file_), 0) << file_;
  }
  std::string On(const std::string& command, const std::string& args = "") {
    return peer_.Ask(command + " " + task_ + " " + file_ + (args.empty() ? "" : " " + args));
  }

 private:
  AsyncPeer peer_;
  std::string task_;
  std::string file_ = "0";
};

std::string Key(int i) { return "K000000" + std::to_string(i); }

struct MoveCase {
  const char* what;
  bool forwards;
  int moved;         // the record the writer makes longer than its slot
  const char* rest;  // the walk after it: "<key>/<length>" each
};

// The reader stands on K0000005 (having read K0000001.. or K0000009.. up to
// it) when the writer moves a record.
const MoveCase kCases[] = {
    {"forwards, the record read last moved", true, 5, "K0000006/40 K0000007/40 K0000008/40 K0000009/40"},
    {"forwards, a record ahead moved", true, 7, "K0000006/40 K0000007/280 K0000008/40 K0000009/40"},
    {"backwards, the record read last moved", false, 5, "K0000004/40 K0000003/40 K0000002/40 K0000001/40"},
    {"backwards, a record ahead moved", false, 3, "K0000004/40 K0000003/280 K0000002/40 K0000001/40"},
};

class MovedRecordScanTest : public ::testing::TestWithParam<bool> {
 protected:
  bool Network() const { return GetParam(); }
  std::string data() const { return env_.file("V.DAT"); }
  std::string lock() const { return env_.file("LOCK.DAT"); }

  EngineEnv env_;
};

TEST_P(MovedRecordScanTest, AWalkAnswersEveryKeyOnceWhileAnotherProgramMovesARecord) {
  for (const MoveCase& c : kCases) {
    SCOPED_TRACE(c.what);
    RemoveFileAndItsObjects(env_.file("V.idx"));
    RemoveFileAndItsObjects(data());
    // Up to 300 bytes; key 1 the 8 bytes after the length words, key 2 four.
    WriteDefinition(data(), Definition('V', 300, {{4, 8, kaAlphaNumerisch}, {12, 4, kaAlphaNumerisch}}));
    Program writer(lock(), 1, Network());
    ASSERT_EQ(writer.Create(data()), "0");
    ASSERT_NO_FATAL_FAILURE(writer.Open(data()));
    for (int i = 1; i <= 9; ++i) ASSERT_EQ(writer.On("vput", Key(i) + " 40"), "0") << Key(i);

    Program reader(lock(), 2, Network());
    ASSERT_NO_FATAL_FAILURE(reader.Open(data()));
    const std::string step = c.forwards ? "vnext" : "vprev";
    ASSERT_EQ(reader.On("vstart", c.forwards ? "ge " + Key(1) : "gt " + Key(9)), "0");
    for (int n = 0; n < 5; ++n) {
      const int i = c.forwards ? 1 + n : 9 - n;
      ASSERT_EQ(reader.On(step), "0 " + Key(i) + " 40");
    }
    ASSERT_EQ(writer.On("vrewrite", Key(c.moved) + " 280"), "0");

    std::string rest;
    for (int n = 0; n < 10; ++n) {
      const std::string answer = reader.On(step);
      if (answer.rfind("0 ", 0) != 0) break;
      const std::string key = answer.substr(2, 8);
      rest += (rest.empty() ? "" : " ") + key + "/" + answer.substr(11);
    }
    EXPECT_EQ(rest, c.rest);
    IndexReport report = CheckIndexFile(env_.file("V.idx"));
    EXPECT_TRUE(report.ok()) << report.Summary();
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, MovedRecordScanTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Network" : "Local"; });

}  // namespace
