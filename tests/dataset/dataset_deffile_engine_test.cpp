// Definition files written by the dataset layer, read by the real engine:
// the engine library is loaded by path from the build tree's program folder
// (as a program loads it), creates record files from the definitions, and
// its header records hold what was written. A header record turned back into
// a definition creates the same file again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/text/codec.h"
#include "dataset/deffile/cQELDBDefFile.h"
#include "engine/api/export_binder.h"
#include "include/vornix32.h"
#include "platform/module.h"
#include "platform/win/win_error.h"
#include "tests/dataset/support/dataset_installation.h"

namespace {

constexpr int32_t kTask = 0x51180001;

struct Engine {
  decltype(&::IdxVorxSetDoMsgBoxLogSilent) IdxVorxSetDoMsgBoxLogSilent = nullptr;
  decltype(&::InitIdxForProcess) InitIdxForProcess = nullptr;
  decltype(&::QuitIdxForProcess) QuitIdxForProcess = nullptr;
  decltype(&::IdxCreate) IdxCreate = nullptr;
  decltype(&::IdxOpen) IdxOpen = nullptr;
  decltype(&::IdxClose) IdxClose = nullptr;
  decltype(&::IdxGetHeaderRecord) IdxGetHeaderRecord = nullptr;
};

class DefFileEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = std::string(QEL_BUILD_DIR) + "/program/libVORNIX32.so";
    module_ = platform::LoadModule(path);
    ASSERT_NE(module_, nullptr) << path << ": error " << platform::GetLastError();
    vornix32::ExportBinder bind(module_);
    bind(e_.IdxVorxSetDoMsgBoxLogSilent, "IdxVorxSetDoMsgBoxLogSilent");
    bind(e_.InitIdxForProcess, "InitIdxForProcess");
    bind(e_.QuitIdxForProcess, "QuitIdxForProcess");
    bind(e_.IdxCreate, "IdxCreate");
    bind(e_.IdxOpen, "IdxOpen");
    bind(e_.IdxClose, "IdxClose");
    bind(e_.IdxGetHeaderRecord, "IdxGetHeaderRecord");
    ASSERT_TRUE(bind.Complete()) << bind.Missing().front();
    e_.IdxVorxSetDoMsgBoxLogSilent(1);
    std::filesystem::create_directories(inst_.OnC("Daten"));
    ASSERT_EQ(e_.InitIdxForProcess(kTask, "C:\\DATEN\\LOCK.DAT", 0), idxResOk);
  }
  void TearDown() override {
    if (e_.QuitIdxForProcess != nullptr) e_.QuitIdxForProcess(kTask);
    if (module_ != nullptr) platform::FreeModule(module_);
  }

  // Creates the record file of the definition and answers its header record.
  GetIdxDataRec CreateAndReadHeader(const std::string& dataFile) {
    GetIdxDataRec header{};
    EXPECT_EQ(e_.IdxCreate(kTask, dataFile.c_str()), idxResOk) << dataFile;
    const int32_t file = e_.IdxOpen(kTask, dataFile.c_str());
    EXPECT_GT(file, 0) << dataFile;
    if (file <= 0) return header;
    EXPECT_EQ(e_.IdxGetHeaderRecord(kTask, file, &header), idxResOk);
    e_.IdxClose(kTask, file);
    return header;
  }

  qeltest::DatasetInstallation inst_;
  platform::ModuleHandle module_ = nullptr;
  Engine e_;
};

void ExpectSameFile(const GetIdxDataRec& a, const GetIdxDataRec& b) {
  EXPECT_EQ(int32_t{a.RecLaenge}, int32_t{b.RecLaenge});
  ASSERT_EQ(a.MaxKeys, b.MaxKeys);
  for (int k = 0; k < a.MaxKeys; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(int32_t{a.KeyData[k].offset}, int32_t{b.KeyData[k].offset});
    EXPECT_EQ(a.KeyData[k].laenge, b.KeyData[k].laenge);
    EXPECT_EQ(a.KeyData[k].art, b.KeyData[k].art);
  }
  EXPECT_EQ(int32_t{a.FileNo}, int32_t{b.FileNo});
  EXPECT_EQ(int32_t{a.FileVers}, int32_t{b.FileVers});
  EXPECT_EQ(a.FileType, b.FileType);
}

TEST_F(DefFileEngine, TheEngineCreatesTheFileThatWasDefined) {
  // The data file's name in lower case: the definition is written as
  // ARTIKEL.DEF and the engine, looking for artikel.def, finds it.
  cQELDBDefFile def(u"C:\\Daten\\artikel.dat", dftNormal, 3, 4711, 100);
  def.AddKey(0, 8, u"Artikelnummer", u'A');
  def.AddKey(8, 30, u"Bezeichnung", u'G');
  def.AddKey(38, 4, u"Preis", u'N');
  def.Save();
  EXPECT_EQ(def.FileName(), u"C:\\DATEN\\ARTIKEL.DEF");

  const GetIdxDataRec header = CreateAndReadHeader("C:\\Daten\\artikel.dat");
  EXPECT_EQ(int32_t{header.RecLaenge}, 100);
  ASSERT_EQ(header.MaxKeys, 3);
  const struct {
    uint16_t offset;
    uint8_t length, kind;
  } keys[] = {{0, 8, 1}, {8, 30, 2}, {38, 4, 0}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(int32_t{header.KeyData[k].offset}, keys[k].offset);
    EXPECT_EQ(header.KeyData[k].laenge, keys[k].length);
    EXPECT_EQ(header.KeyData[k].art, keys[k].kind);
  }
  EXPECT_EQ(int32_t{header.FileNo}, 4711);
  EXPECT_EQ(int32_t{header.FileVers}, 3);
  EXPECT_EQ(header.FileType, 'I');

  // The header record as a definition (what the database component does to
  // create a file again) gives the same file.
  cQELDBDefFile again;
  again.UseHeaderRecord(header);
  again.SaveAs(u"C:\\DATEN\\KOPIE.DAT");
  ExpectSameFile(CreateAndReadHeader("C:\\DATEN\\KOPIE.DAT"), header);
}

TEST_F(DefFileEngine, VariableLengthFileWithOneKey) {
  cQELDBDefFile def(u"C:\\DATEN\\TEXTE.DAT", dftVarLenNoBlankTyp, 1, 12, 2000);
  def.SetKey(0, 4, 12, u"Textnummer", u'A');
  def.Save();
  const GetIdxDataRec header = CreateAndReadHeader("C:\\DATEN\\TEXTE.DAT");
  EXPECT_EQ(int32_t{header.RecLaenge}, 2000);
  ASSERT_EQ(header.MaxKeys, 1);
  EXPECT_EQ(int32_t{header.KeyData[0].offset}, 4);
  EXPECT_EQ(header.KeyData[0].laenge, 12);
  EXPECT_EQ(header.FileType, 'W');
  EXPECT_EQ(int32_t{header.FileNo}, 12);

  cQELDBDefFile again;
  again.UseHeaderRecord(header);
  again.SaveAs(u"C:\\DATEN\\TEXTE2.DAT");
  ExpectSameFile(CreateAndReadHeader("C:\\DATEN\\TEXTE2.DAT"), header);
}

}  // namespace
