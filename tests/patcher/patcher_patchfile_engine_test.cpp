// Patch files over engine files on the real engine: the walk over tariff
// years, an output that follows its input and rewrites its records, save
// copies of files the engine holds open (here and in another process), the
// field names of a file's header, and the tenants of "DBNRDATA.DAT" read
// through the dataset layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/fields/TQELFlds.h"
#include "patcher/files/EPath.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/files/cQELPatchPathes.h"
#include "patcher/records/DBMSClass.h"
#include "tests/dataset/support/table_files.h"
#include "tests/patcher/support/patch_engine.h"
#include "tests/patcher/support/patch_installation.h"
#include "tests/patcher/support/patch_test_support.h"
#include "tests/testsupport/peer_process.h"

namespace {

using patchtest::BoxRecorder;
using patchtest::PatchEngine;
using patchtest::PatchInstallation;
using qeltest::ReadFileBytes;

std::u16string U(const std::string& utf8) { return Utf8ToUnicode(utf8); }
std::string U8(const std::u16string& text) { return UnicodeToUtf8(text); }

// A header file of tag 01.15 with the field lines given ("NAME,pos,len,
// format" each), entered in the catalogue for the data file `base`.
void WriteHeader(PatchInstallation& inst, const std::string& base, const std::vector<std::string>& fields) {
  std::string text =
      "XRDBHDR01.15\r\nADRVER\\" + base + ".DAT\r\n0\r\nX.MAK\r\n0\r\n0\r\n0\r\n0\r\n0\r\nc1\r\nc2\r\nc3\r\n" + base +
      ".DBH\r\ncVater\r\nX\r\ncX\r\n";
  for (const std::string& f : fields) text += f + ",0,,0,0,1,\r\n";
  text += "@@@\r\n1\r\n2\r\n3\r\n4\r\n1\r\n1,NR\r\n";
  inst.Write("DORNAKE/BLDAT/NEWDBHDR/HDR/" + base + ".DBH", text);
}

class PatchEngineFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(inst_.OnC("LOCK"));
    engine_ = std::make_unique<PatchEngine>(inst_.OnC("LOCK"));
    ASSERT_TRUE(engine_->ok()) << engine_->error();
  }
  void TearDown() override { engine_.reset(); }

  // An engine file of 20-byte records: key 1 the first 4 bytes, then a
  // 6-byte text; one record per key.
  void MakeFile(const std::string& relative, const std::vector<std::string>& keys) {
    std::filesystem::create_directories(std::filesystem::path(inst_.OnC(relative)).parent_path());
    ASSERT_EQ(PatchEngine::CreateFile(inst_.OnC(relative), 20, "0,4,1"), 0);
    DBMSClass file;
    ASSERT_TRUE(file.Open(U(inst_.OnC(relative))));
    for (const std::string& key : keys) {
      file.FillRecord(' ');
      file.PutText(key, 0, 4);
      file.PutText("alt", 4, 6);
      ASSERT_TRUE(file.Write());
    }
    ASSERT_TRUE(file.Close());
  }

  std::vector<std::string> Contents(const std::string& relative) {
    std::vector<std::string> seen;
    DBMSClass file;
    EXPECT_TRUE(file.Open(U(inst_.OnC(relative))));
    for (bool ok = file.ReadFirst(); ok; ok = file.ReadNext()) seen.push_back(file.GetText(0, 4) + file.GetText(10, 1));
    return seen;
  }

  PatchInstallation inst_;
  std::unique_ptr<PatchEngine> engine_;
};

TEST_F(PatchEngineFiles, AnInputOfTypeOneVisitsTheOfferFolderOfEachTariffYear) {
  MakeFile("OFF/21/ARTIKEL.DAT", {"0001", "0002"});
  MakeFile("OFF/22/ARTIKEL.DAT", {"0003"});
  std::unique_ptr<cPatchFile> input = cPatchFile::getInstance(true, false, 0, aftDB, appOffTarif, u"ARTIKEL.DAT");
  std::vector<String> years;
  cQELPatchPathes::loadSubPathes(appOffTarif, appAbsPath, years);
  std::vector<std::string> visited;
  for (const String& year : years) {
    ASSERT_TRUE(input->initWorkFile(u"P1", year));
    for (bool ok = input->readFirst(); ok; ok = input->readNext())
      visited.push_back(U8(input->getDBFile()->FileName()) + ":" + input->getDBFile()->GetText(0, 4));
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"C:\\OFF\\21\\ARTIKEL.DAT:0001", "C:\\OFF\\21\\ARTIKEL.DAT:0002",
                                               "C:\\OFF\\22\\ARTIKEL.DAT:0003"}));
}

