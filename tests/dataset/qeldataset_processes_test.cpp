// Datasets of two processes on one table: a change made between a read and
// an edit is seen and kept, a record another process edits, re-keys or
// deletes cannot be edited, and auto-increment numbers of two processes
// never repeat.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dataset/errors/TQELDataSetException.h"
#include "tests/dataset/support/qel_table_fixture.h"
#include "tests/testsupport/peer_process.h"

namespace {

using namespace qeltest;

class QELProcesses : public QELTableTest {
 protected:
  std::unique_ptr<PeerProcess> Peer(const std::string& table = "C:\\DATEN\\ARTIKEL") {
    auto peer = std::make_unique<PeerProcess>(std::string(QEL_TEST_HELPER_DIR) + "/qeldataset_peer");
    EXPECT_EQ(peer->Ask("load " + vornixtest::RealEngineFile()), "ok");
    EXPECT_EQ(peer->Ask("open " + table + " 1"), "ok");
    return peer;
  }
};

TEST_F(QELProcesses, AChangeBetweenReadAndEditIsSeenAndKept) {
  WriteNumbered(6);
  TQELTable& a = Table(5);
  a.Open();
  // Last fills the buffers 2..6 backwards: the record access object is left
  // on record 2, so A's copy of it is all it has read of it.
  a.Last();
  a.MoveBy(-4);
  ASSERT_EQ(Nr(a), 2);
  auto b = Peer();
  ASSERT_EQ(b->Ask("goto 2"), "ok");
  ASSERT_EQ(b->Ask("edit"), "ok");
  ASSERT_EQ(b->Ask("set NAME X"), "ok");
  ASSERT_EQ(b->Ask("post"), "ok");

  a.Edit();  // reads the record again: B's change shows
  EXPECT_EQ(a.FieldByName(u"NAME")->AsString(), u"X");
  a.FieldByName(u"PREIS")->SetAsFloat(77.5);
  a.Post();
  const std::vector<uint8_t> stored = Stored(2);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(std::string(stored.begin() + 6, stored.begin() + 8), "X ");
  EXPECT_EQ(std::string(stored.begin() + 30, stored.begin() + 38), " 0007750");
}

TEST_F(QELProcesses, ARecordAnotherProcessEditsCannotBeEdited) {
  WriteNumbered(3);
  TQELTable& a = Table(5);
  a.Open();
  a.Next();
  auto b = Peer();
  ASSERT_EQ(b->Ask("goto 2"), "ok");
  ASSERT_EQ(b->Ask("edit"), "ok");
  try {
    a.Edit();
    FAIL() << "edited";
  } catch (const TQELLockError& e) {
    EXPECT_EQ(e.ErrCode(), -1020);
    EXPECT_EQ(e.Message(), u"Der aktuelle Record ist gelockt !");
  }
  EXPECT_EQ(a.State(), dsBrowse);
  // Another record is free, and the record is free again after B's cancel.
  a.Next();
  a.Edit();
  a.Cancel();
  ASSERT_EQ(b->Ask("cancel"), "ok");
  a.Prior();
  a.Edit();
  EXPECT_EQ(a.State(), dsEdit);
  // Now A holds it: B is refused.
  EXPECT_EQ(b->Ask("edit").substr(0, 18), "EXC TQELLockError ");
  a.Post();
  EXPECT_EQ(b->Ask("edit"), "ok");
  ASSERT_EQ(b->Ask("cancel"), "ok");
}

TEST_F(QELProcesses, ARecordReKeyedOrDeletedBeforeTheEditCannotBeEdited) {
  WriteNumbered(5);
  TQELTable& a = Table(5);
  a.Open();  // the buffers hold 1..5
  a.Next();
  ASSERT_EQ(Nr(a), 2);
  auto b = Peer();
  ASSERT_EQ(b->Ask("goto 2"), "ok");
  ASSERT_EQ(b->Ask("edit"), "ok");
  ASSERT_EQ(b->Ask("set NR 20"), "ok");
  ASSERT_EQ(b->Ask("post"), "ok");
  ASSERT_EQ(b->Ask("goto 3"), "ok");
  ASSERT_EQ(b->Ask("delete"), "ok");

  for (const int32_t nr : {2, 3}) {
    SCOPED_TRACE(nr);
    while (Nr(a) != nr) a.Next();  // A's buffer still shows the old record
    try {
      a.Edit();
      FAIL() << "edited a record that is gone";
    } catch (const TQELDataSetException& e) {
      EXPECT_EQ(e.Message(), u"DBFehler : -5 bei InternalEdit [C:\\DATEN\\ARTIKEL.DAT]");
    }
    EXPECT_EQ(a.State(), dsBrowse);
  }
  // A holds no lock: B edits the re-keyed record, A another one.
  ASSERT_EQ(b->Ask("goto 20"), "ok");
  EXPECT_EQ(b->Ask("edit"), "ok");
  EXPECT_EQ(b->Ask("cancel"), "ok");
  a.Next();
  ASSERT_EQ(Nr(a), 4);
  a.Edit();
  a.FieldByName(u"NAME")->SetAsString(u"A");
  a.Post();
  EXPECT_EQ(StoredCount(), 4);
  EXPECT_TRUE(Stored(2).empty());
  EXPECT_FALSE(Stored(20).empty());
}

TEST_F(QELProcesses, TwoProcessesAppendingNumberedRecordsNeverRepeatANumber) {
  CreateRecordFile(AutoIncTable(), u"C:\\DATEN\\AUTOINC.DAT");
  auto b = Peer("C:\\DATEN\\AUTOINC");
  auto c = Peer("C:\\DATEN\\AUTOINC");
  ASSERT_TRUE(b->Send("appendauto 200"));
  ASSERT_TRUE(c->Send("appendauto 200"));
  EXPECT_EQ(b->ReadAnswer("appendauto 200"), "ok");
  EXPECT_EQ(c->ReadAnswer("appendauto 200"), "ok");
  TQELTable& t = Table(5, u"C:\\DATEN\\AUTOINC");
  t.Open();
  std::set<int32_t> numbers;
  int32_t records = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    numbers.insert(Nr(t));
    ++records;
  }
  EXPECT_EQ(records, 400);
  EXPECT_EQ(numbers.size(), 400u);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 400);
}

}  // namespace
