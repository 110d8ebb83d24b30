// The index file format byte by byte: creation, page splits and rotation,
// the header record, older headers, deleted positions and free pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "include/vornix32.h"
#include "engine/cache/cIdxCache.h"
#include "engine/index/IdxFile.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"
#include "tests/engine/support/index_fixture.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

// The task number that the cache is built with and under which every failing call leaves its
// error, read back with TakeWorkError(kTask).
constexpr int32_t kTask = 31;

// Slices n bytes of a file read whole; substr clips n at the end of the string but throws if at
// lies past it.
std::string Bytes(const std::string& file, size_t at, size_t n) { return file.substr(at, n); }

// Each test opens its own IdxFile over the shared cache_, so a file must be closed before its
// bytes are read or rewritten on disk.
class IndexFormatTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name = "ADR.IDX") { return env_.file(name); }
  // Inserts keys from..to (both included) in one write transaction, key i at record position i *
  // 100; each call is one transaction, so Insert(f, 1, 92) then Insert(f, 93, 93) steps the
  // header's counter twice.
  void Insert(IdxFile& f, int from, int to) {
    IdxTransaction t(f, true);
    ASSERT_TRUE(t.Ok());
    for (int i = from; i <= to; ++i) ASSERT_TRUE(f.Insert(1, NumberKey(i), i * 100)) << i << " " << TakeWorkError(kTask);
  }

  EngineEnv env_;
  cIdxCache cache_{kTask};
};

}  // namespace

// Record length 100, file number 7 and type 'I' from the CreateIndex call reappear as 64 00 00 00
// at 13, 07 at 738 and 'I' at 750; one key needs only the header page and an empty root, so 4096
// bytes.
TEST_F(IndexFormatTest, ANewOneKeyIndexIsTwoPagesWithTheseHeaderBytes) {
  ASSERT_TRUE(CreateIndex(path(), {{0, 10, kaAlphaNumerisch}}, 100, 7, 'I'));
  std::string f = qeltest::ReadFileBytes(path());
  ASSERT_EQ(f.size(), 4096u);
  EXPECT_EQ(HexDump(Bytes(f, 0, 5)), "FE FD FC FA F8");
  EXPECT_EQ(HexDump(Bytes(f, 5, 8)), "01 00 00 80 01 00 00 80");
  EXPECT_EQ(HexDump(Bytes(f, 13, 4)), "64 00 00 00");
  EXPECT_EQ(HexDump(Bytes(f, 17, 1)), "01");
  EXPECT_EQ(HexDump(Bytes(f, 18, 12)), "00 00 0A 00 08 00 00 2E 00 5C 00 01");
  // Unused descriptors: length 0, with n and 2n computed all the same.
  EXPECT_EQ(HexDump(Bytes(f, 30, 12)), "00 00 00 00 00 00 00 55 00 AA 00 00");
  EXPECT_EQ(HexDump(Bytes(f, 738, 4)), "07 00 00 00");
  EXPECT_EQ(HexDump(Bytes(f, 742, 4)), "01 00 00 00");
  EXPECT_EQ(HexDump(Bytes(f, 746, 4)), "00 00 00 00") << "one key: no duplicate page";
  EXPECT_EQ(f[750], 'I');
  // The count of deleted positions held in the header; it starts at zero and reads 320 after the
  // overflow test below.
  EXPECT_EQ(HexDump(Bytes(f, 751, 2)), "00 00");
  EXPECT_EQ(Bytes(f, 753, 2048 - 753), std::string(2048 - 753, '\0'));
  EXPECT_EQ(Bytes(f, 2048, 2048), std::string(2048, '\0')) << "an empty root";
  EXPECT_TRUE(CheckIndexFile(path()).ok()) << CheckIndexFile(path()).Summary();
}

// Five pages of 2048: the header, the duplicate page at 2048 (named at 746) and one root per key
// in key order at 4096, 6144 and 8192; each key descriptor is 12 bytes from offset 18, with the
// root 3 bytes into it.
TEST_F(IndexFormatTest, ThreeKeysGiveTheDuplicatePageAndRootsInKeyOrder) {
  ASSERT_TRUE(CreateIndex(path(), {{0, 10, kaAlphaNumerisch}, {10, 255, kaAlphaGross}, {20, 4, kaNumerisch}}, 300, 9, 'V'));
  std::string f = qeltest::ReadFileBytes(path());
  ASSERT_EQ(f.size(), 10240u);
  EXPECT_EQ(I32At(f, 746), 2048);
  EXPECT_EQ(HexDump(Bytes(f, 2048, 12)), "00 00 00 00 00 00 00 00 01 00 00 00");
  EXPECT_EQ(I32At(f, 18 + 3), 4096);
  EXPECT_EQ(I32At(f, 30 + 3), 6144);
  EXPECT_EQ(I32At(f, 42 + 3), 8192);
  EXPECT_EQ(U16At(f, 30 + 7), 3) << "length 255: n = 3";
  EXPECT_EQ(U16At(f, 30 + 9), 6);
  EXPECT_EQ(f[750], 'V');
  EXPECT_TRUE(CheckIndexFile(path()).ok());
}

