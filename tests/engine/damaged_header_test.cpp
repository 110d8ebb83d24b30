// Damaged header fields of an index file: every position the engine takes
// from the header or a list page is checked before it is used (on a record
// boundary, inside the file, a free slot; a page of the kind the list
// says), and the header's record length must fit the data file. A damaged
// field is reported and the change refused; no live record is overwritten
// or lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/engine/support/export_fixture.h"
#include "tests/engine/support/index_checker.h"

using namespace enginetest;

namespace {

constexpr int kRecords = 200;  // two levels in every tree

std::string Key(int i) {
  std::string digits = std::to_string(i);
  return std::string(4 - digits.size(), '0') + digits;
}

class DamagedHeaderTest : public ExportTest {
 public:
  using ExportTest::Path;

  // ADR.DAT with kRecords records (key 2 repeats, so duplicate pages are in
  // use) of which 1..5 are deleted again (their positions are on the
  // header's list); closed.
  void SetUp() override {
    ExportTest::SetUp();
    ASSERT_EQ(CreateStandard("ADR.DAT"), idxResOk);
    const int32_t file = Open("ADR.DAT");
    for (int i = 1; i <= kRecords; ++i) {
      std::string rec = Rec(Key(i), i % 2 ? "AA" : "BB", i, "x");
      ASSERT_EQ(IdxWrite(kTask, file, rec.data()), idxResOk);
    }
    for (int i = 1; i <= 5; ++i) {
      std::string rec = Rec(Key(i));
      ASSERT_EQ(IdxDelete(kTask, file, rec.data()), idxResOk);
    }
    ASSERT_EQ(IdxClose(kTask, file), idxResOk);
    index_ = qeltest::ReadFileBytes(Path("ADR.idx"));
    data_ = qeltest::ReadFileBytes(Path("ADR.DAT"));
  }

  // The header's values and pages of the sound file.
  int32_t Root(int k) const { return I32At(index_, 18 + 12 * static_cast<size_t>(k - 1) + 3); }
  // A leaf of key k (the first child of its root).
  int32_t Leaf(int k) const { return I32At(index_, static_cast<size_t>(Root(k)) + 2); }
  int32_t Live(int i) const { return (i - 1) * kRecLen; }

  // Writes the index with a field changed.
  void Damage(size_t offset, const std::string& bytes) {
    std::string damaged = index_;
    damaged.replace(offset, bytes.size(), bytes);
    qeltest::WriteFileBytes(Path("ADR.idx"), damaged);
  }

  // Every record 6..kRecords reads back as written, and the data file holds
  // no other bytes than before but for `changed_from` on.
  void ExpectRecordsIntact(int32_t file) {
    for (int i = 6; i <= kRecords; ++i) {
      std::string rec = Rec(Key(i));
      ASSERT_EQ(IdxRead(kTask, file, rec.data()), idxResOk) << Key(i);
      ASSERT_EQ(rec, Rec(Key(i), i % 2 ? "AA" : "BB", i, "x")) << Key(i);
    }
    // (The slots of the five deleted records may take new ones.)
    const size_t live = 5 * kRecLen;
    std::string now = qeltest::ReadFileBytes(Path("ADR.DAT"));
    EXPECT_TRUE(now.substr(live, data_.size() - live) == data_.substr(live)) << "no record was overwritten";
  }

  // The records read in the order of key k.
  int32_t CountByKey(int32_t file, int32_t k) {
    std::string rec(kRecLen, '\0');
    if (IdxStartGroeGleich(kTask, file, rec.data(), k) != idxResOk) return 0;
    int32_t count = 0;
    while (IdxReadNext(kTask, file, rec.data()) == idxResOk) ++count;
    return count;
  }

  std::string index_;
  std::string data_;
};

}  // namespace

// ---- positions of the deleted-position list ----

struct DeletedEntryCase {
  const char* what;
  std::function<int32_t(const DamagedHeaderTest&)> position;
};

TEST_F(DamagedHeaderTest, AFreedPositionThatCannotBeFreeIsReportedAndNotReused) {
  const DeletedEntryCase cases[] = {
      {"a live record", [](const DamagedHeaderTest& t) { return t.Live(100); }},
      {"not on a record boundary", [](const DamagedHeaderTest&) { return 5 * kRecLen + 3; }},
      {"past the end of the data file", [](const DamagedHeaderTest&) { return (kRecords + 50) * kRecLen; }},
      {"negative", [](const DamagedHeaderTest&) { return -kRecLen; }},
  };
  for (const DeletedEntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The last of the five entries is the one the next write takes.
    Damage(753 + 4 * 4, LE32(c.position(*this)));
    const int32_t file = Open("ADR.DAT");
    ASSERT_GT(file, 0);
    env_.Clear();
    std::string rec = Rec("9999", "CC", 9999, "new");
    EXPECT_EQ(IdxWrite(kTask, file, rec.data()), idxResWriteFailed);
    EXPECT_TRUE(env_.Reported("zerst"));
    ExpectRecordsIntact(file);
    EXPECT_EQ(IdxGetRecCount(kTask, file), kRecords - 5);
    ASSERT_EQ(IdxClose(kTask, file), idxResOk);
    EXPECT_EQ(U16At(qeltest::ReadFileBytes(Path("ADR.idx")), 751), 5) << "the list stays as it was";
  }
}

