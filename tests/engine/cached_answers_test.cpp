// Two callers on one record file, each answering from its own caches (the
// index pages and the records it read or wrote, kept between calls): what
// one changes, the other's next call sees, by every road - a read by key,
// read next on a cursor that stands among the changes, after a rewrite, a
// delete, an insert into a freed slot and at the file's end - in local mode
// (the file's generation mark vouches for what is cached) and in network
// mode (the header's counter, read under the transaction lock), for two
// programs and for two tasks of one program (each task caches on its own).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"
#include "tests/engine/support/index_fixture.h"

using namespace enginetest;

namespace {

struct Road {
  const char* name;
  bool network;
  bool one_program;  // both callers are tasks of one program
};

// One task of a program (helpers/record_peer) with the file open.
class Caller {
 public:
  Caller(std::shared_ptr<AsyncPeer> program, int task) : program_(std::move(program)), task_(std::to_string(task)) {}
  std::string Register(const std::string& lock_file) { return program_->Ask("register " + task_ + " " + lock_file); }
  std::string Create(const std::string& data_file) { return program_->Ask("create " + task_ + " " + data_file); }
  void Open(const std::string& data_file) {
    ident_ = program_->Ask("open " + task_ + " " + data_file);
    ASSERT_GT(std::stoi(ident_), 0) << ident_;
  }
  // A command on the open file.
  std::string On(const std::string& command, const std::string& args = "") {
    return program_->Ask(command + " " + task_ + " " + ident_ + (args.empty() ? "" : " " + args));
  }
  std::string Quit() { return program_->Ask("quit " + task_); }

 private:
  std::shared_ptr<AsyncPeer> program_;
  std::string task_;
  std::string ident_;
};

std::string Key(int i) { return NumberKey(i, 4); }
std::string Fill(int i, char c) { return Key(i) + " " + std::string(1, c); }

std::shared_ptr<AsyncPeer> StartProgram(bool network) {
  auto program = std::make_shared<AsyncPeer>(Helper("record_peer"));
  EXPECT_EQ(program->Ask("silent"), "OK");
  EXPECT_EQ(program->Ask(network ? "network 1" : "network 0"), "OK");
  return program;
}

class CachedAnswersTest : public ::testing::TestWithParam<Road> {
 protected:
  void SetUp() override {
    WriteDefinition(data(), Definition('I', 16, {{0, 4, kaAlphaNumerisch}, {4, 4, kaAlphaNumerisch}}));
  }
  std::string data() const { return env_.file("T.DAT"); }
  std::string index() const { return env_.file("T.idx"); }
  std::string lock() const { return env_.file("LOCK.DAT"); }

  EngineEnv env_;
};

// A caller reads every record by key and in key order, so that its caches
// hold the file's pages and records.
void ReadAll(Caller& c, int records) {
  for (int i = 1; i <= records; ++i) ASSERT_EQ(c.On("get", Key(2 * i)), "0 .") << Key(2 * i);
  ASSERT_EQ(c.On("start", "1 " + Key(0)), "0");
  for (int i = 1; i <= records; ++i) ASSERT_EQ(c.On("nextget"), "0 " + Fill(2 * i, '.'));
}

TEST_P(CachedAnswersTest, NoCallerAnswersFromWhatAnotherChangedSince) {
  const Road road = GetParam();
  constexpr int kRecords = 80;  // keys 0002, 0004, ... 0160: several leaves
  std::shared_ptr<AsyncPeer> first = StartProgram(road.network);
  std::shared_ptr<AsyncPeer> second = road.one_program ? first : StartProgram(road.network);
  Caller a(first, 1), b(second, 2);
  ASSERT_EQ(a.Register(lock()), "0");
  ASSERT_EQ(b.Register(lock()), "0");
  ASSERT_EQ(a.Create(data()), "0");
  a.Open(data());
  b.Open(data());
  for (int i = 1; i <= kRecords; ++i) ASSERT_EQ(a.On("put", Fill(2 * i, '.')), "0");
  ReadAll(a, kRecords);
  ReadAll(b, kRecords);

  int count = kRecords;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int k = 10 + 40 * round;  // this round's keys: k .. k + 8
    const char mine = static_cast<char>('a' + round), theirs = static_cast<char>('A' + round);

    // Rewrites, each way: the rewritten record was cached by both.
    ASSERT_EQ(b.On("rewrite", Fill(k, theirs)), "0");
    EXPECT_EQ(a.On("get", Key(k)), std::string("0 ") + theirs) << "read by key after another's rewrite";
    ASSERT_EQ(a.On("rewrite", Fill(k, mine)), "0");
    EXPECT_EQ(b.On("get", Key(k)), std::string("0 ") + mine) << "the other way";

    // Read next on a cursor that stands before the changes.
    ASSERT_EQ(a.On("start", "1 " + Key(k)), "0");
    EXPECT_EQ(a.On("nextget"), "0 " + Fill(k, mine));
    ASSERT_EQ(b.On("rewrite", Fill(k + 2, theirs)), "0");
    EXPECT_EQ(a.On("nextget"), "0 " + Fill(k + 2, theirs)) << "read next after another's rewrite";
    ASSERT_EQ(b.On("put", Fill(k + 3, theirs)), "0");
    EXPECT_EQ(a.On("nextget"), "0 " + Fill(k + 3, theirs)) << "read next after another's insert";
    ASSERT_EQ(b.On("delete", Key(k + 4)), "0");
    EXPECT_EQ(a.On("nextget"), "0 " + Fill(k + 6, '.')) << "read next after another's delete";

    // A delete, then an insert that takes the freed slot (the same place in
    // the data file as the record both had cached).
    ASSERT_EQ(b.On("delete", Key(k)), "0");
    EXPECT_EQ(a.On("get", Key(k)), "-5 -") << "read by key after another's delete";
    ASSERT_EQ(b.On("put", Fill(k + 1, theirs)), "0");
    EXPECT_EQ(a.On("get", Key(k + 1)), std::string("0 ") + theirs) << "an insert into the freed slot";
    EXPECT_EQ(a.On("get", Key(k)), "-5 -");
    ASSERT_EQ(a.On("delete", Key(k + 6)), "0");
    EXPECT_EQ(b.On("get", Key(k + 6)), "-5 -") << "the other way";
    ASSERT_EQ(a.On("put", Fill(k + 6, mine)), "0");
    EXPECT_EQ(b.On("get", Key(k + 6)), std::string("0 ") + mine);

    // An insert at the file's end.
    ASSERT_EQ(b.On("put", Fill(9000 + round, theirs)), "0");
    EXPECT_EQ(a.On("get", Key(9000 + round)), std::string("0 ") + theirs) << "read by key after another's insert";
    count += 1;
    EXPECT_EQ(a.On("count"), std::to_string(count));
  }
  EXPECT_EQ(a.On("close"), "0");
  EXPECT_EQ(b.On("close"), "0");
  EXPECT_EQ(a.Quit(), "0");
  EXPECT_EQ(b.Quit(), "0");
  IndexReport report = CheckIndexFile(index());
  EXPECT_TRUE(report.ok()) << report.Summary();
}

INSTANTIATE_TEST_SUITE_P(Roads, CachedAnswersTest,
                         ::testing::Values(Road{"TwoProgramsLocal", false, false}, Road{"TwoProgramsNetwork", true, false},
                                           Road{"TwoTasksOfOneProgramLocal", false, true},
                                           Road{"TwoTasksOfOneProgramNetwork", true, true}),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

}  // namespace