// With 22-byte entries after a 6-byte page start, 92 entries take 2030 bytes and a 93rd would need
// 2052, more than one 2048-byte page.
TEST_F(IndexFormatTest, NinetyThreeAscendingInsertsSplitIntoTwoLeavesAndANewRoot) {
  ASSERT_TRUE(CreateIndex(path(), {{0, 10, kaAlphaNumerisch}}));
  {
    IdxFile f(&cache_);
    ASSERT_TRUE(f.Open(path()));
    Insert(f, 1, 92);
    EXPECT_EQ(f.KeyData(1).root, 2048) << "92 entries still fit the root leaf";
    Insert(f, 93, 93);
    // The split adds a leaf at 4096 and a new root at 6144, growing the file to 8192.
    EXPECT_EQ(f.KeyData(1).root, 6144);
    f.Close();
  }
  std::string f = qeltest::ReadFileBytes(path());
  ASSERT_EQ(f.size(), 8192u);
  EXPECT_EQ(I32At(f, 18 + 3), 6144);
  // 93 entries split as 46 left (1..46), one separator (47) moved up and 46 right (48..93).
  EXPECT_EQ(U16At(f, 2048), 46);
  EXPECT_EQ(U16At(f, 4096), 46);
  EXPECT_EQ(Bytes(f, 2048 + 6 + 45 * 22, 10), NumberKey(46));
  EXPECT_EQ(Bytes(f, 4096 + 6, 10), NumberKey(48));
  // The root: one entry (47) between the two leaves.
  EXPECT_EQ(U16At(f, 6144), 1);
  EXPECT_EQ(I32At(f, 6144 + 2), 2048);
  EXPECT_EQ(Bytes(f, 6144 + 6, 10), NumberKey(47));
  EXPECT_EQ(I32At(f, 6144 + 16), 4096);
  EXPECT_EQ(I32At(f, 6144 + 20), 0);
  EXPECT_EQ(I32At(f, 6144 + 24), 4700);
  // The bytes 01 00 00 80 at 5 read as -2147483647; the second counter at 9 started equal and
  // gained one per write transaction.
  EXPECT_EQ(I32At(f, 5), -2147483647);
  EXPECT_EQ(I32At(f, 9), -2147483647 + 2) << "two write transactions stepped the counter";
  EXPECT_EQ(f[2041], 0) << "the modify flag is cleared when the header is written";
  IndexReport report = CheckIndexFile(path());
  ASSERT_TRUE(report.ok()) << report.Summary();
  EXPECT_EQ(report.records[0].size(), 93u);
}

// After 1..139 the right leaf holds 48..139, 92 entries and full; inserting 140 moves 47 down into
// the left leaf (47 entries) and 48 up, leaving the right leaf 49..140, again 92, so no page is
// added.
TEST_F(IndexFormatTest, AFullLeafRotatesIntoItsLeftNeighbourWithoutGrowingTheFile) {
  ASSERT_TRUE(CreateIndex(path(), {{0, 10, kaAlphaNumerisch}}));
  IdxFile f(&cache_);
  ASSERT_TRUE(f.Open(path()));
  Insert(f, 1, 93);     // leaves 1..46 | 48..93, root 47
  Insert(f, 94, 139);   // the right leaf is full now
  Insert(f, 140, 140);  // rotation: 47 down to the left leaf, 48 up
  f.Close();
  std::string b = qeltest::ReadFileBytes(path());
  EXPECT_EQ(b.size(), 8192u);
  EXPECT_EQ(U16At(b, 2048), 47);
  EXPECT_EQ(Bytes(b, 2048 + 6 + 46 * 22, 10), NumberKey(47));
  EXPECT_EQ(I32At(b, 2048 + 6 + 46 * 22 + 10), 0) << "the separator comes down with no child";
  EXPECT_EQ(U16At(b, 4096), 92);
  EXPECT_EQ(Bytes(b, 4096 + 6, 10), NumberKey(49));
  EXPECT_EQ(Bytes(b, 4096 + 6 + 91 * 22, 10), NumberKey(140));
  EXPECT_EQ(Bytes(b, 6144 + 6, 10), NumberKey(48));
  EXPECT_EQ(I32At(b, 6144 + 16), 4096) << "the separator keeps its right child";
  IndexReport report = CheckIndexFile(path());
  ASSERT_TRUE(report.ok()) << report.Summary();
  EXPECT_EQ(report.records[0].size(), 140u);
}

