// Filters and range reads of a record file: filter groups (OR) of ranges
// (AND), ranges on the started key that end a read, numeric and upper-cased
// keys (where counts and reads must agree), detached chains, the range
// count with its ordinal, the table window and the absolute read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "engine/cache/cIdxCache.h"
#include "engine/data/DataFile.h"
#include "engine/filters/cFilterChain.h"
#include "engine/io/FileErrors.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"

using namespace enginetest;

namespace {

constexpr int32_t kTask = 63;
constexpr int32_t kRecLen = 20;

// Test records (20 bytes): key 1 "A" at 0 (4 bytes, text), key 2 "B" at 4
// (2, text), key 3 at 6 (int32 little-endian, numeric), key 4 at 10 (6,
// upper-cased text).
std::string Rec(const std::string& a, const std::string& b = "  ", int32_t n = 0, const std::string& g = "      ") {
  return Record(kRecLen, {{0, a}, {4, b}, {6, LE32(n)}, {10, g}});
}

class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = env_.file("FLT.DAT");
    WriteDefinition(
        path_,
        Definition('I', kRecLen,
                   {{0, 4, kaAlphaNumerisch}, {4, 2, kaAlphaNumerisch}, {6, 4, kaNumerisch}, {10, 6, kaAlphaGross}}));
    DataFile maker(&cache_, nullptr);
    ASSERT_TRUE(maker.CreateFromDef(Utf8ToAnsi(path_))) << TakeWorkError(kTask);
    file_ = std::make_unique<DataFile>(&cache_, nullptr);
    ASSERT_TRUE(file_->Open(Utf8ToAnsi(path_))) << TakeWorkError(kTask);
  }

  int32_t Write(std::string rec) {
    int32_t position = -1;
    EXPECT_TRUE(file_->Write(rec.data(), &position)) << TakeWorkError(kTask);
    return position;
  }
  bool Filter(int32_t no, const std::string& start, const std::string& end, int32_t offset0, char kind = 'A') {
    return file_->SetFilter(no, start, kind, static_cast<int32_t>(start.size()), offset0 + 1, end);
  }
  // Key 1 of every record read after a greater-or-equal start of key k at
  // the record's key bytes, forwards (or backwards).
  std::vector<std::string> ReadAll(int k, const std::string& from, bool forward = true) {
    std::string buffer = from;
    EXPECT_TRUE(file_->StartGroeGleich(buffer.data(), k)) << TakeWorkError(kTask);
    std::vector<std::string> keys;
    for (;;) {
      bool ok = forward ? file_->ReadNext(buffer.data(), nullptr) : file_->ReadPrev(buffer.data(), false, nullptr);
      if (!ok) break;
      keys.push_back(buffer.substr(0, 4));
    }
    EXPECT_EQ(TakeWorkError(kTask), kWeEndOfFile);
    return keys;
  }
  int32_t Count(int k, const std::string& start_record, const std::string& end_key, int32_t position = -1,
                int32_t* ordinal = nullptr) {
    int32_t dummy = 0;
    return file_->GetRecCountInRange(k, start_record.data(), end_key.data(), position,
                                     ordinal != nullptr ? ordinal : &dummy);
  }

  EngineEnv env_;
  cIdxCache cache_{kTask};
  std::string path_;
  std::unique_ptr<DataFile> file_;
};

using KeyList = std::vector<std::string>;

}  // namespace

TEST_F(FilterTest, GroupsAreJoinedByOrAndTheRangesOfAGroupByAnd) {
  Write(Rec("0015", "X"));
  Write(Rec("0016", "Y"));
  Write(Rec("0020", "X"));
  Write(Rec("0050", "Y"));
  Write(Rec("0051", "X"));
  // Group 1: A from 0010 to 0019 and B from X to X; group 2: A 0050.
  ASSERT_TRUE(Filter(1, "0010", "0019", 0));
  ASSERT_TRUE(Filter(1, "X", "X", 4));
  ASSERT_TRUE(Filter(2, "0050", "0050", 0));
  EXPECT_EQ(ReadAll(1, Rec("")), (KeyList{"0015", "0050"}));
  EXPECT_EQ(ReadAll(2, Rec("")), (KeyList{"0015", "0050"})) << "the same records by another key";
  EXPECT_EQ(ReadAll(1, Rec("9999"), false), (KeyList{"0050", "0015"}));
  // Filters do not apply to the counts.
  EXPECT_EQ(file_->GetRecCount(), 5);
  file_->ClearFilters();
  EXPECT_EQ(ReadAll(1, Rec("")).size(), 5u);
}

