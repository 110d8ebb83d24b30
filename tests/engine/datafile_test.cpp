// Record files: creation from a definition file, re-creation, names, opening
// (twice in one task), closing, header values and the exclusive hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "include/vornix32.h"
#include "engine/cache/cIdxCache.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/data/DataFile.h"
#include "engine/io/FileErrors.h"
#include "engine/net/NetworkRecord.h"
#include "platform/clock.h"
#include "tests/engine/support/async_peer.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

constexpr int32_t kTask = 61;

// A record of the test files: key 1 at 0 (4 bytes), key 2 at 4 (2 bytes).
std::string Rec(const std::string& key1, const std::string& key2 = "00", int32_t rec_len = 16) {
  // With the defaults, Rec("AAAA") is a 16-byte record with "AAAA" at offset 0 and "00" at offset
  // 4, matching the two keys that TwoKeys defines.
  return Record(rec_len, {{0, key1}, {4, key2}});
}

// Each test gets its own EngineEnv, which holds the test folder and captures log, report and
// message-box output, and one cIdxCache for kTask that every DataFile built by the helpers shares.
class DataFileTest : public ::testing::Test {
 protected:
  // Names are resolved inside env_'s folder, so ADR.DAT and its ADR.idx never leave the test's own
  // directory.
  std::string path(const std::string& name = "ADR.DAT") { return env_.file(name); }
  static AnsiString A(const std::string& s) { return Utf8ToAnsi(s); }

  // Both keys are alphanumeric, 4 bytes at offset 0 and 2 bytes at offset 4, so every record made
  // by Rec fits these keys with the default length of 16.
  DefFileValues TwoKeys(char kind = 'I', int32_t rec_len = 16) {
    return Definition(kind, rec_len, {{0, 4, kaAlphaNumerisch}, {4, 2, kaAlphaNumerisch}});
  }
  // Writes the definition beside p and then creates from it; an ASSERT failure here returns only
  // from this helper, so the calling test carries on.
  void Create(const std::string& p, const DefFileValues& v) {
    WriteDefinition(p, v);
    DataFile f(&cache_, nullptr);
    ASSERT_TRUE(f.CreateFromDef(A(p))) << TakeWorkError(kTask);
    EXPECT_FALSE(f.DataOpen()) << "creation leaves the object closed";
  }
  // Returns a heap object so that tests can reset, close and reopen it; EXPECT is used instead of
  // ASSERT because gtest's ASSERT needs a void function, so a failed open still hands back the
  // closed object.
  std::unique_ptr<DataFile> Open(const std::string& p) {
    auto f = std::make_unique<DataFile>(&cache_, nullptr);
    EXPECT_TRUE(f->Open(A(p))) << TakeWorkError(kTask);
    return f;
  }
  void Write(DataFile& f, std::string rec, int32_t* position = nullptr) {
    ASSERT_TRUE(f.Write(rec.data(), position)) << TakeWorkError(kTask);
  }

  EngineEnv env_;
  cIdxCache cache_{kTask};
};

}  // namespace

TEST_F(DataFileTest, CreationWritesAnEmptyDataFileAndTheIndexOfTheDefinition) {
  // The two trailing numbers are the file number and the version, which appear at index offsets
  // 738 and 742 below.
  Create(path(), Definition('I', 100, {{0, 10, kaAlphaNumerisch}}, 7, 3));
  EXPECT_EQ(qeltest::ReadFileBytes(path()).size(), 0u);
  std::string idx = qeltest::ReadFileBytes(path("ADR.idx"));
  ASSERT_EQ(idx.size(), 4096u) << "header and the empty root of one key";
  // Raw index-file offsets: 13 holds the record length, 17 the key count, 738 the file number, 742
  // the version and 750 the kind letter; test 236 checks the same offsets after changes.
  EXPECT_EQ(I32At(idx, 13), 100);
  EXPECT_EQ(idx[17], 1);
  EXPECT_EQ(I32At(idx, 738), 7);
  EXPECT_EQ(I32At(idx, 742), 3);
  EXPECT_EQ(idx[750], 'I');

  Create(path("ART.DAT"), Definition('V', 300, {{4, 10, kaAlphaNumerisch}, {14, 20, kaAlphaGross}, {34, 4, kaNumerisch}}));
  EXPECT_EQ(qeltest::ReadFileBytes(path("ART.idx")).size(), 10240u) << "header, duplicate page and three roots";
  auto f = Open(path("ART.DAT"));
  // GetHeaderRecord copies the header in its own layout, not in the file's: the record length is
  // at 0, the key count at 4 and the kind at 613.
  uint8_t rec[idx::kHeaderRecordSize] = {};
  f->GetHeaderRecord(rec);
  EXPECT_EQ(I32At(std::string(reinterpret_cast<char*>(rec), sizeof rec), 0), 300);
  EXPECT_EQ(rec[4], 3);
  EXPECT_EQ(rec[613], 'V');
  EXPECT_EQ(f->GetRecLength(), 300);
  // ART's definition names no file number, so the 7 read here comes from Definition's default.
  EXPECT_EQ(f->GetFileNo(), 7);
}

