// Records of the four file kinds byte by byte: fixed-length slots and the
// reuse of freed positions, variable-length slots with their prefix, blank
// keys, rewrites, deletes, key changes, key-ordered reads, and changes whose
// data write fails (they leave index and data file as they were).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/text/codec.h"
#include "engine/cache/cIdxCache.h"
#include "engine/data/DataFile.h"
#include "engine/io/FileErrors.h"
#include "platform/file.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

// The same task number is given to the index cache and to every TakeWorkError call, so the error a
// failed call leaves is read back for this task.
constexpr int32_t kTask = 62;

// Fixed-length test records: 8 bytes, key 1 at 0 (4 bytes), key 2 at 4 (2).
std::string Fix(const std::string& key1, const std::string& key2) { return Record(8, {{0, key1}, {4, key2}}); }
// Variable-length test records: RecLaenge 20, key 1 at 4 (4), key 2 at 8 (2).
std::string Var(const std::string& data) { return VarRecord(20, data); }

// Another handle that holds a shared lock on a range of a file: writes of
// the engine's own handle into the range fail (mandatory locking, probed
// for the engine's handles too while the hold lasts: nothing in the system
// locks a data file, so the engine skips the probe), reads still succeed.
class RangeHold {
 public:
  // Turns the forced mandatory-lock check on before the second handle is opened and the range
  // locked. The EXPECTs are non-fatal, so a failed open or lock shows up as a failure, and the
  // test goes on to check the engine's call that follows.
  RangeHold(const std::string& path, uint64_t offset, uint64_t length) {
    platform::ForceMandatoryLockCheckForTests(true);
    handle_ = platform::CreateFile(path, platform::kGenericRead | platform::kGenericWrite,
                                   platform::kFileShareRead | platform::kFileShareWrite, platform::kOpenExisting,
                                   platform::kFileAttributeNormal);
    EXPECT_NE(handle_, platform::kInvalidFileHandle);
    EXPECT_TRUE(platform::LockFile(handle_, offset, length, false));
  }
  // Closing the handle releases the range lock before the forced check is switched off, so writes
  // after the hold's scope reach the file again.
  ~RangeHold() {
    platform::CloseHandle(handle_);
    platform::ForceMandatoryLockCheckForTests(false);
  }

 private:
  platform::FileHandle handle_;
};

// Each test works on REC.DAT and REC.idx in the environment's folder. file_ is the one open handle
// that every helper goes through.
class RecordsTest : public ::testing::Test {
 protected:
  std::string data() { return env_.file("REC.DAT"); }
  std::string index() { return env_.file("REC.idx"); }
  std::string bytes() { return qeltest::ReadFileBytes(data()); }

  // file_ is reset first, so the previous handle is closed before the definition is rewritten and
  // the file is made anew. A separate DataFile creates the file; file_ then opens it. The defaults
  // give an 8-byte record with key 1 in bytes 0..3 and key 2 in bytes 4..5.
  void Make(char kind, const std::vector<KeySpec>& keys = {{0, 4, kaAlphaNumerisch}, {4, 2, kaAlphaNumerisch}},
            int32_t rec_len = 8) {
    file_.reset();
    WriteDefinition(data(), Definition(kind, rec_len, keys));
    DataFile maker(&cache_, nullptr);
    ASSERT_TRUE(maker.CreateFromDef(Utf8ToAnsi(data()))) << TakeWorkError(kTask);
    file_ = std::make_unique<DataFile>(&cache_, nullptr);
    ASSERT_TRUE(file_->Open(Utf8ToAnsi(data()))) << TakeWorkError(kTask);
  }
  // Variable records begin with a 4-byte prefix: the used length, then the capacity, each as a
  // little-endian 16-bit value (see the hex dumps below). The keys therefore sit at 4..7 and 8..9,
  // and RecLaenge is 20.
  void MakeVar(char kind = 'V') { Make(kind, {{4, 4, kaAlphaNumerisch}, {8, 2, kaAlphaNumerisch}}, 20); }