// The buffer is prefilled with 0xEE so any byte the call leaves alone shows; record fields follow
// the header's: length at 0, key count at 4, 10-byte key descriptors from 5, file number at 605,
// version at 609, type at 613, deleted count at 614.
TEST_F(IndexFormatTest, TheHeaderRecordForCallers) {
  ASSERT_TRUE(CreateIndex(path(), {{0, 10, kaAlphaNumerisch}, {12, 4, kaNumerisch}}, 120, 77, 'J'));
  IdxFile f(&cache_);
  ASSERT_TRUE(f.Open(path()));
  std::string record(idx::kHeaderRecordSize, '\xEE');
  f.FillHeaderRecord(reinterpret_cast<uint8_t*>(record.data()));
  EXPECT_EQ(I32At(record, 0), 120);
  EXPECT_EQ(record[4], 2);
  EXPECT_EQ(HexDump(Bytes(record, 5, 10)), "00 00 0A 5C 00 01 00 10 00 00");
  EXPECT_EQ(HexDump(Bytes(record, 15, 10)), "0C 00 04 7E 00 00 00 18 00 00");
  EXPECT_EQ(Bytes(record, 25, 10), std::string(10, '\xEE')) << "unused keys are left as given";
  EXPECT_EQ(I32At(record, 605), 77);
  EXPECT_EQ(I32At(record, 609), 1);
  EXPECT_EQ(record[613], 'J');
  EXPECT_EQ(U16At(record, 614), 0);
  // The same bytes are the callers' packed record.
  GetIdxDataRec rec{};
  f.FillHeaderRecord(reinterpret_cast<uint8_t*>(&rec));
  // Packed fields are copied out (int32_t{...}): gtest binds its arguments to references.
  EXPECT_EQ(int32_t{rec.RecLaenge}, 120);
  // The second key's descriptor reads back as offset 12, nn 126 (7E at byte 18 of the record) and
  // root 6144, its root page after the duplicate page and the first key's root.
  EXPECT_EQ(int32_t{rec.KeyData[1].offset}, 12);
  EXPECT_EQ(int32_t{rec.KeyData[1].nn}, 126);
  EXPECT_EQ(int32_t{rec.KeyData[1].root}, 6144);
  EXPECT_EQ(int32_t{rec.FileNo}, 77);
  EXPECT_EQ(rec.FileType, 'J');
  EXPECT_EQ(f.RecLength(), 120);
  EXPECT_EQ(f.MaxKeys(), 2);
  EXPECT_EQ(f.FileNo(), 77);
  EXPECT_EQ(f.FileType(), 'J');
  // Key numbers run from 1 to MaxKeys; both 0 and 3 in a two-key file throw.
  EXPECT_THROW(f.KeyData(3), Exception);
  EXPECT_THROW(f.KeyData(0), Exception);
}

