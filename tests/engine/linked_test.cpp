// Linked files: a local record file over a shared one. Merged reading by
// the main key and by other keys (a local version hides the shared record),
// changes that need the local part (work error 34 until it is linked),
// rewrites of shared records, filters on both parts, and merged counts,
// windows and absolute reads that agree with what the merged reads return.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "engine/cache/cIdxCache.h"
#include "engine/data/DataFile.h"
#include "engine/io/FileErrors.h"
#include "engine/linked/LinkDtaFile.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

constexpr int32_t kTask = 64;
constexpr int32_t kRecLen = 16;

// Records: key 1 at 0 (4 bytes, text), key 2 at 4 (2, text), key 3 at 6
// (int32 little-endian, numeric), and a text at 10 (6 bytes) that tells the
// versions apart.
std::string Rec(const std::string& k1, const std::string& k2 = "  ", int32_t n = 0, const std::string& text = "") {
  return Record(kRecLen, {{0, k1}, {4, k2}, {6, LE32(n)}, {10, text}});
}

using Reads = std::vector<std::string>;  // key 1 + "/" + text of each record read

class LinkedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shared_ = env_.file("SHR.DAT");
    local_ = env_.file("LOC.DAT");
    Create(shared_);
  }

  void Create(const std::string& path) {
    WriteDefinition(
        path, Definition('I', kRecLen, {{0, 4, kaAlphaNumerisch}, {4, 2, kaAlphaNumerisch}, {6, 4, kaNumerisch}}));
    DataFile maker(&cache_, nullptr);
    ASSERT_TRUE(maker.CreateFromDef(Utf8ToAnsi(path))) << TakeWorkError(kTask);
  }
  // Writes records into a part through a plain opening.
  void Put(const std::string& path, const std::vector<std::string>& records) {
    DataFile f(&cache_, nullptr);
    ASSERT_TRUE(f.Open(Utf8ToAnsi(path))) << TakeWorkError(kTask);
    for (std::string r : records) ASSERT_TRUE(f.Write(r.data(), nullptr)) << TakeWorkError(kTask);
  }
  void OpenLinked() {
    file_ = std::make_unique<LinkDtaFile>(&cache_, nullptr);
    ASSERT_TRUE(file_->OpenLinked(Utf8ToAnsi(shared_), Utf8ToAnsi(local_))) << TakeWorkError(kTask);
    EXPECT_EQ(PeekWorkError(kTask), 0);
  }
  static std::string Show(const std::string& record) {
    std::string text = record.substr(10, 6);
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return record.substr(0, 4) + "/" + text;
  }
  // Every record of key k from the start value on, forwards or backwards.
  Reads ReadAll(int k, const std::string& from = Rec(""), bool forward = true) {
    std::string buffer = from;
    EXPECT_TRUE(file_->StartGroeGleich(buffer.data(), k)) << TakeWorkError(kTask);
    Reads out;
    for (;;) {
      bool ok = forward ? file_->ReadNext(buffer.data(), nullptr) : file_->ReadPrev(buffer.data(), false, nullptr);
      if (!ok) break;
      out.push_back(Show(buffer) + (file_->LastReadWasCD() ? "S" : "L"));
    }
    EXPECT_EQ(TakeWorkError(kTask), kWeEndOfFile);
    return out;
  }

  EngineEnv env_;
  cIdxCache cache_{kTask};
  std::string shared_, local_;
  std::unique_ptr<LinkDtaFile> file_;
};

}  // namespace