TEST_F(PatchEngineFiles, AnOutputThatFollowsItsInputRewritesEachRecordOnce) {
  MakeFile("OFF/ARTIKEL.DAT", {"0005", "0001", "0003", "0002", "0004"});
  std::unique_ptr<cPatchFile> input = cPatchFile::getInstance(true, false, 0, aftDB, appOff, u"ARTIKEL.DAT");
  std::unique_ptr<cPatchFile> output = cPatchFile::getInstance(false, false, 0, aftDB, appLikeInputFile, u"");
  ASSERT_TRUE(input->initWorkFile(u"P2", u""));
  ASSERT_TRUE(output->initWorkFile(u"P2", u""));
  EXPECT_NE(output->getDBFile()->FileIdent(), input->getDBFile()->FileIdent()) << "an opening of its own";
  int records = 0;
  for (bool ok = input->readFirst(); ok; ok = input->readNext()) {
    ++records;
    output->copyBuffer(*input);
    output->getBuffer()[10] = static_cast<uint8_t>(input->getBuffer()[10] + 1);  // counts the visits
    output->writeRec(u"P2");
  }
  input->freeDBFile();
  output->freeDBFile();
  EXPECT_EQ(records, 5);
  EXPECT_EQ(Contents("OFF/ARTIKEL.DAT"),
            (std::vector<std::string>{"0001!", "0002!", "0003!", "0004!", "0005!"}))
      << "each record once (a blank plus one), in key order";
}

TEST_F(PatchEngineFiles, SaveCopiesOfFilesTheEngineHoldsOpen) {
  MakeFile("OFF/ARTIKEL.DAT", {"0001"});
  // The item's own input holds the file open in this process ...
  std::unique_ptr<cPatchFile> input = cPatchFile::getInstance(true, false, 0, aftDB, appOff, u"ARTIKEL.DAT");
  ASSERT_TRUE(input->initWorkFile(u"P17", u""));
  // ... and another process holds it open as well.
  qeltest::PeerProcess holder(std::string(QEL_TEST_HELPER_DIR) + "/patch_engine_holder", {inst_.OnC("LOCK")});
  ASSERT_EQ(holder.Ask("hold " + inst_.OnC("OFF/ARTIKEL.DAT")), "ok");

  BoxRecorder boxes;
  cPatchFile::SetSaveClock([] { return EncodeDateTime({2026, 12, 11, 9, 5, 0, 123}); });
  const bool saved = input->createSaveFile(u"P17", appOff);
  cPatchFile::SetSaveClock(nullptr);
  ASSERT_TRUE(saved) << (boxes.boxes.empty() ? "" : U8(boxes.boxes[0].text));
  const std::string save = inst_.OnC("OFF/PATCHSAVE/");
  EXPECT_EQ(ReadFileBytes(save + "P17_20261211_090500123_ARTIKEL.DAT"), ReadFileBytes(inst_.OnC("OFF/ARTIKEL.DAT")));
  EXPECT_EQ(ReadFileBytes(save + "P17_20261211_090500123_ARTIKEL.idx"), ReadFileBytes(inst_.OnC("OFF/ARTIKEL.idx")));
  EXPECT_EQ(ReadFileBytes(save + "FileNameOverview.txt"),
            "P17_20261211_090500123_ARTIKEL.DAT=C:\\OFF\\ARTIKEL.DAT\r\n"
            "P17_20261211_090500123_ARTIKEL.idx=C:\\OFF\\ARTIKEL.idx\r\n");
}

