// A program that appends articles through a table is killed at random
// moments while two others append to the same table: the table never
// refuses an append afterwards, every append that was answered is there,
// the one the kill hit is there whole or not at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "dataset/errors/TQELDataSetException.h"
#include "tests/dataset/support/qel_table_fixture.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using namespace qeltest;

constexpr int kKills = 20;

class QELKilledAppender : public QELTableTest {
 protected:
  std::unique_ptr<PeerProcess> Peer() {
    auto peer = std::make_unique<PeerProcess>(std::string(QEL_TEST_HELPER_DIR) + "/qeldataset_peer");
    EXPECT_EQ(peer->Ask("load " + vornixtest::RealEngineFile()), "ok");
    EXPECT_EQ(peer->Ask("open C:\\DATEN\\ARTIKEL 1"), "ok");
    return peer;
  }
  // The log's lines: "I <nr>" before a post, "D <nr>" after it.
  static std::map<int32_t, bool> ReadLog(const std::string& path) {
    std::map<int32_t, bool> posts;  // nr -> answered
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      char kind = 0;
      int32_t nr = 0;
      if (!(fields >> kind >> nr)) continue;  // a line cut by a kill
      if (kind == 'D') posts[nr] = true;
      else posts.emplace(nr, false);
    }
    return posts;
  }
  // The record of an append: NR and NAME "a<nr>" as the peer posts them.
  ::testing::AssertionResult Whole(int32_t nr) {
    const std::vector<uint8_t> stored = Stored(nr);
    const std::string name = "a" + std::to_string(nr);
    if (stored.empty()) return ::testing::AssertionFailure() << nr << " is missing";
    if (std::string(stored.begin() + 6, stored.begin() + 6 + static_cast<long>(name.size())) != name)
      return ::testing::AssertionFailure() << nr << " is not whole";
    return ::testing::AssertionSuccess();
  }

  TempDir logs_;
};

TEST_F(QELKilledAppender, AnAppenderKilledAtRandomLeavesATableEveryoneAppendsTo) {
  auto b = Peer();
  auto c = Peer();
  const std::string log_a = logs_.file("a.log"), log_b = logs_.file("b.log"), log_c = logs_.file("c.log");
  std::mt19937 random(49);
  int32_t next = 1;
  for (int kill = 0; kill < kKills; ++kill) {
    // The two others append meanwhile, 15 records each round.
    ASSERT_TRUE(b->Send("appendlog " + std::to_string(100000 + 15 * kill) + " 15 " + log_b));
    ASSERT_TRUE(c->Send("appendlog " + std::to_string(200000 + 15 * kill) + " 15 " + log_c));
    auto a = Peer();
    const size_t before = ReadLog(log_a).size();
    ASSERT_TRUE(a->Send("appendlog " + std::to_string(next) + " 100000 " + log_a));
    // Killed while it appends: once it has begun, at a random moment.
    for (int wait = 0; wait < 10000 && ReadLog(log_a).size() == before; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    a->Kill();
    const std::map<int32_t, bool> posts = ReadLog(log_a);
    if (!posts.empty()) next = posts.rbegin()->first + 1;
    // The others never see a refusal.
    ASSERT_EQ(b->ReadAnswer("appendlog"), "ok") << "round " << kill;
    ASSERT_EQ(c->ReadAnswer("appendlog"), "ok") << "round " << kill;
  }

  int32_t expected = 0;
  for (const std::string& log : {log_b, log_c})
    for (const auto& [nr, answered] : ReadLog(log)) {
      EXPECT_TRUE(answered) << nr;
      EXPECT_TRUE(Whole(nr));
      ++expected;
    }
  int32_t unanswered = 0, found = 0;
  for (const auto& [nr, answered] : ReadLog(log_a)) {
    if (answered) {
      EXPECT_TRUE(Whole(nr)) << "an append answered ok is lost";
      ++expected;
    } else if (!Stored(nr).empty()) {
      EXPECT_TRUE(Whole(nr)) << "the append the kill hit";
      ++expected;
      ++found;
    } else {
      ++unanswered;
    }
  }
  EXPECT_EQ(StoredCount(), expected) << "nothing else: " << unanswered << " appends the kills hit are absent, " << found
                                     << " there";
  // And this program appends on.
  TQELTable& t = Table(5);
  t.Open();
  t.Append();
  t.FieldByName(u"NR")->SetAsInteger(999999);
  t.FieldByName(u"NAME")->SetAsString(u"a999999");
  EXPECT_NO_THROW(t.Post());
  EXPECT_TRUE(Whole(999999));
}

// A change the engine refuses because the file is damaged (from outside:
// its modify flag set with no journal of any change) is named so, with the
// engine's report, and not as a key that exists.
TEST_F(QELKilledAppender, AFileDamagedFromOutsideIsNamedAsDamagedNotAsAKeyThatExists) {
  WriteNumbered(3);
  std::string index;
  for (const auto& entry : std::filesystem::directory_iterator(NativePath(u"C:\\DATEN")))
    if (entry.path().extension() == ".idx" || entry.path().extension() == ".IDX") index = entry.path().string();
  ASSERT_FALSE(index.empty());
  TQELTable& t = Table(5);
  t.Open();
  // A key that exists is one.
  t.Append();
  t.FieldByName(u"NR")->SetAsInteger(2);
  try {
    t.Post();
    FAIL() << "posted";
  } catch (const TQELDataSetException& e) {
    EXPECT_EQ(e.Message(), u"Datensatz ist bereits vorhanden");
  }
  t.Cancel();
  std::string bytes = ReadFileBytes(index);
  bytes[2041] = 1;
  WriteFileBytes(index, bytes);
  for (const int32_t nr : {4, 2}) {
    SCOPED_TRACE(nr);
    t.Append();
    t.FieldByName(u"NR")->SetAsInteger(nr);
    try {
      t.Post();
      FAIL() << "posted";
    } catch (const TQELDataSetException& e) {
      EXPECT_EQ(e.ErrCode(), -9);
      if (nr == 4)
        EXPECT_EQ(e.Message(), u"DBFehler : -9 bei File ist zerst\u00F6rt! Bitte reorganisieren! [C:\\DATEN\\ARTIKEL.DAT]");
      else
        EXPECT_EQ(e.Message(), u"Datensatz ist bereits vorhanden") << "a key that exists is still one";
    }
    t.Cancel();
  }
  EXPECT_EQ(StoredCount(), 3);
}

}  // namespace