  // Returns the position written, or -1 when the write failed; the failure is reported but does
  // not stop the test.
  int32_t Write(std::string rec) {
    int32_t position = -1;
    EXPECT_TRUE(file_->Write(rec.data(), &position)) << TakeWorkError(kTask);
    return position;
  }
  // The key values of key k in the index, with their positions.
  std::vector<std::pair<std::string, int32_t>> Entries(int k) {
    // k counts from 1. The report holds one list per key, ordered by key value. A key number
    // beyond the index's keys gives an empty list, and a damaged index also fails the test.
    IndexReport report = CheckIndexFile(index());
    EXPECT_TRUE(report.ok()) << report.Summary();
    return report.records.size() >= static_cast<size_t>(k) ? report.records[static_cast<size_t>(k - 1)]
                                                            : std::vector<std::pair<std::string, int32_t>>();
  }
  using EntryList = std::vector<std::pair<std::string, int32_t>>;

  EngineEnv env_;
  cIdxCache cache_{kTask};
  std::unique_ptr<DataFile> file_;
};

}  // namespace

// Fixed positions are slot index times 8. The free list is last in, first out: freeing 8 and then
// 16 makes the next writes take 16, then 8, then append at 24.
TEST_F(RecordsTest, AFixedLengthFileReusesTheLastFreedPosition) {
  Make('I');
  EXPECT_EQ(Write(Fix("AAAA", "11")), 0);
  EXPECT_EQ(Write(Fix("BBBB", "22")), 8);
  EXPECT_EQ(Write(Fix("CCCC", "11")), 16);
  EXPECT_EQ(bytes(), "AAAA11..BBBB22..CCCC11..");
  std::string buffer = Fix("AAAA", "xx");
  ASSERT_TRUE(file_->Delete(buffer.data()));
  // Delete reads the record by key 1 into the caller's buffer and then zeroes the buffer, just as
  // it zeroes the slot in the file.
  EXPECT_EQ(buffer, std::string(8, '\0')) << "the caller's buffer is zeroed";
  EXPECT_EQ(HexDump(bytes().substr(0, 8)), "00 00 00 00 00 00 00 00");
  EXPECT_EQ(DeletedPositions(index()), std::vector<int32_t>{0});
  EXPECT_EQ(Write(Fix("DDDD", "33")), 0) << "position 0 is used again";
  EXPECT_TRUE(DeletedPositions(index()).empty());
  EXPECT_EQ(bytes(), "DDDD33..BBBB22..CCCC11..");
  EXPECT_EQ(Entries(1), (EntryList{{"BBBB", 8}, {"CCCC", 16}, {"DDDD", 0}}));
  EXPECT_EQ(Entries(2), (EntryList{{"11", 16}, {"22", 8}, {"33", 0}}));
  // Two freed positions: the last freed is taken first.
  buffer = Fix("BBBB", "");
  ASSERT_TRUE(file_->Delete(buffer.data()));
  buffer = Fix("CCCC", "");
  ASSERT_TRUE(file_->Delete(buffer.data()));
  EXPECT_EQ(DeletedPositions(index()), (std::vector<int32_t>{8, 16}));
  EXPECT_EQ(Write(Fix("EEEE", "44")), 16);
  EXPECT_EQ(Write(Fix("FFFF", "44")), 8);
  EXPECT_EQ(Write(Fix("GGGG", "44")), 24);
}

