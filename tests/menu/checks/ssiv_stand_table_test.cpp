// The database version of the version/date check on real engine files: the
// table "SD.DAT" opened through the dataset layer with the header that the
// catalogue gives for "SD", the field "SSIVStand" of its first record.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/config/cLoginObj.h"
#include "core/text/codec.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/errors/TQELDataSetException.h"
#include "menu/checks/SSIVStandReader.h"
#include "menu/checks/SetupCheckRegistration.h"
#include "menu/checks/cSetupInstChkVersDate.h"
#include "menu/model/cMenuItem.h"
#include "tests/dataset/support/dataset_installation.h"
#include "tests/dataset/support/table_files.h"
#include "tests/dataset/support/vornix_files.h"
#include "tests/menu/checks/support/kinds_context.h"

using namespace menutest;

namespace {

// SD (record length 10): SSIVStand 0..5 as digits (key 1), FREI 6..9.
qeltest::TestTable SdTable() {
  qeltest::TestTable t;
  t.catalogueName = "SD";
  t.recLen = 10;
  t.fileNo = 4720;
  t.keys = {{0, 6, u'A', "STAND"}};
  t.fieldLines = {"SSIVStand,0,6,0,,0,0,4,,", "FREI,6,4,0,,0,0,1,,"};
  return t;
}

std::vector<uint8_t> SdRecord(int32_t stand) {
  std::string text = std::to_string(stand);
  text.insert(0, 6 - text.size(), '0');
  text += "    ";
  return std::vector<uint8_t>(text.begin(), text.end());
}

// An installation whose program folder (sptBrellock, "EXEPfad") is
// "C:\DATEN", holding SD.DAT files in folders of their own, with the real
// engine and the catalogue naming the header of "SD".
class SSIVStandTable : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_.MainIni(
        "[Login]\r\nUserKuerz=AB\r\nEXEPfad=C:\\DATEN\r\n"
        "[Network]\r\nLockFile=C:\\DATEN\\LOCK.DAT\r\nMultiApp=1\r\n");
    std::filesystem::create_directories(inst_.OnC("DATEN"));
    ReleaseCheckSingletons();
    cLoginObj::SetLoginShowErrors(false);
    registerStandardCheckKinds();
    ASSERT_TRUE(vorx::LoadEngineLibrary(vornixtest::RealEngineFile()));
    vorx::IdxVorxSetDoMsgBoxLogSilent(1);
    qeltest::WriteCatalogue({"SD"});
    qeltest::WriteHeaderFile(SdTable());
    item_.FProgName = u"SETUP22\\SETUP.EXE";
  }
  // The default connection ends (its task with it), so the next test of the
  // same process connects anew.
  void TearDown() override {
    if (TQELDatabase* db = QELDefaultDatabase()) db->SetConnected(false);
    ReleaseCheckSingletons();
    cLoginObj::SetLoginShowErrors(true);
  }

  // "C:\DATEN\<folder>\SD.DAT" with these records.
  void Table(const std::string& folder, const std::vector<int32_t>& stands) {
    const String file = u"C:\\DATEN\\" + Utf8ToUnicode(folder) + u"\\SD.DAT";
    qeltest::CreateRecordFile(SdTable(), file);
    const int32_t task = QELDefaultDatabase()->hVornixs();
    const int32_t handle = vorx::IdxOpenStr(task, file);
    ASSERT_GT(handle, 0);
    for (int32_t stand : stands) {
      std::vector<uint8_t> record = SdRecord(stand);
      ASSERT_EQ(vorx::IdxWrite(task, handle, record.data()), 0);
    }
    vorx::IdxClose(task, handle);
  }

  // The check by database version against the literal 8.0.0.0 over these
  // files of the program folder, evaluated as a suggestion.
  Outcome Run(const std::u16string& files) {
    auto check = VersDateCheck(srByVersion, srtValue, u"8.0.0.0", sptBrellock, files);
    check->FDestFileTyp = sftStaDatSSIVStand;
    cSetupInstallCheckList built;
    built.AddSet(MakeSet(1, u"SD", CheckList(std::move(check))));
    auto list = WrittenAndRead(built);
    return Evaluate(*list, 1, sctInstallVorschlag, &item_, u"C:\\MENU");
  }

  qeltest::DatasetInstallation inst_;
  cMenuItem item_;
};

TEST_F(SSIVStandTable, TheFirstRecordsVersionAgainstTheReference) {
  Table("V7", {7, 9});  // the first record by the main key holds 7
  Table("V8", {8});
  Table("LEER", {});
  Table("BIG", {70000});

  Outcome o = Run(u"V7\\SD.DAT");
  EXPECT_TRUE(o.success);
  EXPECT_EQ(o.installedValue, u"7.0.0.0");
  EXPECT_EQ(o.setupValue, u"8.0.0.0");

  EXPECT_FALSE(Run(u"V8\\SD.DAT").success);

  // An empty table is passed over; the next file decides.
  EXPECT_FALSE(Run(u"LEER\\SD.DAT").success);
  o = Run(u"LEER\\SD.DAT;V7\\SD.DAT");
  EXPECT_TRUE(o.success);
  EXPECT_EQ(o.installedValue, u"7.0.0.0");

  // A value outside 0..65535 ends the evaluation.
  EXPECT_THROW(Run(u"BIG\\SD.DAT"), ERangeError);
}

TEST_F(SSIVStandTable, ATableThatCannotBeOpenedEndsTheEvaluation) {
  // A file that is no record file.
  inst_.Write("DATEN/KAPUTT/SD.DAT", "no record file");
  EXPECT_THROW(Run(u"KAPUTT\\SD.DAT"), TQELDataSetException);
  // A missing file is passed over before any table is opened.
  EXPECT_FALSE(Run(u"FEHLT\\SD.DAT").success);
}

TEST_F(SSIVStandTable, WithoutAHeaderForSDTheEvaluationEnds) {
  Table("V7", {7});
  qeltest::WriteCatalogue({"ANDERE"});
  qeltest::DatasetInstallation::Fresh();  // the catalogue read anew
  try {
    Run(u"V7\\SD.DAT");
    FAIL() << "no error";
  } catch (const TQELDataSetException& e) {
    EXPECT_EQ(e.ErrCode(), -1012);
  }
}

TEST_F(SSIVStandTable, AProgramFolderNamedByItsNativePath) {
  Table("V7", {7});
  inst_.MainIni("[Login]\r\nUserKuerz=AB\r\nEXEPfad=" + inst_.OnC("DATEN") +
                "\r\n[Network]\r\nLockFile=C:\\DATEN\\LOCK.DAT\r\nMultiApp=1\r\n");
  ReleaseCheckSingletons();  // the run-time data read anew
  registerStandardCheckKinds();
  const Outcome o = Run(u"V7/SD.DAT");
  EXPECT_TRUE(o.success);
  EXPECT_EQ(o.installedValue, u"7.0.0.0");
}

}  // namespace