// An F9 file has its magic raised to F8 and bytes 2033..2041 (the list head read at 2033 and the
// modify flag at 2041) cleared; an F7 file gets only the new magic, so byte 2043 keeps 0x5A.
TEST_F(IndexFormatTest, OlderMagicsAreUpgradedAtOpen) {
  ASSERT_TRUE(CreateIndex(path("F9.IDX"), {{0, 10, kaAlphaNumerisch}}));
  std::string f = qeltest::ReadFileBytes(path("F9.IDX"));
  f[4] = '\xF9';
  std::memset(&f[2033], 0x33, 9);  // list heads and modify flag hold stale bytes
  qeltest::WriteFileBytes(path("F9.IDX"), f);
  {
    IdxFile file(&cache_);
    ASSERT_TRUE(file.Open(path("F9.IDX"))) << TakeWorkError(kTask);
  }
  std::string g = qeltest::ReadFileBytes(path("F9.IDX"));
  EXPECT_EQ(HexDump(Bytes(g, 0, 5)), "FE FD FC FA F8");
  EXPECT_EQ(Bytes(g, 2033, 9), std::string(9, '\0'));
  {
    IdxFile file(&cache_);
    ASSERT_TRUE(file.Open(path("F9.IDX")));
  }
  // A second open finds the current magic and writes nothing.
  EXPECT_EQ(qeltest::ReadFileBytes(path("F9.IDX")), g) << "opening it again changes nothing";

  ASSERT_TRUE(CreateIndex(path("F7.IDX"), {{0, 10, kaAlphaNumerisch}}));
  f = qeltest::ReadFileBytes(path("F7.IDX"));
  f[4] = '\xF7';
  f[2043] = 0x5A;
  qeltest::WriteFileBytes(path("F7.IDX"), f);
  {
    IdxFile file(&cache_);
    ASSERT_TRUE(file.Open(path("F7.IDX")));
  }
  g = qeltest::ReadFileBytes(path("F7.IDX"));
  f[4] = '\xF8';
  EXPECT_EQ(g, f) << "only the magic changes";
}

// A bad magic fails Open with kWeBadHeader and the reported message, and the file handle is closed
// again so the task holds none.
TEST_F(IndexFormatTest, WrongMagicAndTheOldestLayoutAreNotOpened) {
  qeltest::WriteFileBytes(path("BAD.IDX"), std::string(4096, 'x'));
  IdxFile file(&cache_);
  EXPECT_FALSE(file.Open(path("BAD.IDX")));
  EXPECT_EQ(TakeWorkError(kTask), kWeBadHeader);
  EXPECT_TRUE(env_.Reported("Vornixs->Headerstring stimmt nicht !"));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(MulTaskHandleCount(kTask), 0) << "the file was closed again";
}

// The oldest layout is built by hand from a current file: magic, counters copied at 5, record
// length at 13, key count at 15, descriptors shifted from 18 to 16, file number at 736, duplicate
// page at 738, type at 742, and 323 deleted positions counted at 743 and listed from 745.
TEST_F(IndexFormatTest, ConvertHeaderRewritesTheOldestLayoutWithoutTouchingListHeads) {
  // A current file whose header page is rewritten in the oldest layout.
  ASSERT_TRUE(CreateIndex(path("OLD.IDX"), {{0, 10, kaAlphaNumerisch}, {10, 4, kaNumerisch}}, 100, 12, 'I'));
  std::string f = qeltest::ReadFileBytes(path("OLD.IDX"));
  std::string old(2048, '\0');
  const char old_magic[] = "\xFF\xFE\xFD\xFB\xFA";
  std::memcpy(&old[0], old_magic, 5);
  std::memcpy(&old[5], &f[5], 8);
  old[13] = 100;
  old[15] = 2;
  std::memcpy(&old[16], &f[18], 720);
  old[736] = 12;
  std::memcpy(&old[738], &f[746], 4);
  old[742] = 'I';
  old[743] = static_cast<char>(323 & 0xFF);
  old[744] = static_cast<char>(323 >> 8);
  for (int i = 0; i < 323; ++i) std::memcpy(&old[745 + 4 * i], Int32Key(1000 + i).data(), 4);
  std::memcpy(&f[0], old.data(), 2048);
  qeltest::WriteFileBytes(path("OLD.IDX"), f);

  IdxFile file(&cache_);
  EXPECT_FALSE(file.Open(path("OLD.IDX")));
  EXPECT_EQ(TakeWorkError(kTask), kWeBadHeader);
  // ConvertHeader answers -1 for a file it converted or found current and 0 for a missing one; of
  // the 323 positions the header keeps 320, 1000 to 1319.
  EXPECT_EQ(ConvertHeader(path("OLD.IDX")), -1);
  std::string g = qeltest::ReadFileBytes(path("OLD.IDX"));
  EXPECT_EQ(HexDump(Bytes(g, 0, 5)), "FE FD FC FA F8");
  EXPECT_EQ(I32At(g, 13), 100);
  EXPECT_EQ(g[17], 2);
  EXPECT_EQ(I32At(g, 738), 12);
  EXPECT_EQ(I32At(g, 742), 1) << "version 1";
  EXPECT_EQ(I32At(g, 746), 2048);
  EXPECT_EQ(g[750], 'I');
  EXPECT_EQ(U16At(g, 751), 320);
  EXPECT_EQ(I32At(g, 753), 1000);
  EXPECT_EQ(I32At(g, 753 + 4 * 319), 1319);
  EXPECT_EQ(Bytes(g, 2033, 15), std::string(15, '\0')) << "no record positions in the list heads or the flag";
  EXPECT_TRUE(CheckIndexFile(path("OLD.IDX")).ok()) << CheckIndexFile(path("OLD.IDX")).Summary();
  EXPECT_TRUE(file.Open(path("OLD.IDX")));
  file.Close();

  // A current file is left alone; a missing one answers 0.
  EXPECT_EQ(ConvertHeader(path("OLD.IDX")), -1);
  EXPECT_EQ(qeltest::ReadFileBytes(path("OLD.IDX")), g);
  EXPECT_EQ(ConvertHeader(path("NONE.IDX")), 0);
}