TEST_F(PatchEngineFiles, FieldNamesComeFromTheHeaderOfTheSetFileName) {
  inst_.Write("DORNAKE/BLDAT/NEWDBHDR/CATALOG.INI",
              "[Path-List]\r\nARTIKEL=HDR,Artikel\r\n[ARTIKEL]\r\nARTIKEL=HDR\\ARTIKEL.DBH,Artikel\r\n");
  WriteHeader(inst_, "ARTIKEL", {"NR,0,4", "NAME,4,6", "PREIS,10,10"});
  std::unique_ptr<cPatchFile> file = cPatchFile::getInstance(true, false, 0, aftDB, appOff, u"ARTIKEL.DAT");
  ASSERT_NE(file->getFields(), nullptr);
  EXPECT_EQ(file->getFields()->GetCount(), 3);
  EXPECT_EQ(file->getFieldName(2, 4), u" (NR, NAME)");
  EXPECT_EQ(file->getFieldName(10, 1), u" (PREIS)");
  EXPECT_EQ(file->getFieldName(30, 2), u"");
  // Another name: a header of its own, or none.
  file->setSetFileName(u"UNBEKANNT.DAT");
  EXPECT_EQ(file->getFields(), nullptr);
  EXPECT_EQ(file->getFieldName(0, 4), u"");
}

const char16_t kTenantFile[] = u"C:\\ADR\\DBNRDATA.DAT";

// Writes records (NR, DBName) of the tenant table (qeltest::TenantTable)
// through the dataset layer's connection.
void WriteTenants(const std::vector<std::pair<int, std::string>>& records) {
  const int32_t task = QELDefaultDatabase()->hVornixs();
  const int32_t handle = vorx::IdxOpenStr(task, kTenantFile);
  ASSERT_GT(handle, 0);
  for (const auto& [nr, name] : records) {
    std::vector<uint8_t> record = qeltest::TenantRecord(nr, name);
    ASSERT_EQ(vorx::IdxWrite(task, handle, record.data()), 0);
  }
  vorx::IdxClose(task, handle);
}

// The default source (no list put in place) reads the real table through
// the dataset layer: every record in table order, a blank name kept.
TEST_F(PatchEngineFiles, TheDefaultTenantSourceReadsTheTenantTable) {
  const qeltest::TestTable table = qeltest::TenantTable();
  qeltest::WriteCatalogue({table.catalogueName});
  qeltest::WriteHeaderFile(table);
  qeltest::CreateRecordFile(table, kTenantFile);
  WriteTenants({{2, "ZWEITE"}, {3, ""}, {1, "ERSTE"}});

  std::vector<String> tenants{u"old"};
  cQELPatchPathes::loadSubPathes(appAbsPath, appCurAdrMandant, tenants);
  EXPECT_EQ(tenants, (std::vector<String>{u"ERSTE", u"ZWEITE", u""}));

  // A list put in place stands in for the table until the default is back.
  cQELPatchPathes::SetTenantSource([](std::vector<String>& list) { list = {u"TEST"}; });
  cQELPatchPathes::loadSubPathes(appAdrMandant, appAdrMandant, tenants);
  EXPECT_EQ(tenants, (std::vector<String>{u"TEST"}));
  cQELPatchPathes::SetTenantSource(nullptr);
  cQELPatchPathes::loadSubPathes(appAdrMandant, appAdrMandant, tenants);
  EXPECT_EQ(tenants.size(), 3u);
  QELDefaultDatabase()->SetConnected(false);
}

// Without the table the item cannot walk its tenants: an EPath naming the
// table, and nothing in the list.
TEST_F(PatchEngineFiles, AMissingTenantTableStopsTheWalkNamingTheTable) {
  const qeltest::TestTable table = qeltest::TenantTable();
  qeltest::WriteCatalogue({table.catalogueName});
  qeltest::WriteHeaderFile(table);
  std::vector<String> tenants;
  try {
    cQELPatchPathes::loadSubPathes(appAdress, appAdress, tenants);
    ADD_FAILURE() << "no tenant table, yet no error";
  } catch (const EPath& e) {
    EXPECT_TRUE(e.Message().starts_with(u"cQELPatchPathes.loadTenants: Kann Datei nicht lesen: C:\\ADR\\DBNRDATA.DAT ("))
        << U8(e.Message());
  }
  EXPECT_TRUE(tenants.empty());
  QELDefaultDatabase()->SetConnected(false);
}

}  // namespace