TEST_F(FilterTest, ARangeOnTheStartedKeyEndsTheReadAndASecondGroupOnlySkips) {
  for (int i = 0; i <= 300; i += 10) Write(Rec(NumberKey(i, 4), i == 300 ? "Z " : "  "));
  ASSERT_TRUE(Filter(1, "0100", "0199", 0));
  EXPECT_EQ(ReadAll(1, Rec("0150")), (KeyList{"0150", "0160", "0170", "0180", "0190"}));
  EXPECT_EQ(ReadAll(1, Rec("0150"), false), (KeyList{"0140", "0130", "0120", "0110", "0100"}));
  // A second group opens the bounds: the read walks on to the end and only
  // skips, so it finds the record of the second group.
  ASSERT_TRUE(Filter(2, "Z ", "Z ", 4));
  EXPECT_EQ(ReadAll(1, Rec("0150")), (KeyList{"0150", "0160", "0170", "0180", "0190", "0300"}));
}

TEST_F(FilterTest, TheStopComesFromTheBoundsOfTheOnlyGroup) {
  cFilterChain chain;
  const cStartedKey key{0, 4, kaAlphaNumerisch};
  chain.Add(1, "0100", 'A', 4, 1, "0199");
  chain.Add(1, "X", 'A', 1, 5, "X");
  bool stop = false;
  EXPECT_TRUE(chain.Passes("0150X", key, true, &stop));
  EXPECT_FALSE(chain.Passes("0150Y", key, true, &stop));
  EXPECT_FALSE(stop) << "a record that only fails another range does not end the read";
  EXPECT_FALSE(chain.Passes("0200X", key, true, &stop));
  EXPECT_TRUE(stop);
  EXPECT_FALSE(chain.Passes("0099X", key, true, &stop));
  EXPECT_FALSE(stop) << "forwards only the high bound stops";
  EXPECT_FALSE(chain.Passes("0099X", key, false, &stop));
  EXPECT_TRUE(stop);
  EXPECT_EQ(chain.LowBound(), "0100");
  EXPECT_EQ(chain.HighBound(), "0199");
  EXPECT_EQ(chain.Groups().front().ranges.front().offset, 1) << "the range on the key is tested first";
  // Not on the started key (another key is started): no stop at all.
  chain.ResetBounds();
  EXPECT_FALSE(chain.Passes("0200X", cStartedKey{4, 1, kaAlphaNumerisch}, true, &stop));
  EXPECT_FALSE(stop);
  // Two groups: the bounds are open.
  chain.Add(2, "Q", 'A', 1, 5, "Q");
  chain.ResetBounds();
  EXPECT_FALSE(chain.Passes("0200X", key, true, &stop));
  EXPECT_FALSE(stop);
  EXPECT_EQ(chain.HighBound(), std::string(4, '\xFF'));
}

TEST_F(FilterTest, NumericRangesPassByValueWhetherGivenAsNumbersOrAsStoredBytes) {
  const std::vector<int32_t> values = {1, 5, 10, 255, 256, 300, 301, 70000};
  for (size_t i = 0; i < values.size(); ++i) Write(Rec(NumberKey(static_cast<int>(i), 4), "  ", values[i]));
  // Kind N over another key's order.
  ASSERT_TRUE(Filter(1, LE32(5), LE32(300), 6, 'N'));
  EXPECT_EQ(ReadAll(1, Rec("")), (KeyList{"0001", "0002", "0003", "0004", "0005"}));
  // The dataset layer passes the stored bytes with kind A: on the numeric key
  // itself the range is taken in the key's order, so the read passes and
  // stops by value, and the count of the same range agrees.
  file_->ClearFilters();
  ASSERT_TRUE(Filter(1, LE32(5), LE32(300), 6, 'A'));
  const KeyList read = ReadAll(3, Rec("", "  ", 5));
  EXPECT_EQ(read, (KeyList{"0001", "0002", "0003", "0004", "0005"}));
  EXPECT_EQ(Count(3, Rec("", "  ", 5), LE32(300)), static_cast<int32_t>(read.size()));
  EXPECT_EQ(Count(3, Rec("", "  ", 0), LE32(10)), 3) << "1, 5 and 10: the end compares as a number";
  EXPECT_EQ(Count(3, Rec("", "  ", 256), std::string(4, '\xFF')), 4);
}

