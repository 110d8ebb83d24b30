// The check list file: a writer-built file against a fixture written by hand,
// reading it back, version 1 files, files cut short or damaged, and unknown
// check kinds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/text/codec.h"
#include "menu/checks/cSetupInstallCheckList.h"
#include "menu/checks/cStreamIO.h"
#include "platform/ui_hooks.h"
#include "tests/menu/checks/support/check_files.h"
#include "tests/menu/checks/support/log_lines.h"
#include "tests/menu/checks/support/test_kinds.h"
#include "tests/menu/model/support/menu_loader.h"
#include "tests/testsupport/temp_dir.h"

using namespace menutest;

namespace {

// Single-type masks. kUpd | kNew makes a check run for both update and new.
constexpr TSetupCheckTypes kUpd = SetupCheckTypeBit(sctUpdate);
constexpr TSetupCheckTypes kNew = SetupCheckTypeBit(sctNew);

// Records message boxes while it lives.
class Boxes {
 public:
  // One recorded call to the message box handler.
  struct Box {
    std::u16string text, caption;
    uint32_t flags;
  };
  // The handler in place before is saved so the destructor can restore it. Each box is answered
  // with OK, so code that shows one carries on without waiting.
  Boxes() {
    previous_ = platform::SetMessageBoxHandler([this](const std::u16string& t, const std::u16string& c, uint32_t f) {
      boxes.push_back({t, c, f});
      return platform::kIdOk;
    });
  }
  ~Boxes() { platform::SetMessageBoxHandler(previous_); }
  std::vector<Box> boxes;

