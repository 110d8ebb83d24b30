// Where the engine used to read or write past what a record file holds:
// starts with a key number the file does not have, variable-length records
// whose keys lie beyond their used length, and index entries that point past
// the end of a data file that was cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/support/export_fixture.h"

using namespace enginetest;

namespace {

class RecordBoundsTest : public ExportTest {
 protected:
  // Writes the standard records "0001".."000<n>".
  int32_t WriteStandard(int32_t file, int n) {
    for (int i = 1; i <= n; ++i) {
      std::string rec = Rec("000" + std::to_string(i), "AB", i);
      int32_t result = IdxWrite(kTask, file, rec.data());
      if (result != idxResOk) return result;
    }
    return idxResOk;
  }
};

// ---- starts with a key number outside the file's keys ----

using StartExport = int32_t (*)(int32_t, int32_t, void*, int32_t);

struct StartCase {
  const char* name;
  StartExport start;
  int32_t key;
};

class StartOutsideKeysTest : public RecordBoundsTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartOutsideKeysTest, RaisesTheRangeErrorAndForgetsTheOldPosition) {
  const StartCase& c = GetParam();
  ASSERT_EQ(CreateStandard("ADR.DAT"), idxResOk);
  const int32_t file = Open("ADR.DAT");
  ASSERT_GT(file, 0);
  ASSERT_EQ(WriteStandard(file, 5), idxResOk);
  std::string buffer = Rec("0001");
  ASSERT_EQ(IdxStartGroeGleich(kTask, file, buffer.data(), 1), idxResOk);
  ASSERT_EQ(IdxReadNext(kTask, file, buffer.data()), idxResOk);
  ASSERT_EQ(IdxReadNext(kTask, file, buffer.data()), idxResOk);
  ASSERT_EQ(buffer.substr(0, 4), "0002");

  env_.Clear();
  EXPECT_EQ(c.start(kTask, file, buffer.data(), c.key), idxResException) << c.name << " key " << c.key;
  EXPECT_TRUE(env_.Logged("error", "GetKeyData mit Key ausserhalb des Bereiches. Key: " + std::to_string(c.key)));
  // The read that follows does not go on after "0002".
  buffer = Rec("XXXX");
  EXPECT_EQ(IdxReadNext(kTask, file, buffer.data()), idxResNoRecord);
  EXPECT_EQ(buffer.substr(0, 4), "XXXX");
  EXPECT_EQ(IdxReadPrev(kTask, file, buffer.data()), idxResNoRecord);
  // A valid start afterwards works as ever.
  buffer = Rec("0004");
  EXPECT_EQ(IdxStartGleich(kTask, file, buffer.data(), 1), idxResOk);
  EXPECT_EQ(IdxReadNext(kTask, file, buffer.data()), idxResOk);
  EXPECT_EQ(buffer.substr(0, 4), "0004");
}