TEST_F(FilterTest, UpperCasedKeysCountAndReadTheSameRecordsWhateverTheCaseOfTheBounds) {
  Write(Rec("0001", "  ", 0, "meier "));
  Write(Rec("0002", "  ", 0, "Meyer "));
  Write(Rec("0003", "  ", 0, "M\xDCLLER"));
  Write(Rec("0004", "  ", 0, "m\xFCller"));
  Write(Rec("0005", "  ", 0, "Schmid"));
  Write(Rec("0006", "  ", 0, "Lehner"));
  for (const std::string& lead : {std::string("M"), std::string("m")}) {
    SCOPED_TRACE(lead);
    file_->ClearFilters();
    const std::string start = lead + std::string(5, '\0'), end = lead + std::string(5, '\xFF');
    ASSERT_TRUE(Filter(1, start, end, 10));
    const KeyList read = ReadAll(4, Rec("", "  ", 0, start));
    EXPECT_EQ(read, (KeyList{"0001", "0002", "0003", "0004"}));
    EXPECT_EQ(Count(4, Rec("", "  ", 0, start), end), 4);
    EXPECT_EQ(ReadAll(4, Rec("", "  ", 0, "zzzzzz"), false), (KeyList{"0004", "0003", "0002", "0001"}));
  }
}

TEST_F(FilterTest, DetachedChainsComeBackByTheirHandleAndUnknownHandlesAreRefused) {
  for (int i = 1; i <= 6; ++i) Write(Rec(NumberKey(i, 4)));
  ASSERT_TRUE(Filter(1, "0001", "0002", 0));
  const int32_t first = file_->NewFilter();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(ReadAll(1, Rec("")).size(), 6u) << "the file is left without filter";
  ASSERT_TRUE(Filter(1, "0005", "0006", 0));
  EXPECT_EQ(ReadAll(1, Rec("")), (KeyList{"0005", "0006"}));
  const int32_t second = file_->NewFilter();
  EXPECT_EQ(second, 2);
  file_->SetOldFilter(first);
  EXPECT_EQ(ReadAll(1, Rec("")), (KeyList{"0001", "0002"}));
  // A handle that was put back, or was never given out, finds nothing: the
  // current chain stays and the slip is reported.
  env_.Clear();
  for (int32_t unknown : {first, 0, 99, -7}) file_->SetOldFilter(unknown);
  EXPECT_TRUE(env_.Reported("OldFilter ! Found"));
  EXPECT_EQ(ReadAll(1, Rec("")), (KeyList{"0001", "0002"}));
  file_->SetOldFilter(second);
  EXPECT_EQ(ReadAll(1, Rec("")), (KeyList{"0005", "0006"}));
}