 private:
  platform::MessageBoxHandler previous_;
};

// SetUp releases the master prototype list and registers the test kinds again. TearDown releases
// it once more, so no test sees prototypes left over from another.
class CheckListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    cSetupInstallChecks::releaseMasterInstance();
    RegisterTestKinds();
    // Both MENUDATA folders exist before the loader is made. A list file read under prog is served
    // from server, as the test of the program folder shows.
    std::filesystem::create_directories(dir_.file("prog/MENUDATA"));
    std::filesystem::create_directories(dir_.file("server/MENUDATA"));
    loader_ = std::make_unique<ScopedMenuLoader>(dir_.file("prog"), dir_.file("server"));
  }
  void TearDown() override { cSetupInstallChecks::releaseMasterInstance(); }

  // The file lists of the fixture, the second "BUCH" written by hand after
  // the list's own two (a sorted list holds no duplicate).
  static void WriteFileLists(cStreamIO& w) {
    // Every field is set except FFixVal, which the read-back test later finds as "2311", the value
    // it has without being set.
    cFileListFile buch(u"BUCH");
    buch.FHeader = u"H1";
    buch.FPrefix = u"B.ZIP";
    buch.FSetupFile = u"S.EXE";
    buch.FFileSize = 1000;
    buch.FFileDate = 45000.5;
    buch.FFileVersion.SetAsString(u"22.1.0.7");
    cFileListFile adr(u"ADR");
    adr.FFixVal = u"";
    adr.FZero = 7;
    adr.FFileVersion.SetAsString(u"1.2.3.4");
    // A second file list named BUCH. The reader keeps the first BUCH and drops this one, as
    // FixtureReadsBack checks.
    cFileListFile again(u"BUCH");
    again.FHeader = u"H2";
    again.FFixVal = u"";
    again.FFileSize = 5;
    again.FFileVersion.SetAsString(u"9.9.9.9");
    // The count of 3 is written by hand, so the block carries the duplicate that a sorted list of
    // the class would never hold.
    w.openForWrite(cFileListFiles::kBlockId, 1);
    w.writeInt(3);
    buch.saveToStream(w);
    adr.saveToStream(w);
    again.saveToStream(w);
    w.Close();
  }

  // The fixture's file through the writer: sets 1 and 5, an OR in an OR.
  static std::string WriteFixture() {
    cSetupInstallCheckList list;
    // FMaxIdx is stored on its own and need not equal the highest set id or the number of sets.
    list.FMaxIdx = 5;
    auto first = std::make_unique<cSetupInstallChecks>();
    first->FIdx = 1;
    first->FName = u"Pr\u00FCfung";
    first->Add(new PassCheck(kUpd | kNew));
    first->Add(new RecommendCheck(kAllSetupCheckTypes, 42));
    list.AddSet(std::move(first));
    auto second = std::make_unique<cSetupInstallChecks>();
    second->FIdx = 5;
    second->FName = u"Oder";
    // The outer OR runs for every type. The inner OR runs only for update, and its one member, a
    // pass check, runs only for update as well.
    auto* outer = new OrCheck(kAllSetupCheckTypes);
    outer->FOrList.Add(new FailCheck(kUpd, u"A"));
    auto* inner = new OrCheck(kUpd);
    inner->FOrList.Add(new PassCheck(kUpd));
    outer->FOrList.Add(inner);
    second->Add(outer);
    list.AddSet(std::move(second));

    // File version 2 is the one that carries the file list block after the sets.
    auto w = cStreamIO::ForWriting(2);
    // The list block by hand, so that the file lists can hold a duplicate.
    w->openForWrite(cSetupInstallCheckList::kBlockId, 1);
    // This order follows the list's own layout: FMaxIdx, the set count, each set, then the file
    // lists.
    w->writeInt(list.FMaxIdx);
    w->writeInt(list.Count());
    for (int32_t i = 0; i < list.Count(); ++i) list.getItems(i)->saveToStream(*w);
    WriteFileLists(*w);
    w->Close();
    return BytesOf(*w);
  }

  // Set ids are 10, 20, 30 and so on, and each set holds one failing check. The single SETUP file
  // list gives version 2 files one file list to read back.
  static std::string WriteSets(int32_t fileVersion, int32_t sets) {
    cSetupInstallCheckList list;
    for (int32_t i = 1; i <= sets; ++i) {
      auto set = std::make_unique<cSetupInstallChecks>();
      set->FIdx = i * 10;
      set->FName = u"Satz " + Utf8ToUnicode(std::to_string(i));
      set->Add(new FailCheck(kUpd, u"Fehler " + Utf8ToUnicode(std::to_string(i))));
      list.AddSet(std::move(set));
    }
    list.FMaxIdx = sets * 10;
    list.FFileListFiles.Add(new cFileListFile(u"SETUP"));
    auto w = cStreamIO::ForWriting(fileVersion);
    list.saveToStream(*w);
    return BytesOf(*w);
  }

  // The bytes are written into the temp folder, and the path is returned as UTF-16 for
  // loadFromFile.
  std::u16string Save(const std::string& bytes, const std::string& name = "CHKLIST.TXT") {
    qeltest::WriteFileBytes(dir_.file(name), bytes);
    return Utf8ToUnicode(dir_.file(name));
  }

  // Members are destroyed in reverse order, so loader_ goes first, then the temp folder, and root_
  // last.
  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
  std::unique_ptr<ScopedMenuLoader> loader_;
};

}  // namespace

// Comparing the Hex forms gives a readable diff when a single byte differs.
TEST_F(CheckListFile, WriterBuiltFileEqualsTheHandWrittenFixture) {
  const std::string fixture = HexFixture("chklist_v2.hex");
  const std::string written = WriteFixture();
  EXPECT_EQ(Hex(written), Hex(fixture));
  // The file header takes 8 bytes, and its second 32-bit int is the file version, here 2.
  EXPECT_EQ(written.substr(0, 8), std::string("\x09\0\0\0\x02\0\0\0", 8));
}