TEST_F(LinkedTest, WithoutTheLocalPartReadsComeFromTheSharedPartAndChangesAskForIt) {
  Put(shared_, {Rec("0001", "AA", 1, "cat1"), Rec("0002", "BB", 2, "cat2")});
  OpenLinked();
  EXPECT_FALSE(file_->IsLokalOpen());
  EXPECT_EQ(ReadAll(1), (Reads{"0001/cat1S", "0002/cat2S"}));
  EXPECT_TRUE(file_->LastReadWasCD());
  std::string rec = Rec("0003", "CC", 3, "mine");
  EXPECT_FALSE(file_->Write(rec.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeLocalNotOpen);
  for (auto change : {+[](LinkDtaFile&f, std::string&r) { return f.ReWrite(r.data(), false, nullptr); },
                      +[](LinkDtaFile&f, std::string&r) { return f.Delete(r.data()); },
                      +[](LinkDtaFile&f, std::string&r) { return f.ChangeKey(2, "ZZ", r.data()); },
                      +[](LinkDtaFile&f, std::string&) { return f.WriteNewFileNo(9); }}) {
    rec = Rec("0001");
    EXPECT_FALSE(change(*file_, rec));
    EXPECT_EQ(TakeWorkError(kTask), kWeLocalNotOpen);
  }
  EXPECT_EQ(file_->SetFileVers(5), -1);
  EXPECT_EQ(TakeWorkError(kTask), kWeLocalNotOpen);
  // Linking a part that does not exist fails; after creating it the write
  // goes into the local part and the shared part stays as it was.
  EXPECT_FALSE(file_->OpenLinkFile(Utf8ToAnsi(local_)));
  EXPECT_EQ(TakeWorkError(kTask), kWeLocalOpenFailed);
  Create(local_);
  const std::string shared_bytes = qeltest::ReadFileBytes(shared_);
  ASSERT_TRUE(file_->OpenLinkFile(Utf8ToAnsi(local_))) << TakeWorkError(kTask);
  EXPECT_TRUE(file_->IsLokalOpen());
  EXPECT_FALSE(file_->OpenLinkFile(Utf8ToAnsi(local_)));
  EXPECT_EQ(TakeWorkError(kTask), kWeLocalAlreadyOpen);
  rec = Rec("0003", "CC", 3, "mine");
  ASSERT_TRUE(file_->Write(rec.data(), nullptr)) << TakeWorkError(kTask);
  EXPECT_EQ(qeltest::ReadFileBytes(shared_), shared_bytes);
  EXPECT_EQ(qeltest::ReadFileBytes(local_), rec);
  EXPECT_EQ(ReadAll(1), (Reads{"0001/cat1S", "0002/cat2S", "0003/mineL"}));
  EXPECT_EQ(file_->GetFileVers(), 1);
  EXPECT_EQ(file_->SetFileVers(4), -1);
  EXPECT_EQ(file_->GetFileVers(), 4) << "the local part's version";
}

TEST_F(LinkedTest, ALocalVersionHidesTheSharedRecordByEveryKey) {
  Put(shared_, {Rec("0001", "AA", 1, "s1"), Rec("0002", "BB", 2, "s2"), Rec("0003", "CC", 3, "s3")});
  Create(local_);
  // The local version of 0002 sorts last by key 2 and first by key 3.
  Put(local_, {Rec("0002", "ZZ", -5, "l2"), Rec("0004", "AA", 4, "l4")});
  OpenLinked();
  ASSERT_TRUE(file_->IsLokalOpen());
  EXPECT_EQ(ReadAll(1), (Reads{"0001/s1S", "0002/l2L", "0003/s3S", "0004/l4L"}));
  EXPECT_EQ(ReadAll(2), (Reads{"0001/s1S", "0004/l4L", "0003/s3S", "0002/l2L"}))
      << "equal values: shared first; the shared 0002 is hidden";
  EXPECT_EQ(ReadAll(1, Rec("9999"), false), (Reads{"0004/l4L", "0003/s3S", "0002/l2L", "0001/s1S"}));
  EXPECT_EQ(ReadAll(2, Rec("", "\xFF\xFF"), false), (Reads{"0002/l2L", "0003/s3S", "0004/l4L", "0001/s1S"}));
  // Read by main key: local first.
  std::string buffer = Rec("0002");
  ASSERT_TRUE(file_->Read(buffer.data(), nullptr));
  EXPECT_EQ(Show(buffer), "0002/l2");
  EXPECT_FALSE(file_->LastReadWasCD());
  buffer = Rec("0003");
  ASSERT_TRUE(file_->Read(buffer.data(), nullptr));
  EXPECT_EQ(Show(buffer), "0003/s3");
  EXPECT_TRUE(file_->LastReadWasCD());
  buffer = Rec("0009");
  EXPECT_FALSE(file_->Read(buffer.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeNotFound);
}

TEST_F(LinkedTest, NumericKeysMergeInNumericOrder) {
  Put(shared_, {Rec("0001", "  ", 1, "s"), Rec("0256", "  ", 256, "s")});
  Create(local_);
  Put(local_, {Rec("0002", "  ", 2, "l"), Rec("0300", "  ", 300, "l")});
  OpenLinked();
  EXPECT_EQ(ReadAll(3, Rec("", "  ", 0)), (Reads{"0001/sS", "0002/lL", "0256/sS", "0300/lL"}));
  std::string start = Rec("", "  ", 2);
  EXPECT_EQ(file_->GetRecCountInRange(3, start.data(), LE32(256).data(), -1, nullptr), 2);
}

TEST_F(LinkedTest, ChangesGoToTheLocalPartOnly) {
  Put(shared_, {Rec("0001", "AA", 1, "s1"), Rec("0002", "BB", 2, "s2")});
  Create(local_);
  OpenLinked();
  const std::string shared_bytes = qeltest::ReadFileBytes(shared_);
  // Rewriting a record of the shared part alone makes its local copy.
  std::string rec = Rec("0001", "AA", 1, "new1");
  int32_t position = -1;
  ASSERT_TRUE(file_->ReWrite(rec.data(), false, &position)) << TakeWorkError(kTask);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(qeltest::ReadFileBytes(local_), rec);
  EXPECT_EQ(qeltest::ReadFileBytes(shared_), shared_bytes);
  EXPECT_EQ(ReadAll(1), (Reads{"0001/new1L", "0002/s2S"}));
  // A record in neither part.
  rec = Rec("0007");
  EXPECT_FALSE(file_->ReWrite(rec.data(), false, nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeNotFound);
  // Deleting a record of the shared part alone fails; it stays visible.
  rec = Rec("0002");
  EXPECT_FALSE(file_->Delete(rec.data()));
  EXPECT_EQ(TakeWorkError(kTask), kWeNotFound);
  EXPECT_EQ(ReadAll(1), (Reads{"0001/new1L", "0002/s2S"}));
  // Deleting the local copy shows the shared record again.
  rec = Rec("0001");
  ASSERT_TRUE(file_->Delete(rec.data())) << TakeWorkError(kTask);
  EXPECT_EQ(ReadAll(1), (Reads{"0001/s1S", "0002/s2S"}));
  EXPECT_EQ(qeltest::ReadFileBytes(shared_), shared_bytes);
}

TEST_F(LinkedTest, FiltersApplyToBothPartsAndDetachUnderRunningNumbers) {
  Put(shared_, {Rec("0001", "AA"), Rec("0002", "BB"), Rec("0003", "AA")});
  OpenLinked();
  ASSERT_TRUE(file_->SetFilter(1, "AA", 'A', 2, 5, "AA"));
  Create(local_);
  Put(local_, {Rec("0004", "AA", 0, "l"), Rec("0005", "BB", 0, "l")});
  ASSERT_TRUE(file_->OpenLinkFile(Utf8ToAnsi(local_)));
  EXPECT_EQ(ReadAll(1), (Reads{"0001/S", "0003/S", "0004/lL"})) << "the local part takes over the filter";
  EXPECT_EQ(file_->NewFilter(), 1);
  EXPECT_EQ(ReadAll(1).size(), 5u);
  ASSERT_TRUE(file_->SetFilter(1, "BB", 'A', 2, 5, "BB"));
  EXPECT_EQ(ReadAll(1), (Reads{"0002/S", "0005/lL"}));
  EXPECT_EQ(file_->NewFilter(), 2);
  file_->SetOldFilter(1);
  EXPECT_EQ(ReadAll(1), (Reads{"0001/S", "0003/S", "0004/lL"}));
  env_.Clear();
  file_->SetOldFilter(1);
  EXPECT_TRUE(env_.Reported("OldFilter ! Found"));
  EXPECT_FALSE(file_->SetFilter(1, "AA", 'A', 2, 16, "AA")) << "outside the record";
  file_->ClearFilters();
  EXPECT_EQ(ReadAll(1).size(), 5u);
}

TEST_F(LinkedTest, MergedCountsWindowsAndAbsoluteReadsAgreeWithTheMergedReads) {
  // Shared: 0001..0010 with key 2 "AA" (odd) or "BB" (even); local: new
  // versions of 0002 and 0005, and 0011, 0012.
  std::vector<std::string> shared;
  for (int i = 1; i <= 10; ++i) shared.push_back(Rec(NumberKey(i, 4), i % 2 ? "AA" : "BB", i, "s"));
  Put(shared_, shared);
  Create(local_);
  Put(local_,
      {Rec("0002", "AA", 2, "l"), Rec("0005", "AA", 5, "l"), Rec("0011", "AA", 11, "l"), Rec("0012", "BB", 12, "l")});
  OpenLinked();
  EXPECT_EQ(file_->GetRecCount(), 12) << "equal main keys count once";
  EXPECT_EQ(static_cast<int32_t>(ReadAll(1).size()), 12);
  // Key 2 "AA": shared 1, 3, 7, 9 (5 hidden) and local 2, 5, 11.
  const Reads aa = {"0001/sS", "0003/sS", "0007/sS", "0009/sS", "0002/lL", "0005/lL", "0011/lL"};
  Reads all_key2 = ReadAll(2, Rec("", "AA"));
  EXPECT_EQ(Reads(all_key2.begin(), all_key2.begin() + 7), aa);
  std::string start = Rec("", "AA");
  int32_t ordinal = 0;
  EXPECT_EQ(file_->GetRecCountInRange(2, start.data(), "AA", -1, &ordinal), 7);
  EXPECT_EQ(file_->GetRecCountInRange(2, start.data(), "BB", -1, &ordinal), 12);
  EXPECT_EQ(file_->GetRecCountInRange(2, start.data(), "\xFF\xFF", -1, &ordinal),
            static_cast<int32_t>(all_key2.size()));
  // Key 3 (numeric) from 3 to 9: 3, 4, 5 (local), 6, 7, 8, 9.
  start = Rec("", "  ", 3);
  EXPECT_EQ(file_->GetRecCountInRange(3, start.data(), LE32(9).data(), -1, &ordinal), 7);
  // The window: 12 entries of key 1, current 0008, capacity 4.
  std::string buffer = Rec("0001");
  int32_t current = 0, top = 0;
  EXPECT_EQ(file_->ExtTableInitFunc(1, buffer.data(), "0008", "9999", 4, &current, &top), 12);
  EXPECT_EQ(current, 8);
  EXPECT_EQ(top, 7);
  EXPECT_EQ(Show(buffer), "0007/s");
  EXPECT_TRUE(file_->LastReadWasCD());
  buffer = Rec("0001");
  EXPECT_EQ(file_->ExtTableInitFunc(1, buffer.data(), "0005", "9999", 2, &current, &top), 12);
  EXPECT_EQ(top, 5);
  EXPECT_EQ(Show(buffer), "0005/l") << "the top record comes from its part";
  EXPECT_FALSE(file_->LastReadWasCD());
  EXPECT_EQ(file_->ExtTableInitFunc(1, buffer.data(), "0005", "9999", 0, &current, &top), -100);
  // The absolute read: the n-th merged record, then reading goes on.
  for (int n = 1; n <= 12; ++n) {
    buffer = Rec("0001");
    ASSERT_TRUE(file_->ReadNextAbsolute(1, n, buffer.data(), nullptr)) << n;
    EXPECT_EQ(buffer.substr(0, 4), NumberKey(n, 4));
  }
  buffer = Rec("", "AA");
  ASSERT_TRUE(file_->ReadNextAbsolute(2, 5, buffer.data(), nullptr));
  EXPECT_EQ(Show(buffer), "0002/l");
  ASSERT_TRUE(file_->ReadNext(buffer.data(), nullptr));
  EXPECT_EQ(Show(buffer), "0005/l");
  buffer = Rec("0001");
  EXPECT_FALSE(file_->ReadNextAbsolute(1, 13, buffer.data(), nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeEndOfFile);
}

TEST_F(LinkedTest, EqualStartsReadOnWithBothPartsAndReadingTurnsRound) {
  Put(shared_, {Rec("0001", "  ", 0, "s"), Rec("0003", "  ", 0, "s"), Rec("0005", "  ", 0, "s")});
  Create(local_);
  Put(local_, {Rec("0002", "  ", 0, "l"), Rec("0004", "  ", 0, "l")});
  OpenLinked();
  for (const std::string& key : {std::string("0002"), std::string("0003")}) {
    SCOPED_TRACE(key);
    std::string buffer = Rec(key);
    ASSERT_TRUE(file_->StartGleich(buffer.data(), 1)) << TakeWorkError(kTask);
    Reads out;
    while (file_->ReadNext(buffer.data(), nullptr)) out.push_back(buffer.substr(0, 4));
    TakeWorkError(kTask);
    EXPECT_EQ(out.front(), key);
    EXPECT_EQ(out.back(), "0005");
    EXPECT_EQ(out.size(), key == "0002" ? 4u : 3u);
  }
  std::string buffer = Rec("0009");
  EXPECT_FALSE(file_->StartGleich(buffer.data(), 1));
  EXPECT_EQ(TakeWorkError(kTask), kWeEndOfFile);
  // Forwards to 0003, then backwards: 0002, 0001.
  buffer = Rec("");
  ASSERT_TRUE(file_->StartGroeGleich(buffer.data(), 1));
  for (const char* expected : {"0001", "0002", "0003"}) {
    ASSERT_TRUE(file_->ReadNext(buffer.data(), nullptr));
    EXPECT_EQ(buffer.substr(0, 4), expected);
  }
  for (const char* expected : {"0002", "0001"}) {
    ASSERT_TRUE(file_->ReadPrev(buffer.data(), false, nullptr));
    EXPECT_EQ(buffer.substr(0, 4), expected);
  }
  EXPECT_FALSE(file_->ReadPrev(buffer.data(), false, nullptr));
  EXPECT_EQ(TakeWorkError(kTask), kWeEndOfFile);
}

TEST_F(LinkedTest, ClosingEndsBothParts) {
  Put(shared_, {Rec("0001")});
  Create(local_);
  OpenLinked();
  ASSERT_TRUE(file_->IsLokalOpen());
  EXPECT_EQ(file_->GetRecLength(), kRecLen);
  file_->Close();
  EXPECT_EQ(TakeWorkError(kTask), 0);
  EXPECT_FALSE(file_->IsLokalOpen());
  EXPECT_FALSE(file_->DataOpen());
  EXPECT_FALSE(file_->Local().DataOpen());
  // Both files can be created again (nothing of this task holds them).
  DataFile maker(&cache_, nullptr);
  EXPECT_TRUE(maker.CreateFromDef(Utf8ToAnsi(local_))) << TakeWorkError(kTask);
}