// ---- pages the header's lists lead to ----

struct ListHeadCase {
  const char* what;
  size_t offset;  // the header field
  std::function<void(DamagedHeaderTest&)> extra;
  // What makes the engine follow the field.
  std::function<int32_t(int32_t file)> action;
};

TEST_F(DamagedHeaderTest, AListHeadAtAPageOfAnotherKindIsReportedAndNotUsed) {
  auto write_new = [](int32_t file) {
    // New keys at the end of every tree until pages must be split and new
    // pages are taken.
    int32_t result = idxResOk;
    for (int i = 0; i < 150 && result == idxResOk; ++i) {
      std::string rec = Rec("Z" + Key(i).substr(1), "AA", 9000 + i, "new");
      result = IdxWrite(kTask, file, rec.data());
    }
    return result;
  };
  auto write_duplicate = [](int32_t file) {
    // A key 2 value that one record holds: the second takes a free slot.
    std::string first = Rec("Z001", "QQ", 1, "dup");
    std::string second = Rec("Z002", "QQ", 2, "dup");
    int32_t result = IdxWrite(kTask, file, first.data());
    return result == idxResOk ? IdxWrite(kTask, file, second.data()) : result;
  };
  auto delete_one = [](int32_t file) {
    std::string rec = Rec(Key(150));
    return IdxDelete(kTask, file, rec.data());
  };
  auto take_freed = [](int32_t file) {
    std::string rec = Rec("Z002", "AA", 2, "new");
    return IdxWrite(kTask, file, rec.data());
  };
  const ListHeadCase cases[] = {
      {"free page chain at a leaf", 2037, {}, write_new},
      {"free page chain at a root", 2037, {}, write_new},
      {"duplicate pages at a leaf of key 1", 746, {}, write_duplicate},
      // With the header's 320 entries full, a delete pushes onto the list page.
      {"deleted-position list at a leaf (push)", 2033,
       [](DamagedHeaderTest& t) {
         std::string damaged = qeltest::ReadFileBytes(t.Path("ADR.idx"));
         damaged.replace(751, 2, LE16(320));
         for (int i = 0; i < 320; ++i) damaged.replace(753 + 4 * static_cast<size_t>(i), 4, LE32(t.Live(1)));
         qeltest::WriteFileBytes(t.Path("ADR.idx"), damaged);
       },
       delete_one},
      // With no entry in the header, a write pops from the list page.
      {"deleted-position list at a leaf (pop)", 2033,
       [](DamagedHeaderTest& t) {
         std::string damaged = qeltest::ReadFileBytes(t.Path("ADR.idx"));
         damaged.replace(751, 2, LE16(0));
         qeltest::WriteFileBytes(t.Path("ADR.idx"), damaged);
       },
       take_freed},
  };
  for (const ListHeadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t page = std::string(c.what).find("root") != std::string::npos ? Root(2) : Leaf(1);
    Damage(c.offset, LE32(page));
    if (c.extra) c.extra(*this);
    const int32_t file = Open("ADR.DAT");
    ASSERT_GT(file, 0);
    env_.Clear();
    EXPECT_NE(c.action(file), idxResOk);
    EXPECT_TRUE(env_.Reported("zerst"));
    ExpectRecordsIntact(file);
    ASSERT_EQ(IdxClose(kTask, file), idxResOk);
    // Every tree still holds every record (none was lost with a page taken
    // for something else).
    const int32_t reopened = Open("ADR.DAT");
    ASSERT_GT(reopened, 0);
    const int32_t count = IdxGetRecCount(kTask, reopened);
    EXPECT_GE(count, kRecords - 5);
    for (int32_t k = 2; k <= 3; ++k) EXPECT_EQ(CountByKey(reopened, k), count) << "key " << k;
    ASSERT_EQ(IdxClose(kTask, reopened), idxResOk);
  }
}

// ---- the record length ----

TEST_F(DamagedHeaderTest, ARecordLengthThatDoesNotFitTheDataFileIsRefused) {
  for (int32_t rec_len : {60, 0x7FFFFFFF}) {
    SCOPED_TRACE(rec_len);
    Damage(13, LE32(rec_len));
    env_.Clear();
    EXPECT_EQ(Open("ADR.DAT"), idxResOpenFailed);
    EXPECT_TRUE(env_.Reported("zerst"));
    EXPECT_TRUE(qeltest::ReadFileBytes(Path("ADR.DAT")) == data_);
  }
  // A length the file's size happens to fit (32 = 2 x 16): a record that
  // does not lie on its boundaries is refused, not read.
  Damage(13, LE32(2 * kRecLen));
  const int32_t file = Open("ADR.DAT");
  ASSERT_GT(file, 0);
  env_.Clear();
  std::string rec = Rec(Key(8)) + std::string(64, '#');  // record 8 lies at 112
  EXPECT_NE(IdxRead(kTask, file, rec.data()), idxResOk);
  EXPECT_EQ(rec.substr(kRecLen), std::string(64, '#')) << "nothing read";
  EXPECT_TRUE(env_.Reported("Satzgrenze"));
  EXPECT_TRUE(qeltest::ReadFileBytes(Path("ADR.DAT")) == data_);
}