TEST_F(CheckListFile, FixtureReadsBack) {
  LogLines log(u"qel.install.menu");
  cSetupInstallCheckList list;
  list.loadFromFile(Save(HexFixture("chklist_v2.hex")));
  EXPECT_EQ(list.FFileName, Utf8ToUnicode(dir_.file("CHKLIST.TXT")));
  // A clean read writes nothing to the log.
  EXPECT_EQ(log.lines().size(), 0u);
  EXPECT_EQ(list.FMaxIdx, 5);
  ASSERT_EQ(list.Count(), 2);
  // indexOfId maps a set id to its position. It gives -1 for id 2, even though 2 lies below
  // FMaxIdx.
  EXPECT_EQ(list.indexOfId(1), 0);
  EXPECT_EQ(list.indexOfId(5), 1);
  EXPECT_EQ(list.indexOfId(2), -1);

  const cSetupInstallChecks* first = list.getItems(0);
  EXPECT_EQ(first->FName, u"Pr\u00FCfung");
  ASSERT_EQ(first->Count(), 2);
  EXPECT_EQ(first->getItems(0)->FName, u"T-ok");
  EXPECT_EQ(first->getItems(0)->FCheckType, kUpd | kNew);
  auto* rec = dynamic_cast<RecommendCheck*>(first->getItems(1));
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->FValue, 42);
  EXPECT_EQ(rec->FCheckType, kAllSetupCheckTypes);

  const cSetupInstallChecks* second = list.getItems(1);
  EXPECT_EQ(second->FName, u"Oder");
  ASSERT_EQ(second->Count(), 1);
  auto* outer = dynamic_cast<OrCheck*>(second->getItems(0));
  ASSERT_NE(outer, nullptr);
  // An OR list nested in a check carries no set id of its own, so FIdx is -1.
  EXPECT_EQ(outer->FOrList.FIdx, -1);
  ASSERT_EQ(outer->FOrList.Count(), 2);
  auto* fail = dynamic_cast<FailCheck*>(outer->FOrList.getItems(0));
  ASSERT_NE(fail, nullptr);
  EXPECT_EQ(fail->FText, u"A");
  auto* inner = dynamic_cast<OrCheck*>(outer->FOrList.getItems(1));
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(inner->FOrList.Count(), 1);
  EXPECT_EQ(inner->FOrList.getItems(0)->FName, u"T-ok");
  EXPECT_EQ(inner->FOrList.getItems(0)->FCheckType, kUpd);

  // Two lists: the second "BUCH" was dropped, the first kept.
  ASSERT_EQ(list.FFileListFiles.Count(), 2);
  // FindFile matches the name with its case, so "buch" below finds nothing.
  const cFileListFile* buch = list.FFileListFiles.FindFile(u"BUCH");
  ASSERT_NE(buch, nullptr);
  EXPECT_EQ(buch->FHeader, u"H1");
  EXPECT_EQ(buch->FPrefix, u"B.ZIP");
  EXPECT_EQ(buch->FFixVal, u"2311");
  EXPECT_EQ(buch->FSetupFile, u"S.EXE");
  EXPECT_EQ(buch->FFileSize, 1000);
  EXPECT_EQ(buch->FZero, 0);
  EXPECT_EQ(buch->FFileDate, 45000.5);
  EXPECT_EQ(buch->FFileVersion.GetAsString(), u"22.1.0.7");
  const cFileListFile* adr = list.FFileListFiles.FindFile(u"ADR");
  ASSERT_NE(adr, nullptr);
  EXPECT_EQ(adr->FFixVal, u"");
  EXPECT_EQ(adr->FZero, 7);
  EXPECT_EQ(adr->FFileVersion.GetAsString(), u"1.2.3.4");
  EXPECT_EQ(list.FFileListFiles.FindFile(u"buch"), nullptr);  // names regard case

  // Written again, the list gives the same bytes less the dropped duplicate.
  auto w = cStreamIO::ForWriting(2);
  list.saveToStream(*w);
  auto again = Reader(BytesOf(*w));
  cSetupInstallCheckList reread;
  reread.loadFromStream(*again);
  EXPECT_EQ(reread.Count(), 2);
  EXPECT_EQ(reread.FFileListFiles.Count(), 2);
  EXPECT_EQ(again->bytesLeft(), 0);
}

// The path names the program folder, but the loader sends the read to the server file. That file
// holds 3 sets, not the 1 in the prog copy.
TEST_F(CheckListFile, UnderTheProgramFolderTheLoadersSourceIsRead) {
  qeltest::WriteFileBytes(dir_.file("prog/MENUDATA/CHKLIST.TXT"), WriteSets(2, 1));
  qeltest::WriteFileBytes(dir_.file("server/MENUDATA/CHKLIST.TXT"), WriteSets(2, 3));
  cSetupInstallCheckList list;
  list.loadFromFile(Utf8ToUnicode(dir_.file("prog")) + u"\\MENUDATA\\CHKLIST.TXT");
  EXPECT_EQ(list.Count(), 3);
  // The same through the block stream's own constructor.
  cStreamIO stream(Utf8ToUnicode(dir_.file("prog")) + u"\\MENUDATA\\CHKLIST.TXT");
  EXPECT_EQ(stream.FileVersion(), 2);
  EXPECT_EQ(stream.bytesLeft(), static_cast<int64_t>(WriteSets(2, 3).size()) - 8);
}