// The header holds 320 deleted positions; the 321st (32000) opens a list page at 4096, whose head
// goes to 2033, count to its first four bytes and the position to byte 8.
TEST_F(IndexFormatTest, DeletedPositionsOverflowToListPagesAndAreTakenBack) {
  ASSERT_TRUE(CreateIndex(path(), {{0, 10, kaAlphaNumerisch}}));
  IdxFile f(&cache_);
  ASSERT_TRUE(f.Open(path()));
  {
    IdxTransaction t(f, true);
    for (int i = 0; i < 321; ++i) ASSERT_TRUE(f.AddDeletedPosition(i * 100)) << i;
  }
  std::string b = qeltest::ReadFileBytes(path());
  EXPECT_EQ(U16At(b, 751), 320);
  int32_t list = I32At(b, 2033);
  EXPECT_EQ(list, 4096) << "the 321st went to a new list page";
  EXPECT_EQ(I32At(b, list), 1);
  EXPECT_EQ(I32At(b, list + 8), 32000);
  IndexReport report = CheckIndexFile(path());
  ASSERT_TRUE(report.ok()) << report.Summary();
  EXPECT_EQ(report.deleted_in_lists.size(), 1u);
  {
    IdxTransaction t(f, true);
    // Taking reads the header's positions last to first, 31900 down to 0, then the list page's
    // 32000, then -1 once both are empty; the emptied list page is freed and the head cleared.
    EXPECT_EQ(f.TakeDeletedPosition(), 31900) << "last in, first out";
    for (int i = 318; i >= 0; --i) ASSERT_EQ(f.TakeDeletedPosition(), i * 100);
    EXPECT_EQ(f.TakeDeletedPosition(), 32000) << "the list page's position is taken back";
    EXPECT_EQ(f.TakeDeletedPosition(), -1);
  }
  f.Close();
  report = CheckIndexFile(path());
  ASSERT_TRUE(report.ok()) << report.Summary();
  EXPECT_EQ(report.free_pages, 1) << "the emptied list page is free";
  EXPECT_EQ(I32At(qeltest::ReadFileBytes(path()), 2033), 0);
}

// Deleting 93..40 leaves 39 keys in one leaf; the merge and the root's collapse free two pages and
// the root returns to 2048, so inserting 100..160 (61 keys) splits again inside 8192 bytes, 39 +
// 61 = 100 entries.
TEST_F(IndexFormatTest, FreedPagesAreReusedZeroFilledBeforeTheFileGrows) {
  ASSERT_TRUE(CreateIndex(path(), {{0, 10, kaAlphaNumerisch}}));
  IdxFile f(&cache_);
  ASSERT_TRUE(f.Open(path()));
  Insert(f, 1, 93);  // 8192 bytes: two leaves and a root
  {
    IdxTransaction t(f, true);
    for (int i = 93; i >= 40; --i) ASSERT_TRUE(f.Delete(1, NumberKey(i), i * 100)) << i;
  }
  f.Close();
  std::string b = qeltest::ReadFileBytes(path());
  IndexReport report = CheckIndexFile(path());
  ASSERT_TRUE(report.ok()) << report.Summary();
  EXPECT_EQ(report.free_pages, 2) << "merge and root collapse freed two pages";
  EXPECT_EQ(I32At(b, 18 + 3), 2048);
  ASSERT_TRUE(f.Open(path()));
  Insert(f, 100, 160);  // splits again
  f.Close();
  EXPECT_EQ(qeltest::ReadFileBytes(path()).size(), 8192u) << "the free pages were used first";
  report = CheckIndexFile(path());
  ASSERT_TRUE(report.ok()) << report.Summary();
  EXPECT_EQ(report.free_pages, 0);
  EXPECT_EQ(report.records[0].size(), 39u + 61u);
}