TEST_F(DataFileTest, CreatingOverAnExistingFileEmptiesDataAndIndex) {
  Create(path(), TwoKeys());
  {
    auto f = Open(path());
    for (const char* k : {"AAAA", "BBBB", "CCCC"}) Write(*f, Rec(k));
    EXPECT_EQ(f->GetRecCount(), 3);
  }
  ASSERT_EQ(qeltest::ReadFileBytes(path()).size(), 48u);
  // The same name with a third key now.
  Create(path(), Definition('I', 16, {{0, 4, kaAlphaNumerisch}, {4, 2, kaAlphaNumerisch}, {6, 2, kaAlphaGross}}));
  EXPECT_EQ(qeltest::ReadFileBytes(path()).size(), 0u);
  // After re-creation the index has a tree for each of the three keys, and all of them are empty.
  IndexReport report = CheckIndexFile(path("ADR.idx"));
  ASSERT_TRUE(report.ok()) << report.Summary();
  ASSERT_EQ(report.records.size(), 3u);
  for (const auto& key : report.records) EXPECT_TRUE(key.empty());
  auto f = Open(path());
  EXPECT_EQ(f->GetRecCount(), 0);
  std::string r = Rec("AAAA");
  // A keyed read in the emptied file finds nothing and leaves kWeNotFound as the task's work
  // error.
  EXPECT_FALSE(f->Read(r.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeNotFound);
}

TEST_F(DataFileTest, NamesAreUpperCasedAndAnIndexNameStandsForItsDataFile) {
  // The definition is written in upper case, the engine reads ".def"; it
  // creates "ADR.DAT" and "ADR.idx" and opens them through "ADR.IDX".
  qeltest::WriteFileBytes(path("ADR.DEF"), FormatDefFile(TwoKeys()));
  {
    DataFile f(&cache_, nullptr);
    ASSERT_TRUE(f.CreateFromDef(A(path("adr.dat")))) << TakeWorkError(kTask);
  }
  EXPECT_TRUE(std::filesystem::exists(path("ADR.DAT")));
  EXPECT_TRUE(std::filesystem::exists(path("ADR.idx")));
  EXPECT_FALSE(std::filesystem::exists(path("adr.dat")));
  // DataFileName upper-cases the whole path and replaces only a final .idx extension, in any case,
  // with .DAT; a ".idx" in a folder name and a ".data" extension are left as they are.
  EXPECT_EQ(DataFile::DataFileName("c:\\data\\adr.idx"), "C:\\DATA\\ADR.DAT");
  EXPECT_EQ(DataFile::DataFileName("c:\\data\\adr.Idx"), "C:\\DATA\\ADR.DAT");
  EXPECT_EQ(DataFile::DataFileName("c:\\data.idx\\adr"), "C:\\DATA.IDX\\ADR");
  EXPECT_EQ(DataFile::DataFileName("k.data"), "K.DATA");
  // Each spelling, including an index name, opens the same ADR.DAT and appends one 16-byte record,
  // so the file reaches 3 × 16 = 48 bytes.
  for (const char* name : {"ADR.IDX", "adr.dat", "Adr.Idx"}) {
    auto f = Open(path(name));
    EXPECT_TRUE(f->DataOpen()) << name;
    EXPECT_EQ(f->DataName(), AnsiUpperCase(A(path("ADR.DAT")))) << name;
    Write(*f, Rec(std::string(name).substr(0, 4)));
  }
  EXPECT_EQ(qeltest::ReadFileBytes(path()).size(), 48u) << "all three opened the one file";
}

TEST_F(DataFileTest, TwoOpeningsInOneTaskHaveTheirOwnCursorsAndSeeEachOthersRecords) {
  Create(path(), TwoKeys());
  auto a = Open(path());
  auto b = Open(path());
  ASSERT_TRUE(a->DataOpen() && b->DataOpen()) << "the second opening is allowed";
  Write(*a, Rec("AAAA"));
  Write(*b, Rec("BBBB"));
  Write(*a, Rec("CCCC"));
  std::string r = Rec("BBBB");
  ASSERT_TRUE(a->Read(r.data(), nullptr)) << "a sees b's record";
  r = Rec("CCCC");
  ASSERT_TRUE(b->Read(r.data(), nullptr)) << "b sees a's record";

  // Four NUL bytes are below any key stored here, so starting on key 1 from this value puts each
  // opening before "AAAA".
  std::string low = Rec("\0\0\0\0");
  ASSERT_TRUE(a->StartGroeGleich(low.data(), 1));
  ASSERT_TRUE(b->StartGroeGleich(low.data(), 1));
  std::string ra(16, ' '), rb(16, ' ');
  // a reads twice and reaches "BBBB", while b reads once and reaches "AAAA"; each opening has its
  // own cursor.
  ASSERT_TRUE(a->ReadNext(ra.data(), nullptr));
  ASSERT_TRUE(a->ReadNext(ra.data(), nullptr));
  ASSERT_TRUE(b->ReadNext(rb.data(), nullptr));
  EXPECT_EQ(ra.substr(0, 4), "BBBB");
  EXPECT_EQ(rb.substr(0, 4), "AAAA") << "b's cursor did not move with a's";
  // "BBBC" sorts between "BBBB" and "CCCC", so a's next read returns it even though b wrote it
  // after a had moved.
  Write(*b, Rec("BBBC"));
  ASSERT_TRUE(a->ReadNext(ra.data(), nullptr));
  EXPECT_EQ(ra.substr(0, 4), "BBBC") << "a's walk sees b's new record in its place";
  a->Close();
  // b resumes after "AAAA", and the count of 4 covers AAAA, BBBB, CCCC and BBBC.
  ASSERT_TRUE(b->ReadNext(rb.data(), nullptr)) << "closing one opening leaves the other usable";
  EXPECT_EQ(rb.substr(0, 4), "BBBB");
  EXPECT_EQ(b->GetRecCount(), 4);
}

TEST_F(DataFileTest, CreationRefusesAFileThisTaskHasOpen) {
  Create(path(), TwoKeys());
  auto f = Open(path());
  Write(*f, Rec("AAAA"));
  DataFile other(&cache_, nullptr);
  EXPECT_FALSE(other.CreateFromDef(A(path())));
  // The test's own message says this is what IdxCreate answers -99 for.
  EXPECT_EQ(TakeWorkError(kTask), kWeAlreadyOpen) << "IdxCreate answers -99 for this";
  EXPECT_EQ(f->GetRecCount(), 1) << "the open file is untouched";
  // One 16-byte record is still there, so the refused creation did not touch the data file.
  EXPECT_EQ(qeltest::ReadFileBytes(path()).size(), 16u);
}

TEST_F(DataFileTest, AnInvalidOrMissingDefinitionCreatesNothing) {
  // The formatted definition is cut short of its complete form, so parsing fails before any file
  // is made.
  qeltest::WriteFileBytes(path("ADR.def"), FormatDefFile(TwoKeys()).substr(0, 60 * 7));
  DataFile f(&cache_, nullptr);
  EXPECT_FALSE(f.CreateFromDef(A(path())));
  EXPECT_EQ(TakeWorkError(kTask), kWeBadDefFile);
  EXPECT_FALSE(std::filesystem::exists(path()));
  EXPECT_FALSE(std::filesystem::exists(path("ADR.idx")));
  EXPECT_TRUE(env_.Logged("error", "Definitionsdatei ungueltig"));
  // NONE.DAT has no definition beside it, which yields kWeFileNotFound rather than kWeBadDefFile.
  EXPECT_FALSE(f.CreateFromDef(A(path("NONE.DAT"))));
  EXPECT_EQ(TakeWorkError(kTask), kWeFileNotFound);
}

TEST_F(DataFileTest, OpeningFailsForAMissingDataOrIndexFileAndLeavesNothingOpen) {
  DataFile f(&cache_, nullptr);
  EXPECT_FALSE(f.Open(A(path("NONE.DAT"))));
  EXPECT_EQ(TakeWorkError(kTask), kWeFileNotFound);
  qeltest::WriteFileBytes(path("LONE.DAT"), "");
  EXPECT_FALSE(f.Open(A(path("LONE.DAT"))));
  EXPECT_EQ(TakeWorkError(kTask), kWeFileNotFound);
  EXPECT_FALSE(f.DataOpen());
  EXPECT_FALSE(MulTaskHasOpen(kTask, A(path("LONE.DAT")))) << "the data file was closed again";
}

TEST_F(DataFileTest, OperationsOnAClosedFileGiveWorkError10) {
  DataFile f(&cache_, nullptr);
  std::string r = Rec("AAAA");
  // Every operation on a never-opened DataFile fails and leaves kWeFileNotOpen; GetRecCount
  // signals this with -100.
  EXPECT_FALSE(f.Read(r.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeFileNotOpen);
  EXPECT_FALSE(f.Write(r.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeFileNotOpen);
  EXPECT_FALSE(f.StartGroeGleich(r.data(), 1));
  EXPECT_EQ(TakeWorkError(kTask), kWeFileNotOpen);
  EXPECT_EQ(f.GetRecCount(), -100);
  EXPECT_EQ(TakeWorkError(kTask), kWeFileNotOpen);
  // Close on a closed file is not silent either: it also leaves kWeFileNotOpen.
  f.Close();
  EXPECT_EQ(TakeWorkError(kTask), kWeFileNotOpen);
  // Without a link, OpenLinkFile fails with kWeNotLinked instead of kWeFileNotOpen.
  EXPECT_FALSE(f.OpenLinkFile("X.DAT"));
  EXPECT_EQ(TakeWorkError(kTask), kWeNotLinked);
}

TEST_F(DataFileTest, ReCreateEmptiesTheFileAndRebuildsTheIndexOfItsRealName) {
  // An extension of four letters: the index is "K.IDX", never "K.DIDX".
  Create(path("K.DATA"), TwoKeys());
  // The index name replaces the whole four-letter extension, giving K.idx, not a name derived from
  // "DATA".
  EXPECT_TRUE(std::filesystem::exists(path("K.idx")));
  auto f = Open(path("K.DATA"));
  Write(*f, Rec("AAAA", "11"));
  Write(*f, Rec("BBBB", "22"));
  ASSERT_TRUE(f->ReCreate()) << TakeWorkError(kTask);
  EXPECT_EQ(f->GetRecCount(), 0);
  EXPECT_EQ(f->GetDataFileSize(), 0);
  Write(*f, Rec("CCCC", "33"));
  f->Close();
  EXPECT_FALSE(std::filesystem::exists(path("K.DIDX")));
  IndexReport report = CheckIndexFile(path("K.idx"));
  ASSERT_TRUE(report.ok()) << report.Summary();
  // The rebuilt index holds only the record written after ReCreate: one entry, "CCCC", in key 1
  // and one entry in key 2.
  ASSERT_EQ(report.records[0].size(), 1u);
  EXPECT_EQ(report.records[0][0].first, "CCCC");
  EXPECT_EQ(report.records[1].size(), 1u);
}

TEST_F(DataFileTest, HeaderValuesAreReadAndWrittenInTransactions) {
  Create(path(), TwoKeys());
  auto f = Open(path());
  EXPECT_EQ(f->GetFileVers(), 1);
  EXPECT_EQ(f->LastReadFileVersion(), 1);
  // SetFileVers answers -1 here, and the new version can be read back at once.
  EXPECT_EQ(f->SetFileVers(5), -1);
  EXPECT_EQ(f->GetFileVers(), 5);
  // LastReadFileVersion keeps the version seen when the file was opened, not the one just set.
  EXPECT_EQ(f->LastReadFileVersion(), 1) << "the first answer is kept";
  ASSERT_TRUE(f->WriteNewFileNo(4711));
  EXPECT_EQ(f->GetFileNo(), 4711);
  Write(*f, Rec("AAAA"));
  EXPECT_EQ(f->GetDataFileSize(), 16);
  f->Close();
  std::string idx = qeltest::ReadFileBytes(path("ADR.idx"));
  EXPECT_EQ(I32At(idx, 738), 4711);
  EXPECT_EQ(I32At(idx, 742), 5);
  EXPECT_TRUE(CheckIndexFile(path("ADR.idx")).ok());
  f = Open(path());
  EXPECT_EQ(f->GetFileNo(), 4711);
}

TEST_F(DataFileTest, AnExclusiveHoldReadsThroughTheDataCacheAndEndsAtClose) {
  Create(path(), TwoKeys());
  auto f = Open(path());
  Write(*f, Rec("AAAA"));
  // With both flags true, the hold also brings a data cache, which HasDataCache reports.
  ASSERT_TRUE(f->LockFileExclusivExt(true, true));
  EXPECT_TRUE(f->HoldsExclusive());
  EXPECT_TRUE(f->HasDataCache());
  // A second hold on the same opening is refused, and the refusal is reported with the
  // transaction-data message.
  EXPECT_FALSE(f->LockFileExclusivExt(true, true)) << "one hold at a time";
  EXPECT_TRUE(env_.Reported("CheckTransactionData.Transactiondata <> NIL"));
  Write(*f, Rec("BBBB"));
  EXPECT_TRUE(f->HasDataCache()) << "the cache comes back after the write";
  std::string r = Rec("BBBB");
  // The read returns the record just written, so the write did not leave an outdated cached page
  // behind.
  ASSERT_TRUE(f->Read(r.data(), nullptr)) << "the new record is read, not a stale page";
  EXPECT_EQ(f->GetRecCount(), 2);
  // Unlocking drops both the hold and the data cache.
  f->UnLockFileExclusivExt();
  EXPECT_FALSE(f->HoldsExclusive());
  EXPECT_FALSE(f->HasDataCache());
  // The hold is taken again, here with the first flag false, only to check that Close ends it
  // without an unlock.
  ASSERT_TRUE(f->LockFileExclusivExt(false, true));
  f->Close();
  EXPECT_FALSE(f->HoldsExclusive()) << "closing ends the hold";
  f = Open(path());
  EXPECT_EQ(f->GetRecCount(), 2);
}

TEST_F(DataFileTest, AnExceptionInsideAnOperationIsReportedAndFailsOnlyThatOperation) {
  Create(path(), TwoKeys());
  auto f = Open(path());
  Write(*f, Rec("AAAA"));
  std::string r = Rec("AAAA");
  // The file has two keys, so key 61 is out of range; the error is caught inside ChangeKey,
  // reported with the function name and the key, and turned into kWeTransactionFailed.
  EXPECT_FALSE(f->ChangeKey(61, "XXXX", r.data())) << "a key number the file does not have";
  EXPECT_EQ(TakeWorkError(kTask), kWeTransactionFailed);
  EXPECT_TRUE(env_.Reported("Function\t\tDataFile.ChangeKey"));
  EXPECT_TRUE(env_.Reported("GetKeyData mit Key ausserhalb des Bereiches. Key: 61"));
  // A start with such a key is raised to the caller (the export answers
  // -105), and no position is left from before.
  ASSERT_TRUE(f->StartGroeGleich(r.data(), 1));
  EXPECT_THROW(f->StartGroeGleich(r.data(), 61), EVornixs);
  EXPECT_FALSE(f->ReadNext(r.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeEndOfFile);
  // A keyed read and a write still work afterwards, so the exception left the file usable; the
  // count of 2 covers AAAA and BBBB.
  ASSERT_TRUE(f->Read(r.data(), nullptr)) << "the file goes on working";
  Write(*f, Rec("BBBB"));
  EXPECT_EQ(f->GetRecCount(), 2);
}

TEST_F(DataFileTest, AnExclusiveHoldGivesAnotherProcessATurnEvery200Ms) {
  Create(path(), TwoKeys());
  auto f = Open(path());
  AsyncPeer peer(Helper("idx_peer"));
  // The helper process opens the same index on its own, so the hold below has to stand against a
  // second process.
  ASSERT_EQ(peer.Ask("open " + path("ADR.idx")), "OK");
  ASSERT_TRUE(f->LockFileExclusivExt(true, true));
  peer.Send("insert 1 ZZZZ 999");
  // While f holds the file exclusively, the peer's insert gets no answer within 100.
  EXPECT_EQ(peer.Receive(100), "") << "the peer waits while the file is held";
  // The engine's clock runs 1000 times faster, so the hold's time passes during the short sleeps
  // of the loop.
  platform::SetTimeScale(0.001);  // 200 ms of the engine's clock pass in 0.2 ms
  std::string answer;
  for (int i = 0; i < 200 && answer.empty(); ++i) {
    platform::Sleep(250);
    // Only an operation on f, after the hold's time has passed, gives the waiting peer its turn;
    // the loop stops once the peer answers, or after 200 rounds.
    EXPECT_GE(f->GetRecCount(), 0);  // an operation after the hold's time: the peer may get in
    answer = peer.Receive(20);
  }
  // The normal clock is restored before the checks, so a failing EXPECT does not leave the fast
  // clock running.
  platform::SetTimeScale(1);
  EXPECT_EQ(answer, "OK");
  EXPECT_TRUE(f->HoldsExclusive()) << "the hold is taken again";
  // The hold is taken again after the peer's turn, and the count of 1 is the peer's inserted
  // record.
  EXPECT_EQ(f->GetRecCount(), 1) << "and sees what the peer wrote";
  f->UnLockFileExclusivExt();
}

TEST_F(DataFileTest, AProcessKilledInsideTheExclusiveHoldFreesItAtOnce) {
  Create(path(), TwoKeys());
  auto f = Open(path());
  AsyncPeer peer(Helper("idx_peer"));
  ASSERT_EQ(peer.Ask("open " + path("ADR.idx")), "OK");
  // The peer takes the exclusive hold and is then killed while it still has it.
  ASSERT_EQ(peer.Ask("exclusive w"), "OK");
  peer.Kill();
  const uint64_t start = platform::TickCount64();
  Write(*f, Rec("AAAA"));
  // The write has to finish well under 5000 ticks, so the dead holder's slot is not waited out.
  EXPECT_LT(platform::TickCount64() - start, 5000u) << "the dead holder's slot is taken back at once";
  EXPECT_EQ(f->GetRecCount(), 1);
}

TEST_F(DataFileTest, TwoFilesWithOneFileNumberAreShownWithTheQuestionToGoOn) {
  Create(path(), TwoKeys());
  // Both files use TwoKeys, so they share the default file number.
  Create(path("ART.DAT"), TwoKeys());
  auto a = Open(path());
  auto b = Open(path("ART.DAT"));
  auto c = Open(path());
  // Comparing a file with itself returns true and asks nothing.
  EXPECT_TRUE(a->SameFileNo(a.get())) << "the file itself";
  env_.Clear();
  // The return value is ignored; the question is caught by env_ as a message box, and the box
  // count is checked instead.
  a->SameFileNo(b.get());
  ASSERT_EQ(env_.boxes().size(), 1u);
  EXPECT_EQ(env_.boxes()[0].caption, "SameFileNo");
  // The box text lists both names, each followed by "\n\r", and ends with the question "Weiter ?".
  EXPECT_NE(env_.boxes()[0].text.find("ADR.DAT\n\r"), std::string::npos);
  EXPECT_NE(env_.boxes()[0].text.find("ART.DAT\n\rWeiter ?"), std::string::npos);
  // After b's number is changed to 8 the numbers differ, so SameFileNo returns true without a box.
  ASSERT_TRUE(b->WriteNewFileNo(8));
  env_.Clear();
  EXPECT_TRUE(a->SameFileNo(b.get())) << "another number: nothing to ask";
  EXPECT_TRUE(env_.boxes().empty());
}

TEST_F(DataFileTest, EightBitNamesReachTheFileSystemAsUtf8) {
  // The folder name holds a two-byte UTF-8 sequence; converted to the engine's form it is the
  // single byte 0xFC, and upper-cased it becomes 0xDC.
  std::filesystem::create_directory(path("B\xC3\xBCro"));
  const std::string data = path("B\xC3\xBCro/adr.dat");
  WriteDefinition(data, TwoKeys());
  DataFile maker(&cache_, nullptr);
  const AnsiString name = Utf8ToAnsi(data);
  ASSERT_NE(name.find('\xFC'), AnsiString::npos) << "the engine's name is Windows-1252";
  ASSERT_TRUE(maker.CreateFromDef(name)) << TakeWorkError(kTask);
  // The engine upper-cases the whole path, folder included, yet the existing folder is still found
  // and ADR.DAT is made inside it.
  EXPECT_TRUE(std::filesystem::exists(path("B\xC3\xBCro/ADR.DAT"))) << "the upper-cased name found the folder";
  auto f = Open(data);
  Write(*f, Rec("AAAA"));
  EXPECT_NE(f->DataName().find('\xDC'), AnsiString::npos) << "upper-cased in Windows-1252";
}

TEST_F(DataFileTest, RecordsAnotherWriterAppendedAreNeverOverwrittenInBothModes) {
  // Each task keeps the data file's size it learned under its lock; another
  // task (as another process) that appends in between must make it learn the
  // size again.
  struct LocalModeAtTheEnd {  // however the test ends, the next one runs in local mode
    ~LocalModeAtTheEnd() { NetworkRecord::Instance().SetInstalled(false); }
  } local_mode_at_the_end;
  for (bool network : {false, true}) {
    SCOPED_TRACE(network ? "network" : "local");
    NetworkRecord::Instance().SetInstalled(network);
    Create(path(), TwoKeys());
    auto f = Open(path());
    // A second cache with task kTask + 1 makes g behave as another task with its own size
    // knowledge.
    cIdxCache other_cache{kTask + 1};
    DataFile g(&other_cache, nullptr);
    ASSERT_TRUE(g.Open(A(path()))) << TakeWorkError(kTask + 1);
    int32_t position = -1;
    Write(*f, Rec("AAAA"), &position);
    EXPECT_EQ(position, 0);
    Write(*f, Rec("BBBB"), &position);
    EXPECT_EQ(position, 16);
    for (const char* key : {"CCCC", "DDDD"}) {
      std::string rec = Rec(key);
      ASSERT_TRUE(g.Write(rec.data(), &position)) << TakeWorkError(kTask + 1);
    }
    EXPECT_EQ(position, 48);
    Write(*f, Rec("EEEE"), &position);
    // f last learned a size of 32, but it must learn the size again and write at 64, after g's
    // records.
    EXPECT_EQ(position, 64) << "after the other's records, not over them";
    for (const char* key : {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE"}) {
      // The key-2 field starts empty; a keyed read fills the whole record, so the result must
      // equal Rec(key) with "00".
      std::string rec = Rec(key, "");
      ASSERT_TRUE(f->Read(rec.data(), nullptr)) << key;
      EXPECT_EQ(rec, Rec(key)) << key;
    }
    EXPECT_EQ(f->GetRecCount(), 5);
    g.Close();
    // f is closed before the next round, because creation refuses a file this task has open, as
    // test 165 shows.
    f.reset();
  }
}

TEST_F(DataFileTest, AWriterKilledAfterItsFirstDataWriteLeavesNothingThatMisleadsTheNext) {
  // Another program dies right after its first change of the data file:
  // this task, which knows the data file's size, must learn of the change
  // instead of writing at the size it knew. The next transaction finds the
  // modify flag set and puts the file back (a re-creation is finished), so
  // the write goes on at the size the file has then.
  struct Case {
    const char* command;
    // Each record written here takes 10 bytes on disk: two records make 20, and a moved
    // "BBBB22longer" appended at the end brings the file to 36.
    size_t size_left;   // the data file as the dead writer left it
    // After put-back the moved copy is cut off again (36 becomes 20), while a finished re-creation
    // stays at 0; the new record then lands at that size.
    size_t size_after;  // after the next program's transaction
  };
  const Case cases[] = {
      {"diemoving 7 BBBB22longer", 36, 20},  // the grown record appended at the end, cut off again
      {"dierecreating 7", 0, 0},             // the record file emptied, and made anew
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Create(path(), Definition('V', 20, {{4, 4, kaAlphaNumerisch}}));
    auto f = Open(path());
    Write(*f, VarRecord(20, "AAAA11"));
    Write(*f, VarRecord(20, "BBBB22"));
    AsyncPeer peer(Helper("task_peer"));
    // The peer registers as task 7 with its own lock file; "OK 0" is its answer to the
    // registration.
    ASSERT_EQ(peer.Ask("silent"), "OK");
    ASSERT_EQ(peer.Ask("register 7 " + path("LOCK.DAT")), "OK 0");
    ASSERT_EQ(peer.Ask("open 7 " + path()), "OK");
    // The die commands end the peer inside its change, so no answer comes back.
    EXPECT_EQ(peer.Ask(c.command), "") << "the peer ended";
    peer.Kill();
    ASSERT_EQ(qeltest::ReadFileBytes(path()).size(), c.size_left);
    // The flag is already set by the time the data file has changed, and the next transaction
    // relies on this to detect the interrupted change.
    EXPECT_EQ(qeltest::ReadFileBytes(path("ADR.idx"))[idx::kModifyFlagOffset], 1)
        << "the modify flag was set before the data file changed";
    std::string rec = VarRecord(20, "CCCC33");
    int32_t position = -1;
    EXPECT_TRUE(f->Write(rec.data(), &position)) << TakeWorkError(kTask);
    EXPECT_EQ(position, static_cast<int32_t>(c.size_after)) << "at the end of the file as it is after the put-back";
    EXPECT_EQ(qeltest::ReadFileBytes(path()).size(), c.size_after + 10);
    // Put back to the two old records plus the new one makes 3; after the re-creation only the new
    // record exists.
    EXPECT_EQ(f->GetRecCount(), c.size_after == 0 ? 1 : 3);
    // f is closed before the index is checked, so CheckIndexFile reads a finished file.
    f.reset();
    IndexReport report = CheckIndexFile(path("ADR.idx"));
    EXPECT_TRUE(report.ok()) << report.Summary();
  }
}

TEST_F(DataFileTest, InNetworkModeAWriterKilledInItsChangeMakesTheNextWriterLearnFlagAndSizeAgain) {
  // A writer in network mode trusts the modify flag and the data file's
  // size it read with an unchanged counter under its lock. Another program
  // that died in its change left the counter as it was, but the flag set:
  // the next write must put the file back and write at the size the file
  // has then, not at the size it knew.
  struct LocalModeAtTheEnd {
    ~LocalModeAtTheEnd() { NetworkRecord::Instance().SetInstalled(false); }
  } local_mode_at_the_end;
  NetworkRecord::Instance().SetInstalled(true);
  const struct {
    const char* command;
    size_t size_left;
    size_t size_after;
  } cases[] = {{"diemoving 7 BBBB22longer", 36, 20}, {"dierecreating 7", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Create(path(), Definition('V', 20, {{4, 4, kaAlphaNumerisch}}));
    auto f = Open(path());
    Write(*f, VarRecord(20, "AAAA11"));
    Write(*f, VarRecord(20, "BBBB22"));  // this task knows flag and size now
    AsyncPeer peer(Helper("task_peer"));
    ASSERT_EQ(peer.Ask("silent"), "OK");
    // The peer also runs in network mode, so both sides use the counter under their lock.
    ASSERT_EQ(peer.Ask("network 1"), "OK");
    ASSERT_EQ(peer.Ask("register 7 " + path("LOCK.DAT")), "OK 0");
    ASSERT_EQ(peer.Ask("open 7 " + path()), "OK");
    EXPECT_EQ(peer.Ask(c.command), "") << "the peer ended";
    peer.Kill();
    ASSERT_EQ(qeltest::ReadFileBytes(path()).size(), c.size_left);
    ASSERT_EQ(qeltest::ReadFileBytes(path("ADR.idx"))[idx::kModifyFlagOffset], 1);
    std::string rec = VarRecord(20, "CCCC33");
    int32_t position = -1;
    EXPECT_TRUE(f->Write(rec.data(), &position)) << TakeWorkError(kTask);
    EXPECT_EQ(position, static_cast<int32_t>(c.size_after));
    EXPECT_EQ(qeltest::ReadFileBytes(path()).size(), c.size_after + 10);
    // f's write puts the file back and clears the modify flag again.
    EXPECT_EQ(qeltest::ReadFileBytes(path("ADR.idx"))[idx::kModifyFlagOffset], 0);
    EXPECT_EQ(f->GetRecCount(), c.size_after == 0 ? 1 : 3);
    f.reset();
    IndexReport report = CheckIndexFile(path("ADR.idx"));
    EXPECT_TRUE(report.ok()) << report.Summary();
  }
}

TEST_F(DataFileTest, AWriteThatCannotAnnounceItselfWritesNothingAndTheNextOneGoesOn) {
  // The mark lives in shared memory, which this test expects under /dev/shm; the test is skipped
  // where that folder does not exist.
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "shared memory does not lie in /dev/shm";
  Create(path(), TwoKeys());
  const std::string mark = GenerationMarkPath(path("ADR.idx"));
  // A mark left behind by an earlier file with the same device and inode is removed first.
  std::filesystem::remove(mark);  // a mark an earlier file of this device and inode left
  // A directory placed at the mark's path means nobody can map the mark, so the next write cannot
  // announce itself.
  ASSERT_TRUE(std::filesystem::create_directory(mark)) << "nobody can map the mark: " << mark;
  auto f = Open(path());
  const std::string data = qeltest::ReadFileBytes(path());
  const std::string index = qeltest::ReadFileBytes(path("ADR.idx"));
  std::string rec = Rec("AAAA");
  EXPECT_FALSE(f->Write(rec.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeLocked);
  // Data and index are byte-for-byte the same as before, so neither the record nor its keys nor
  // the modify flag were written.
  EXPECT_TRUE(qeltest::ReadFileBytes(path()) == data && qeltest::ReadFileBytes(path("ADR.idx")) == index)
      << "neither the record nor its keys nor the modify flag";
  std::filesystem::remove(mark);
  // Once the mark path is free again, a write succeeds and the count is 1, covering only BBBB.
  Write(*f, Rec("BBBB"));
  EXPECT_EQ(f->GetRecCount(), 1);
  rec = Rec("AAAA", "");
  EXPECT_FALSE(f->Read(rec.data(), nullptr)) << "the refused record never comes";
  // Takes the not-found error left by the failed read, so that no stale error stays with the task.
  TakeWorkError(kTask);
  f.reset();
  IndexReport report = CheckIndexFile(path("ADR.idx"));
  EXPECT_TRUE(report.ok()) << report.Summary();
}