TEST_F(CheckListFile, VersionOneHasNoFileLists) {
  const std::string v1 = WriteSets(1, 2);
  const std::string v2 = WriteSets(2, 2);
  // A version 1 file is shorter because the writer leaves out the file list block.
  EXPECT_LT(v1.size(), v2.size());  // the writer leaves the block out too
  cSetupInstallCheckList list;
  list.loadFromFile(Save(v1));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.FFileListFiles.Count(), 0);
  list.loadFromFile(Save(v2));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.FFileListFiles.Count(), 1);
  // A version 3 file is read without file lists as well.
  std::string v3 = v2;
  // Byte 4 is the low byte of the file version in the header.
  v3[4] = 3;
  list.loadFromFile(Save(v3));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.FFileListFiles.Count(), 0);
}

TEST_F(CheckListFile, FileCutInTheThirdSetKeepsTwo) {
  const std::string whole = WriteSets(2, 4);
  // The third set's block begins where its id 8 and FIdx 30 stand.
  const size_t third = whole.find(Int(8) + Int(1) + Int(30));
  ASSERT_NE(third, std::string::npos);
  // The cuts fall inside the third set's block id, right after its FIdx, and further into the set.
  // In every case the first two sets survive and the file lists, which come after the sets, are
  // never reached.
  for (size_t cut : {third + 2, third + 12, third + 20}) {
    LogLines log(u"qel.install.menu");
    cSetupInstallCheckList list;
    // The short read must not escape as an exception. It is logged once as an incomplete read
    // together with EReadError.
    EXPECT_NO_THROW(list.loadFromFile(Save(whole.substr(0, cut))));
    ASSERT_EQ(list.Count(), 2) << cut;
    EXPECT_EQ(list.getItems(1)->FIdx, 20);
    EXPECT_EQ(list.FFileListFiles.Count(), 0);
    EXPECT_EQ(log.Count(u"nicht vollst\u00E4ndig gelesen"), 1);
    EXPECT_EQ(log.Count(u"EReadError"), 1);
  }
}

// A good load is done first, to show that a missing file clears the earlier contents. FFileName
// still takes the new path, and a single log line names the file.
TEST_F(CheckListFile, MissingFileLeavesTheListEmptyWithAWarning) {
  LogLines log(u"qel.install.menu");
  cSetupInstallCheckList list;
  list.loadFromFile(Save(WriteSets(2, 3)));
  ASSERT_EQ(list.Count(), 3);
  list.loadFromFile(Utf8ToUnicode(dir_.file("MISSING.TXT")));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.FFileListFiles.Count(), 0);
  EXPECT_EQ(list.FFileName, Utf8ToUnicode(dir_.file("MISSING.TXT")));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.Count(u"MISSING.TXT"), 1);
}

TEST_F(CheckListFile, WrongBlockIdKeepsTheSetsBefore) {
  std::string bytes = WriteSets(2, 3);
  const size_t third = bytes.find(Int(8) + Int(1) + Int(30));
  // The third set's block id is replaced with 7, so checkInt reports the mismatch and reading ends
  // after the second set.
  bytes.replace(third, 4, Int(7));
  LogLines log(u"qel.install.menu");
  cSetupInstallCheckList list;
  list.loadFromFile(Save(bytes));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(log.Count(u"cStreamIO.checkInt: invalid number. Expected: 8 readed: 7"), 1);
}