// The duplicate is refused before anything is changed. The data bytes are unchanged, freed
// position 16 (CCCC's) is still on the free list, and key 2 gained no "99" entry.
TEST_F(RecordsTest, ADuplicateMainKeyLeavesTheDataFileAndTheFreeListAsTheyWere) {
  Make('I');
  Write(Fix("AAAA", "11"));
  Write(Fix("BBBB", "22"));
  Write(Fix("CCCC", "33"));
  std::string buffer = Fix("CCCC", "");
  ASSERT_TRUE(file_->Delete(buffer.data()));
  const std::string before = bytes();
  std::string dup = Fix("BBBB", "99");
  EXPECT_FALSE(file_->Write(dup.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeDuplicateMainKey) << "IdxWrite answers -9";
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(DeletedPositions(index()), std::vector<int32_t>{16});
  EXPECT_EQ(Entries(2), (EntryList{{"11", 0}, {"22", 8}}));
  // A main key of kind G repeats in another case too.
  Make('I', {{0, 4, kaAlphaGross}, {4, 2, kaAlphaNumerisch}});
  Write(Fix("Abcd", "11"));
  dup = Fix("aBCD", "22");
  EXPECT_FALSE(file_->Write(dup.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeDuplicateMainKey);
}

TEST_F(RecordsTest, JAndWFilesLeaveBlankSecondaryTextKeysOutOfTheIndex) {
  for (char kind : {'J', 'I'}) {
    Make(kind);
    Write(Fix("AAAA", "  "));
    Write(Fix("BBBB", "22"));
    if (kind == 'J') EXPECT_EQ(Entries(2), (EntryList{{"22", 8}})) << kind;
    else EXPECT_EQ(Entries(2), (EntryList{{"  ", 0}, {"22", 8}})) << kind;
    std::string rec = Fix("BBBB", "  ");
    ASSERT_TRUE(file_->ReWrite(rec.data(), false, nullptr)) << TakeWorkError(kTask);
    rec = Fix("AAAA", "33");
    ASSERT_TRUE(file_->ReWrite(rec.data(), false, nullptr)) << TakeWorkError(kTask);
    if (kind == 'J') EXPECT_EQ(Entries(2), (EntryList{{"33", 0}})) << kind;
    else EXPECT_EQ(Entries(2), (EntryList{{"  ", 8}, {"33", 0}})) << kind;
    rec = Fix("BBBB", "");
    ASSERT_TRUE(file_->Delete(rec.data())) << kind << " " << TakeWorkError(kTask);
    EXPECT_EQ(Entries(1), (EntryList{{"AAAA", 0}})) << kind;
  }
  // A W file: the blank rule with variable-length records.
  MakeVar('W');
  Write(Var("AAAA  "));
  EXPECT_TRUE(Entries(2).empty());
  std::string rec = Var("AAAA");
  ASSERT_TRUE(file_->Delete(rec.data()));
  EXPECT_TRUE(Entries(1).empty());
}

// Worked layout: "AAAA11xy" is 4+8 = 12 bytes (prefix 0C 00 0C 00), so BBBB22 (10 bytes) starts at
// 12. A freed slot keeps its capacity but is never reused, so CCCC33 is appended at 22.
TEST_F(RecordsTest, VariableLengthSlotsCarryUsedLengthAndCapacityAndAreNeverReused) {
  MakeVar();
  EXPECT_EQ(Write(Var("AAAA11xy")), 0);
  EXPECT_EQ(Write(Var("BBBB22")), 12);
  EXPECT_EQ(HexDump(bytes()),
            "0C 00 0C 00 41 41 41 41 31 31 78 79 "
            "0A 00 0A 00 42 42 42 42 32 32");
  std::string buffer = Var("AAAA");
  ASSERT_TRUE(file_->Delete(buffer.data()));
  EXPECT_EQ(HexDump(buffer.substr(0, 12)), "00 00 0C 00 00 00 00 00 00 00 00 00")
      << "the buffer is zeros with the capacity";
  EXPECT_EQ(HexDump(bytes().substr(0, 12)), "00 00 0C 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(Write(Var("CCCC33")), 22) << "appended, the freed slot stays";
  // Longer than its slot: moved to the end, the old slot zeroed with its capacity.
  std::string rec = Var("BBBB22longer");
  int32_t position = -1;
  ASSERT_TRUE(file_->ReWrite(rec.data(), false, &position)) << TakeWorkError(kTask);
  EXPECT_EQ(position, 32);
  EXPECT_EQ(HexDump(bytes().substr(12, 10)), "00 00 0A 00 00 00 00 00 00 00");
  EXPECT_EQ(HexDump(bytes().substr(32)), "10 00 10 00 42 42 42 42 32 32 6C 6F 6E 67 65 72");
  // Shorter: in place, the capacity kept.
  rec = Var("BBBB23");
  ASSERT_TRUE(file_->ReWrite(rec.data(), false, &position)) << TakeWorkError(kTask);
  EXPECT_EQ(position, 32);
  EXPECT_EQ(HexDump(bytes().substr(32, 10)), "0A 00 10 00 42 42 42 42 32 33");
  EXPECT_EQ(bytes().size(), 48u);
  EXPECT_EQ(Entries(1), (EntryList{{"BBBB", 32}, {"CCCC", 22}}));
  EXPECT_EQ(Entries(2), (EntryList{{"23", 32}, {"33", 22}}));
  rec = Var("BBBB");
  ASSERT_TRUE(file_->Read(rec.data(), &position));
  EXPECT_EQ(U16At(rec, 0), 10);
  EXPECT_EQ(U16At(rec, 2), 16);
  EXPECT_EQ(rec.substr(4, 6), "BBBB23");
  // Shorter than its keys (key 2 at 8..9 cut): refused, the record stays.
  rec = Var("BBBB2");
  EXPECT_FALSE(file_->ReWrite(rec.data(), false, &position));
  EXPECT_EQ(TakeWorkError(kTask), kWeRecordTooShort);
  EXPECT_EQ(HexDump(bytes().substr(32, 10)), "0A 00 10 00 42 42 42 42 32 33");
}

// The used length counts the prefix. 3 is less than the 4-byte prefix, so it is too short; 21
// exceeds RecLaenge, so it is too long; 20 is accepted. The final check compares only the original
// bytes, because the accepted write appended more.
TEST_F(RecordsTest, AVariableLengthRecordMustHoldItsPrefixAndFitTheRecordLength) {
  MakeVar();
  Write(Var("AAAA11"));
  const std::string before = bytes();
  std::string rec = Var("AAAA");
  rec.replace(0, 2, LE16(3));
  EXPECT_FALSE(file_->Write(rec.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeRecordTooShort) << "IdxWrite answers -12";
  rec = Var("BBBB");
  rec.replace(0, 2, LE16(21));
  EXPECT_FALSE(file_->Write(rec.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeRecordTooLong);
  rec = Var("BBBB");
  rec.replace(0, 2, LE16(20));
  EXPECT_TRUE(file_->Write(rec.data(), nullptr)) << "exactly RecLaenge is allowed";
  rec = Var("AAAA");
  rec.replace(0, 2, LE16(2));
  EXPECT_FALSE(file_->ReWrite(rec.data(), false, nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeRecordTooShort);
  EXPECT_EQ(bytes().substr(0, before.size()), before);
}

// Changing key 1 or key 2 also changes key 3, since key 3 covers bytes 2..5. A refused change
// leaves both the data bytes and every key's entries as they were.
TEST_F(RecordsTest, ChangeKeyReKeysEveryOverlappingKeyAndRefusesARepeatedMainKey) {
  // Key 3 spans the last two bytes of key 1 and both of key 2.
  Make('I', {{0, 4, kaAlphaNumerisch}, {4, 2, kaAlphaNumerisch}, {2, 4, kaAlphaNumerisch}});
  Write(Fix("AAAA", "11"));
  Write(Fix("BBBB", "22"));
  const std::string before = bytes();
  std::string buffer = Fix("AAAA", "");
  EXPECT_FALSE(file_->ChangeKey(1, "BBBB", buffer.data()));
  EXPECT_EQ(TakeWorkError(kTask), kWeDuplicateMainKey) << "IdxChangeKey answers -9";
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(Entries(1), (EntryList{{"AAAA", 0}, {"BBBB", 8}}));
  EXPECT_EQ(Entries(3), (EntryList{{"AA11", 0}, {"BB22", 8}}));

  buffer = Fix("AAAA", "");
  ASSERT_TRUE(file_->ChangeKey(2, "99", buffer.data())) << TakeWorkError(kTask);
  EXPECT_EQ(buffer, "AAAA99..") << "the buffer holds the changed record";
  EXPECT_EQ(bytes().substr(0, 8), "AAAA99..");
  EXPECT_EQ(Entries(2), (EntryList{{"22", 8}, {"99", 0}}));
  EXPECT_EQ(Entries(3), (EntryList{{"AA99", 0}, {"BB22", 8}}));

  buffer = Fix("AAAA", "");
  ASSERT_TRUE(file_->ChangeKey(1, "ZZZZ", buffer.data())) << TakeWorkError(kTask);
  EXPECT_EQ(Entries(1), (EntryList{{"BBBB", 8}, {"ZZZZ", 0}}));
  EXPECT_EQ(Entries(3), (EntryList{{"BB22", 8}, {"ZZ99", 0}}));
  buffer = Fix("ZZZZ", "");
  // Setting key 1 to the value the record already has does not count as a duplicate of itself.
  ASSERT_TRUE(file_->ChangeKey(1, "ZZZZ", buffer.data())) << "the same value is no repetition";
  buffer = Fix("QQQQ", "");
  // No record has key 1 "QQQQ", so the change finds nothing to change.
  EXPECT_FALSE(file_->ChangeKey(2, "77", buffer.data()));
  EXPECT_EQ(TakeWorkError(kTask), kWeNotFound);
}

// Only key 2 differs, so the record stays at 0 and key 1's entries are untouched.
TEST_F(RecordsTest, ARewriteOfAFixedRecordChangesOnlyTheKeysThatChanged) {
  Make('I');
  Write(Fix("AAAA", "11"));
  Write(Fix("BBBB", "11"));
  std::string rec = Fix("AAAA", "77");
  int32_t position = -1;
  ASSERT_TRUE(file_->ReWrite(rec.data(), false, &position));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(bytes(), "AAAA77..BBBB11..");
  EXPECT_EQ(Entries(2), (EntryList{{"11", 8}, {"77", 0}}));
  rec = Fix("CCCC", "11");
  EXPECT_FALSE(file_->ReWrite(rec.data(), false, nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeNotFound);
  // With the second argument true, a record that is not found is written new; here it is appended
  // at 16, after the two 8-byte records.
  ASSERT_TRUE(file_->ReWrite(rec.data(), true, &position)) << "written when missing, if asked";
  EXPECT_EQ(position, 16);
}

TEST_F(RecordsTest, ReadsFollowTheStartedKeyInBothDirections) {
  Make('I');
  Write(Fix("AAAA", "22"));
  Write(Fix("BBBB", "11"));
  Write(Fix("CCCC", "22"));
  Write(Fix("DDDD", "33"));
  // StartGroeGleich places the read at the first entry of the key that is not below `from`.
  // ReadNext walks up, and ReadPrev walks down. The loop collects each record's first letter until
  // a read fails.
  auto order = [&](int key, const std::string& from, bool forward, bool ascending) {
    std::string start = Fix(key == 1 ? from : "", key == 2 ? from : "");
    std::string out;
    if (!file_->StartGroeGleich(start.data(), key)) return std::string("start failed");
    std::string rec(8, ' ');
    while (forward ? file_->ReadNext(rec.data(), nullptr) : file_->ReadPrev(rec.data(), ascending, nullptr))
      out += rec.substr(0, 1);
    // Each walk must end with end of file, not some other error.
    EXPECT_EQ(TakeWorkError(kTask), kWeEndOfFile);
    return out;
  };
  // The key 2 order is B(11), A(22), C(22), D(33). Walking down from "4" gives D, then the two 22s
  // with C before A, then B. With ascending set, the equal 22s come in upward order: D, A, C, B.
  EXPECT_EQ(order(1, "B", true, false), "BCD");
  EXPECT_EQ(order(2, "2", true, false), "ACD");
  EXPECT_EQ(order(2, "4", false, false), "DCAB");
  EXPECT_EQ(order(2, "4", false, true), "DACB");
  std::string rec = Fix("", "22");
  ASSERT_TRUE(file_->StartGleich(rec.data(), 2));
  rec = Fix("", "44");
  EXPECT_FALSE(file_->StartGleich(rec.data(), 2));
  EXPECT_EQ(TakeWorkError(kTask), kWeNotFound);
  EXPECT_EQ(file_->GetRecCount(), 4);
}

// ---- changes whose data write fails ----

TEST_F(RecordsTest, AFailedAppendLeavesIndexAndDataFileAsTheyWere) {
  // The hold covers bytes 8..107, where the append would go. The failed write must remove BBBB's
  // key entries again, so the same key can be written afterwards and lands at 8.
  Make('I');
  Write(Fix("AAAA", "11"));
  {
    RangeHold hold(data(), 8, 100);
    std::string rec = Fix("BBBB", "22");
    EXPECT_FALSE(file_->Write(rec.data(), nullptr));
    EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  }
  EXPECT_EQ(bytes(), "AAAA11..");
  EXPECT_EQ(Entries(1), (EntryList{{"AAAA", 0}}));
  EXPECT_EQ(Entries(2), (EntryList{{"11", 0}}));
  EXPECT_EQ(Write(Fix("BBBB", "22")), 8) << "the key is free again";
}

// Freed slot 0 is held. The failed write returns position 0 to the free list, and the slot stays
// zeroed.
TEST_F(RecordsTest, AFailedWriteIntoAFreedSlotGivesThePositionBack) {
  Make('I');
  Write(Fix("AAAA", "11"));
  Write(Fix("BBBB", "22"));
  std::string rec = Fix("AAAA", "");
  ASSERT_TRUE(file_->Delete(rec.data()));
  {
    RangeHold hold(data(), 0, 8);
    rec = Fix("CCCC", "33");
    EXPECT_FALSE(file_->Write(rec.data(), nullptr));
    EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  }
  EXPECT_EQ(DeletedPositions(index()), std::vector<int32_t>{0});
  EXPECT_EQ(HexDump(bytes().substr(0, 8)), "00 00 00 00 00 00 00 00");
  EXPECT_EQ(Entries(1), (EntryList{{"BBBB", 8}}));
  EXPECT_EQ(Entries(2), (EntryList{{"22", 8}}));
}

// AAAA11 fills 0..9 and BBBB22 fills 10..19. The grown record (16 bytes) must move to 20, which is
// held, so the record keeps its slot and its entries.
TEST_F(RecordsTest, AFailedMoveOfAGrownRecordKeepsItWhereItWas) {
  MakeVar();
  Write(Var("AAAA11"));
  Write(Var("BBBB22"));
  const std::string before = bytes();
  {
    RangeHold hold(data(), 20, 100);
    std::string rec = Var("AAAA11longer");
    EXPECT_FALSE(file_->ReWrite(rec.data(), false, nullptr));
    EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  }
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(Entries(1), (EntryList{{"AAAA", 0}, {"BBBB", 10}}));
  EXPECT_EQ(Entries(2), (EntryList{{"11", 0}, {"22", 10}}));
  std::string rec = Var("AAAA");
  ASSERT_TRUE(file_->Read(rec.data(), nullptr));
  EXPECT_EQ(rec.substr(4, 6), "AAAA11");
}

// The hold lasts to the end of the test. Writes to record A fail, but reads of it still succeed.
TEST_F(RecordsTest, AFailedRewriteDeleteOrKeyChangeTakesItsIndexChangesBack) {
  Make('I');
  Write(Fix("AAAA", "11"));
  Write(Fix("BBBB", "22"));
  const std::string before = bytes();
  RangeHold hold(data(), 0, 8);
  std::string rec = Fix("AAAA", "77");
  EXPECT_FALSE(file_->ReWrite(rec.data(), false, nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  EXPECT_EQ(Entries(2), (EntryList{{"11", 0}, {"22", 8}}));
  rec = Fix("AAAA", "");
  EXPECT_FALSE(file_->Delete(rec.data()));
  EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  // The failed delete had already read the record into the buffer; it is not zeroed, because the
  // record stays.
  EXPECT_EQ(rec, "AAAA11..") << "the buffer holds the record that stays";
  EXPECT_TRUE(DeletedPositions(index()).empty());
  rec = Fix("AAAA", "");
  EXPECT_FALSE(file_->ChangeKey(1, "CCCC", rec.data()));
  EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(Entries(1), (EntryList{{"AAAA", 0}, {"BBBB", 8}}));
  EXPECT_EQ(Entries(2), (EntryList{{"11", 0}, {"22", 8}}));
  rec = Fix("AAAA", "");
  ASSERT_TRUE(file_->Read(rec.data(), nullptr));
  EXPECT_EQ(rec, "AAAA11..");
}

// The file is closed before each resize, so the next Open learns the new size.
TEST_F(RecordsTest, NoRecordIsWrittenBeyondTwoGigabytes) {
  Make('I');
  Write(Fix("AAAA", "11"));
  file_->Close();
  // The file becomes 2147483640 bytes, a multiple of 8. The next slot would end at 2^31, which is
  // beyond the 31-bit positions, so the write is refused.
  std::filesystem::resize_file(data(), 2147483647LL - 7);  // sparse, whole records
  file_ = std::make_unique<DataFile>(&cache_, nullptr);
  ASSERT_TRUE(file_->Open(Utf8ToAnsi(data())));
  std::string rec = Fix("BBBB", "22");
  EXPECT_FALSE(file_->Write(rec.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeIndexError) << "the position would not fit 31 bits";
  EXPECT_EQ(Entries(1), (EntryList{{"AAAA", 0}}));
  file_->Close();
  // Here the end of the file already lies beyond 2^31. The size check after the failed write shows
  // that nothing was appended.
  std::filesystem::resize_file(data(), 2147483648LL + 8);
  file_ = std::make_unique<DataFile>(&cache_, nullptr);
  ASSERT_TRUE(file_->Open(Utf8ToAnsi(data())));
  EXPECT_FALSE(file_->Write(rec.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeIndexError);
  EXPECT_EQ(std::filesystem::file_size(data()), 2147483648ULL + 8) << "nothing written, nothing wrapped";
}

// Freeing 8 and then 16 puts 16 first in line. Cutting the file to 8 bytes leaves both freed
// positions beyond its end.
TEST_F(RecordsTest, AFreedPositionBeyondTheFileIsReportedAsDamageAndNotUsed) {
  Make('I');
  Write(Fix("AAAA", "11"));
  Write(Fix("BBBB", "22"));
  Write(Fix("CCCC", "33"));
  for (const char* key : {"BBBB", "CCCC"}) {
    std::string rec = Fix(key, "");
    ASSERT_TRUE(file_->Delete(rec.data()));
  }
  std::filesystem::resize_file(data(), 8);  // cut behind the engine's back
  // While open, the engine keeps the size it learned under its lock (only
  // engine writers change the file, and they announce it): the cut shows
  // when the freed slot cannot be read.
  env_.Clear();
  std::string rec = Fix("DDDD", "44");
  EXPECT_FALSE(file_->Write(rec.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeIndexDamaged);
  EXPECT_TRUE(env_.Reported("Freigegebener Satz an Position 16 nicht lesbar"));
  EXPECT_EQ(bytes(), "AAAA11..") << "nothing written";
  EXPECT_EQ(Entries(1), (EntryList{{"AAAA", 0}})) << "nothing keyed";
  // Opened again, the size is learned anew: the position lies outside.
  file_ = std::make_unique<DataFile>(&cache_, nullptr);
  ASSERT_TRUE(file_->Open(Utf8ToAnsi(data()))) << TakeWorkError(kTask);
  env_.Clear();
  EXPECT_FALSE(file_->Write(rec.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeIndexDamaged);
  EXPECT_TRUE(env_.Reported("Freigegebener Satz an Position 16 ausserhalb der Datei"));
  EXPECT_EQ(bytes(), "AAAA11..") << "nothing written";
  EXPECT_EQ(Entries(1), (EntryList{{"AAAA", 0}})) << "nothing keyed";
}

// The damaged used length is only reported. The read copies at most RecLaenge (20) bytes, which
// the 8 guard bytes after the record prove.
TEST_F(RecordsTest, ADamagedLengthIsReportedAndNeverReadOrWrittenBeyondTheRecord) {
  MakeVar();
  Write(Var("AAAA11"));
  Write(Var("BBBB22"));
  // A's used length damaged to 500 (RecLaenge is 20).
  std::string f = bytes();
  f.replace(0, 2, LE16(500));
  qeltest::WriteFileBytes(data(), f);
  std::string rec = Var("AAAA") + std::string(8, '#');
  ASSERT_TRUE(file_->Read(rec.data(), nullptr)) << "the report does not stop the read";
  EXPECT_TRUE(env_.Reported("Read->CompLen>RecLen"));
  EXPECT_EQ(rec.substr(20), std::string(8, '#')) << "nothing beyond RecLaenge";
  // A's capacity damaged beyond RecLaenge: a rewrite moves the record
  // instead of trusting the slot to be that large.
  f.replace(0, 4, LE16(10) + LE16(255));
  qeltest::WriteFileBytes(data(), f);
  rec = Var("AAAA11long");
  int32_t position = -1;
  ASSERT_TRUE(file_->ReWrite(rec.data(), false, &position)) << TakeWorkError(kTask);
  EXPECT_EQ(position, 20) << "moved to the end";
  EXPECT_EQ(bytes().substr(10, 10), f.substr(10, 10)) << "the next record is untouched";
  EXPECT_EQ(bytes().substr(0, 10), f.substr(0, 10)) << "a slot of unknown size is left as it is";
}

// Here RecLaenge is 600. Record a takes 4+104 = 108 bytes, so b starts at 108 and uses 4+54 = 58
// bytes. The bytes after the key are filled with '#' to show that only those 58 bytes are read.
TEST_F(RecordsTest, LongVariableRecordsAreReadInTwoStepsUpToTheirUsedLength) {
  Make('V', {{4, 4, kaAlphaNumerisch}}, 600);
  std::string a = VarRecord(600, "AAAA" + std::string(100, 'a'));
  std::string b = VarRecord(600, "BBBB" + std::string(50, 'b'));
  EXPECT_EQ(Write(a), 0);
  EXPECT_EQ(Write(b), 108);
  std::string rec = VarRecord(600, "BBBB");
  std::fill(rec.begin() + 8, rec.end(), '#');
  ASSERT_TRUE(file_->Read(rec.data(), nullptr));
  EXPECT_EQ(U16At(rec, 0), 58);
  EXPECT_EQ(U16At(rec, 2), 58);
  EXPECT_EQ(rec.substr(4, 54), b.substr(4, 54));
  EXPECT_EQ(rec.substr(58), std::string(542, '#')) << "only the used bytes are read";
  // A damaged used length is bounded by RecLaenge.
  EXPECT_EQ(Write(VarRecord(600, "CCCC" + std::string(500, 'c'))), 166);
  std::string f = bytes();
  f.replace(0, 2, LE16(65535));
  qeltest::WriteFileBytes(data(), f);
  rec = VarRecord(600, "AAAA") + std::string(16, '#');
  ASSERT_TRUE(file_->Read(rec.data(), nullptr));
  EXPECT_TRUE(env_.Reported("Read->CompLen>RecLen"));
  EXPECT_EQ(rec.substr(600), std::string(16, '#'));
}
