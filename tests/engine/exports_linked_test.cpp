// Linked files, filters and windows through the exports: -24 until the
// local part is linked and the retry after IdxOpenLinkFile; filter groups,
// range counts with ordinals and the table window as a caller sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/vornix32.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/export_fixture.h"

using namespace enginetest;

namespace {

class ExportsLinkedTest : public ExportTest {
 protected:
  // Key 1 of every record from the start of key k, forwards.
  std::vector<std::string> ReadAll(int32_t file, int32_t key) {
    std::string buffer(kRecLen, '\0');
    EXPECT_EQ(IdxStartGroeGleich(kTask, file, buffer.data(), key), idxResOk);
    std::vector<std::string> keys;
    while (IdxReadNext(kTask, file, buffer.data()) == idxResOk) keys.push_back(buffer.substr(0, 4));
    return keys;
  }
};

using KeyList = std::vector<std::string>;

}  // namespace

TEST_F(ExportsLinkedTest, AChangeAnswersMinus24UntilTheLocalPartIsLinkedAndThenSucceeds) {
  ASSERT_EQ(CreateStandard("CAT.DAT"), idxResOk);
  const int32_t catalogue = Open("CAT.DAT");
  for (const char* key : {"0001", "0003"}) {
    std::string r = Rec(key, "AA", 0, "cat");
    ASSERT_EQ(IdxWrite(kTask, catalogue, r.data()), idxResOk);
  }
  ASSERT_EQ(IdxClose(kTask, catalogue), idxResOk);

  const int32_t file = IdxLinkedOpen(kTask, Path("CAT.DAT").c_str(), Path("MINE.DAT").c_str());
  ASSERT_GT(file, 0);
  EXPECT_EQ(IdxGetIsLokalOpen(kTask, file), 0);
  std::string mine = Rec("0002", "BB", 0, "mine");
  EXPECT_EQ(IdxWrite(kTask, file, mine.data()), idxResLocalNotOpen);
  EXPECT_EQ(IdxOpenLinkFile(kTask, file, Path("MINE.DAT").c_str()), idxResOpenFailed) << "not created yet";
  // The caller creates and links the local part, and repeats the call.
  ASSERT_EQ(CreateStandard("MINE.DAT"), idxResOk);
  EXPECT_EQ(IdxOpenLinkFile(kTask, file, Path("MINE.DAT").c_str()), idxResOk);
  EXPECT_EQ(IdxGetIsLokalOpen(kTask, file), 1);
  EXPECT_EQ(IdxWrite(kTask, file, mine.data()), idxResOk);
  EXPECT_EQ(IdxOpenLinkFile(kTask, file, Path("MINE.DAT").c_str()), idxResOpenFailed) << "linked already";

  EXPECT_EQ(ReadAll(file, 1), (KeyList{"0001", "0002", "0003"}));
  EXPECT_EQ(IdxGetRecCount(kTask, file), 3);
  std::string buffer = Rec("0002");
  EXPECT_EQ(IdxRead(kTask, file, buffer.data()), idxResOk);
  EXPECT_EQ(IdxGetLastReadWasCD(kTask, file), 0);
  buffer = Rec("0003");
  EXPECT_EQ(IdxRead(kTask, file, buffer.data()), idxResOk);
  EXPECT_EQ(IdxGetLastReadWasCD(kTask, file), 1);
  // A rewrite of a catalogue record makes the local copy; the catalogue file
  // keeps its bytes.
  const std::string catalogue_bytes = qeltest::ReadFileBytes(Path("CAT.DAT"));
  buffer = Rec("0003", "AA", 0, "own");
  int32_t position = -1;
  EXPECT_EQ(IdxRewriteExt(kTask, file, buffer.data(), &position), idxResOk);
  EXPECT_EQ(qeltest::ReadFileBytes(Path("CAT.DAT")), catalogue_bytes);
  buffer = Rec("0003");
  EXPECT_EQ(IdxRead(kTask, file, buffer.data()), idxResOk);
  EXPECT_EQ(buffer.substr(10, 3), "own");
  EXPECT_EQ(IdxGetRecCount(kTask, file), 3);
  // Detached filters of a linked file are numbered 1, 2, ...
  EXPECT_EQ(IdxNewFilter(kTask, file), 1);
  EXPECT_EQ(IdxNewFilter(kTask, file), 2);
  env_.Clear();
  IdxSetOldFilter(kTask, file, 7);
  EXPECT_TRUE(env_.Reported("OldFilter ! Found"));
  IdxSetOldFilter(kTask, file, 1);
  EXPECT_EQ(IdxClose(kTask, file), idxResOk);
}

TEST_F(ExportsLinkedTest, FilterGroupsRangeCountsAndTheWindowAsACallerSeesThem) {
  ASSERT_EQ(CreateStandard("ADR.DAT"), idxResOk);
  const int32_t file = Open("ADR.DAT");
  for (int i = 1; i <= 100; ++i) {
    std::string r = Rec(NumberKey(i, 4), i % 10 == 0 ? "XX" : "YY", i);
    ASSERT_EQ(IdxWrite(kTask, file, r.data()), idxResOk);
  }
  // Group 1: key 1 from 0010 to 0019 and "XX"; group 2: key 1 0050.
  ASSERT_EQ(IdxSetFilter(kTask, file, 1, "0010", "0019", 0, 4, 'A'), idxResOk);
  ASSERT_EQ(IdxSetFilter(kTask, file, 1, "XX", "XX", 4, 2, 'A'), idxResOk);
  ASSERT_EQ(IdxSetFilter(kTask, file, 2, "0050", "0050", 0, 4, 'A'), idxResOk);
  EXPECT_EQ(ReadAll(file, 1), (KeyList{"0010", "0050"}));
  EXPECT_EQ(IdxClearFilters(kTask, file), idxResOk);
  // One group on the started key ends the read at its end.
  ASSERT_EQ(IdxSetFilter(kTask, file, 1, "0020", "0024", 0, 4, 'A'), idxResOk);
  EXPECT_EQ(ReadAll(file, 1), (KeyList{"0020", "0021", "0022", "0023", "0024"}));
  IdxClearFilters(kTask, file);
  // Range counts by the numeric key, with the ordinal of a position.
  std::string start = Rec("", "  ", 40);
  int32_t ordinal = 0;
  EXPECT_EQ(IdxGetRecCountInRangeExt(kTask, file, 3, start.data(), LE32(59).data(), 44 * kRecLen, &ordinal), 20);
  EXPECT_EQ(ordinal, 6) << "record 45 (at position 44 x 16) is the 6th from 40";
  EXPECT_EQ(IdxGetRecCountInRange(kTask, file, 3, start.data(), LE32(59).data()), 20);
  // The window of a table of 10 rows around record 50.
  std::string buffer = Rec("0001");
  int32_t current = 0, top = 0;
  EXPECT_EQ(IdxExtTableInitFunc(kTask, file, 1, buffer.data(), "0050", "9999", 10, &current, &top), 100);
  EXPECT_EQ(current, 50);
  EXPECT_EQ(top, 46);
  EXPECT_EQ(buffer.substr(0, 4), "0046");
  EXPECT_EQ(IdxExtTableInitFunc(kTask, file, 1, buffer.data(), "0050", "9999", 0, &current, &top), idxResFailed);
  // The absolute read.
  buffer = Rec("0001");
  int32_t position = -1;
  EXPECT_EQ(IdxReadNextAbsoluteExt(kTask, file, 1, 30, buffer.data(), &position), idxResOk);
  EXPECT_EQ(buffer.substr(0, 4), "0030");
  EXPECT_EQ(position, 29 * kRecLen);
}