INSTANTIATE_TEST_SUITE_P(Cases, StartOutsideKeysTest,
                         ::testing::Values(StartCase{"IdxStartGroeGleich", IdxStartGroeGleich, 0},
                                           StartCase{"IdxStartGroesser", IdxStartGroesser, 61},
                                           StartCase{"IdxStartGleich", IdxStartGleich, -1},
                                           // The file has three keys: 4 is outside them too.
                                           StartCase{"IdxStartGroeGleich", IdxStartGroeGleich, 4}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                           return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

// ---- variable-length records whose keys reach past their used length ----

class VariableKeysTest : public RecordBoundsTest, public ::testing::WithParamInterface<char> {
 protected:
  // RecLaenge 24; key 1 at 4 (4 bytes), key 2 at 12 (4 bytes, text).
  void SetUp() override {
    RecordBoundsTest::SetUp();
    ASSERT_EQ(Create("VAR.DAT", Definition(GetParam(), 24, {{4, 4, kaAlphaNumerisch}, {12, 4, kaAlphaNumerisch}})),
              idxResOk);
    file_ = Open("VAR.DAT");
    ASSERT_GT(file_, 0);
  }
  // A record with the used length given and both keys filled in the buffer
  // (whatever the used length covers).
  static std::string Var(const std::string& key1, const std::string& key2, int used) {
    std::string rec(24, '\0');
    rec.replace(0, 2, LE16(used));
    rec.replace(4, 4, key1);
    rec.replace(8, 4, "data");
    rec.replace(12, 4, key2);
    return rec;
  }
  int32_t file_ = 0;
};

TEST_P(VariableKeysTest, ARecordThatDoesNotHoldItsKeysIsRefusedByEveryChange) {
  // Used length 10 ends before key 2 (12..15): refused, nothing written.
  std::string short_rec = Var("K001", "SEC1", 10);
  EXPECT_EQ(IdxWrite(kTask, file_, short_rec.data()), idxResBadLength);
  EXPECT_EQ(IdxGetRecCount(kTask, file_), 0);
  EXPECT_EQ(std::filesystem::file_size(Path("VAR.DAT")), 0u);
  // Used length 14 ends inside key 2: refused as well.
  short_rec = Var("K001", "SEC1", 14);
  EXPECT_EQ(IdxWrite(kTask, file_, short_rec.data()), idxResBadLength);

  // A record that holds both keys is written, and stays usable: a rewrite
  // that would cut key 2 off is refused and leaves it as it was.
  std::string rec = Var("K002", "SEC2", 16);
  ASSERT_EQ(IdxWrite(kTask, file_, rec.data()), idxResOk);
  std::string cut = Var("K002", "SEC9", 12);
  EXPECT_EQ(IdxRewrite(kTask, file_, cut.data()), idxResNotFound);
  std::string read = Var("K002", "", 0);
  ASSERT_EQ(IdxRead(kTask, file_, read.data()), idxResOk);
  EXPECT_EQ(read.substr(12, 4), "SEC2");
  // Read by key 2, rewritten in full, and deleted as ever.
  read = Var("", "SEC2", 0);
  ASSERT_EQ(IdxStartGleich(kTask, file_, read.data(), 2), idxResOk);
  ASSERT_EQ(IdxReadNext(kTask, file_, read.data()), idxResOk);
  EXPECT_EQ(read.substr(4, 4), "K002");
  std::string longer = Var("K002", "SEC3", 20);
  EXPECT_EQ(IdxRewrite(kTask, file_, longer.data()), idxResOk);
  std::string gone = Var("K002", "", 0);
  EXPECT_EQ(IdxDelete(kTask, file_, gone.data()), idxResOk);
  EXPECT_EQ(IdxGetRecCount(kTask, file_), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VariableKeysTest, ::testing::Values('V', 'W'));

// ---- a data file shorter than its index ----

struct ShortDataCase {
  char kind;
  int32_t rec_len;
};

class ShortDataFileTest : public RecordBoundsTest, public ::testing::WithParamInterface<ShortDataCase> {};

TEST_P(ShortDataFileTest, ARecordPastTheEndIsReportedAsDamageNamingTheDataFile) {
  const ShortDataCase c = GetParam();
  const bool variable = c.kind == 'V' || c.kind == 'W';
  ASSERT_EQ(Create("CUT.DAT", Definition(c.kind, c.rec_len, {{4, 4, kaAlphaNumerisch}})), idxResOk);
  int32_t file = Open("CUT.DAT");
  ASSERT_GT(file, 0);
  auto record = [&](int i) {
    std::string rec(static_cast<size_t>(c.rec_len), 'r');
    if (variable) rec.replace(0, 4, LE16(c.rec_len) + LE16(0));
    rec.replace(4, 4, "K00" + std::to_string(i));
    return rec;
  };
  for (int i = 1; i <= 6; ++i) {
    std::string rec = record(i);
    ASSERT_EQ(IdxWrite(kTask, file, rec.data()), idxResOk);
  }
  ASSERT_EQ(IdxClose(kTask, file), idxResOk);
  // The data file loses its last three records (a copy cut short, a disk
  // that lost its end); the index still names them.
  std::filesystem::resize_file(Path("CUT.DAT"), static_cast<uintmax_t>(3 * c.rec_len));
  file = Open("CUT.DAT");
  ASSERT_GT(file, 0);

  std::string buffer = record(2);
  EXPECT_EQ(IdxRead(kTask, file, buffer.data()), idxResOk);
  env_.Clear();
  buffer = record(5);
  std::string zeros(static_cast<size_t>(c.rec_len), '\0');
  EXPECT_NE(IdxRead(kTask, file, buffer.data()), idxResOk);
  EXPECT_NE(buffer.substr(8), zeros.substr(8)) << "never a record of zeros";
  EXPECT_TRUE(env_.Reported("CUT.DAT")) << "the report names the data file";
  EXPECT_TRUE(env_.Reported("zerst")) << "a damaged-file report";

  // Reading in key order stops at the damage with the report, not as if the
  // file ended there.
  env_.Clear();
  buffer = record(1);
  ASSERT_EQ(IdxStartGroeGleich(kTask, file, buffer.data(), 1), idxResOk);
  int read = 0;
  int32_t result = idxResOk;
  while ((result = IdxReadNext(kTask, file, buffer.data())) == idxResOk) ++read;
  EXPECT_EQ(read, 3);
  EXPECT_TRUE(env_.Reported("CUT.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShortDataFileTest,
                         ::testing::Values(ShortDataCase{'I', 16}, ShortDataCase{'J', 700}, ShortDataCase{'V', 16},
                                           ShortDataCase{'W', 600}),
                         [](const ::testing::TestParamInfo<ShortDataCase>& info) {
                           return std::string(1, info.param.kind) + std::to_string(info.param.rec_len);
                         });

}  // namespace