TEST_F(FilterTest, RangesOutsideTheRecordAreRefused) {
  const std::string v(20, 'x');
  struct Case {
    int32_t offset;  // 1-based
    int32_t length;
    bool added;
  } cases[] = {{1, 20, true},  {20, 1, true}, {1, 21, false},  {20, 2, false},        {0, 4, false},
               {-3, 4, false}, {5, 0, false}, {1, 256, false}, {2147483647, 1, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(file_->SetFilter(1, v, 'A', c.length, c.offset, v), c.added) << c.offset << "," << c.length;
  }
  EXPECT_FALSE(file_->SetFilter(1, "ab", 'A', 4, 1, "abcd")) << "a value shorter than the length";
  EXPECT_EQ(file_->GetRecLength(), kRecLen);
}

TEST_F(FilterTest, TheRangeCountGivesTheOrdinalOfAPositionAmongEqualKeys) {
  std::vector<int32_t> positions;
  for (int i = 1; i <= 9; ++i) positions.push_back(Write(Rec(NumberKey(i, 4), i % 3 == 0 ? "BB" : "AA")));
  int32_t ordinal = 0;
  // Key 2 "AA" is held by records 1, 2, 4, 5, 7, 8 (in position order).
  EXPECT_EQ(Count(2, Rec("", "AA"), "AA", positions[4 - 1], &ordinal), 6);
  EXPECT_EQ(ordinal, 3);
  EXPECT_EQ(Count(2, Rec("", "AA"), "AA", -1, &ordinal), 6);
  EXPECT_EQ(ordinal, 0);
  EXPECT_EQ(Count(2, Rec("", "AA"), "AA", 123456, &ordinal), 6);
  EXPECT_EQ(ordinal, 6) << "all entries when no position matches";
  EXPECT_EQ(Count(2, Rec("", "AA"), "BB", -1), 9);
  EXPECT_EQ(Count(2, Rec("", "BC"), "ZZ", -1, &ordinal), 0);
  EXPECT_EQ(ordinal, 0);
  EXPECT_EQ(Count(1, Rec("0003"), "0005"), 3);
  EXPECT_EQ(PeekWorkError(kTask), 0) << "the walk takes its own error";
}

TEST_F(FilterTest, TheTableWindowPutsTheCurrentRecordInTheMiddleOfAPage) {
  for (int i = 1; i <= 100; ++i) Write(Rec(NumberKey(i, 4)));
  std::string buffer = Rec("0001");
  int32_t current = 0, top = 0;
  EXPECT_EQ(file_->ExtTableInitFunc(1, buffer.data(), "0050", "9999", 10, &current, &top), 100);
  EXPECT_EQ(current, 50);
  EXPECT_EQ(top, 46);
  EXPECT_EQ(buffer.substr(0, 4), "0046") << "the top record is read into the buffer";
  buffer = Rec("0001");
  EXPECT_EQ(file_->ExtTableInitFunc(1, buffer.data(), "0098", "9999", 10, &current, &top), 100);
  EXPECT_EQ(current, 98);
  EXPECT_EQ(top, 91);
  EXPECT_EQ(buffer.substr(0, 4), "0091");
  // A current key between two records ("003:" sorts between 0039 and 0040)
  // names the next one.
  buffer = Rec("0010");
  EXPECT_EQ(file_->ExtTableInitFunc(1, buffer.data(), "003:", "0060", 10, &current, &top), 51);
  EXPECT_EQ(current, 31) << "0040 is the 31st entry from 0010";
  EXPECT_EQ(top, 27);
  EXPECT_EQ(buffer.substr(0, 4), "0036");
  // No current key: the first page.
  buffer = Rec("0001");
  EXPECT_EQ(file_->ExtTableInitFunc(1, buffer.data(), nullptr, "9999", 10, &current, &top), 100);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(top, 1);
  EXPECT_EQ(buffer.substr(0, 4), "0001");
  // Fewer entries than rows: the top is the first.
  buffer = Rec("0095");
  EXPECT_EQ(file_->ExtTableInitFunc(1, buffer.data(), "0097", "9999", 10, &current, &top), 6);
  EXPECT_EQ(current, 3);
  EXPECT_EQ(top, 1);
  EXPECT_EQ(buffer.substr(0, 4), "0095");
  // A window without rows is refused; the buffer stays.
  buffer = Rec("0001");
  current = top = 77;
  EXPECT_EQ(file_->ExtTableInitFunc(1, buffer.data(), "0050", "9999", 0, &current, &top), -100);
  EXPECT_EQ(file_->ExtTableInitFunc(1, buffer.data(), "0050", "9999", -5, &current, &top), -100);
  EXPECT_EQ(current, 77);
  EXPECT_EQ(buffer.substr(0, 4), "0001");
}

TEST_F(FilterTest, TheAbsoluteReadStepsFromTheStartAndThenAppliesTheFilter) {
  for (int i = 1; i <= 20; ++i) Write(Rec(NumberKey(i, 4), i % 2 == 0 ? "EV" : "OD"));
  std::string buffer = Rec("0005");
  int32_t position = -1;
  ASSERT_TRUE(file_->ReadNextAbsolute(1, 3, buffer.data(), &position));
  EXPECT_EQ(buffer.substr(0, 4), "0007");
  EXPECT_EQ(position, 6 * kRecLen);
  ASSERT_TRUE(file_->ReadNext(buffer.data(), nullptr));
  EXPECT_EQ(buffer.substr(0, 4), "0008") << "the key stays started there";
  ASSERT_TRUE(Filter(1, "EV", "EV", 4));
  buffer = Rec("0005");
  ASSERT_TRUE(file_->ReadNextAbsolute(1, 3, buffer.data(), nullptr));
  EXPECT_EQ(buffer.substr(0, 4), "0008") << "the third entry fails the filter: the next that passes";
  buffer = Rec("0005");
  EXPECT_FALSE(file_->ReadNextAbsolute(1, 40, buffer.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeEndOfFile);
}