// Each byte string follows the layout of WriteFixture: list block id and version, a max index of
// 0, then the set count. The 64 zero bytes are far too few for the counts given, so reading must
// end in a read error while the sets read before it are kept.
TEST_F(CheckListFile, HostileCountsEndInTheReadError) {
  const std::string header = std::string("\x09\0\0\0\x02\0\0\0", 8);
  struct Case {
    const char* what;
    std::string bytes;
    int32_t sets;
  };
  // A complete set: block id, block version 1, FIdx 1, an empty name and zero checks.
  const std::string oneSet = Int(8) + Int(1) + Int(1) + Text(u"") + Int(0);
  const Case cases[] = {
      {"set count", header + Int(7) + Int(1) + Int(0) + Int(INT32_MAX) + std::string(64, '\0'), 0},
      {"check count", header + Int(7) + Int(1) + Int(0) + Int(2) + oneSet + Int(8) + Int(1) + Int(2) + Text(u"") +
                          Int(INT32_MAX) + std::string(64, '\0'),
       1},
      {"title length", header + Int(7) + Int(1) + Int(0) + Int(2) + oneSet + Int(8) + Int(1) + Int(2) +
                           Int(INT32_MAX - 1) + std::string(64, '\0'),
       1},
      {"file-list count", header + Int(7) + Int(1) + Int(0) + Int(1) + oneSet + Int(14) + Int(1) + Int(INT32_MAX) +
                              std::string(64, '\0'),
       1},
      {"negative set count", header + Int(7) + Int(1) + Int(0) + Int(-4), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cSetupInstallCheckList list;
    list.loadFromFile(Save(c.bytes));
    EXPECT_EQ(list.Count(), c.sets);
    EXPECT_EQ(list.FFileListFiles.Count(), 0);
  }
}

TEST_F(CheckListFile, UnknownKindShowsTheBoxAndStopsLoading) {
  // Set 2's check is written under the name "or-list": the kind is "OR-List".
  cSetupInstallCheckList source;
  for (int32_t i = 1; i <= 3; ++i) {
    auto set = std::make_unique<cSetupInstallChecks>();
    set->FIdx = i;
    set->Add(new PassCheck(kUpd));
    // The second set's check is renamed, so reading it asks the master to clone a name no
    // prototype has.
    if (i == 2) set->getItems(0)->FName = u"or-list";
    source.AddSet(std::move(set));
  }
  auto w = cStreamIO::ForWriting(2);
  source.saveToStream(*w);

  Boxes boxes;
  LogLines log(u"qel.install.menu");
  cSetupInstallCheckList list;
  list.loadFromFile(Save(BytesOf(*w)));
  // Only set 1 is kept, because loading stops at set 2 and set 3 is never read.
  EXPECT_EQ(list.Count(), 1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, u"");
  EXPECT_EQ(boxes.boxes[0].flags, platform::kMbOk | platform::kMbIconInformation);
  // Only the end of the box text is pinned down, and that end names the failed clone.
  const std::u16string tail = u"\r\n\r\ncSetupInstallChecks.clone failed: \"or-list\"";
  const std::u16string& text = boxes.boxes[0].text;
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(log.Count(u"ESetupInstallCheck"), 1);
}

TEST_F(CheckListFile, CloneMakesChecksByExactName) {
  // After SetUp the master holds five prototypes.
  cSetupInstallChecks* master = cSetupInstallChecks::getMasterInstance();
  EXPECT_EQ(master->Count(), 5);
  auto fail = master->clone(u"T-fail");
  ASSERT_NE(dynamic_cast<FailCheck*>(fail.get()), nullptr);
  EXPECT_EQ(fail->FCheckType, 0);  // a prototype runs for nothing
  Boxes boxes;
  // Names must match exactly, so a different case or a trailing space fails. Each failure both
  // throws and shows a box.
  EXPECT_THROW(master->clone(u"t-fail"), ESetupInstallCheck);
  EXPECT_THROW(master->clone(u"T-fail "), ESetupInstallCheck);
  EXPECT_EQ(boxes.boxes.size(), 2u);

  // A kind registered again replaces its prototype in its place.
  cSetupInstallChecks::registerCheckKind(std::make_unique<FailCheck>(kUpd, u"neu"));
  EXPECT_EQ(master->Count(), 5);
  EXPECT_EQ(master->getItems(1)->FName, u"T-fail");
  EXPECT_EQ(dynamic_cast<FailCheck*>(master->clone(u"T-fail").get())->FText, u"neu");
}
