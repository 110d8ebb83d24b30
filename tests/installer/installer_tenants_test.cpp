// The tenants: read from the address root table "DBNRDATA.DAT" through the
// dataset layer on the real engine, else from the main ini file's section,
// else "ADR"; written back to both sections; and the engine task the read
// leaves behind (none).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/qelvornixs.h"
#include "include/tarnwick.h"
#include "core/config/TCustomIniFile.h"
#include "core/text/codec.h"
#include "installer/frame/EngineUse.h"
#include "installer/tenants/cMandanten.h"
#include "tests/dataset/support/table_files.h"
#include "tests/installer/support/installer_installation.h"
#include "tests/testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qeltest::InstallerInstallation;

const char16_t kDbNrData[] = u"C:\\DORNAKE\\BLDAT\\ADRVER\\DBNRDATA.DAT";
const char kIni[] =
    "[Network]\r\nLockFile=C:\\DORNAKE\\BRELLOCK\\LOCK.DAT\r\n"
    "[LOGIN]\r\nAdrPfad=C:\\DORNAKE\\BLDAT\\ADRVER\r\n";

class Tenants : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(inst_.OnC("DORNAKE/BRELLOCK"));
    ASSERT_TRUE(tarnwick::BindEngineFrom(QEL_PROGRAM_FOLDER));
    vorx::IdxVorxSetDoMsgBoxLogSilent(1);
  }
  // The layer stays for the next test, without a task.
  void TearDown() override { QELDefaultDatabase()->SetConnected(false); }

  // The table with these names (records 1, 2, ...), made through the layer's
  // own connection, which is ended again.
  // The header file is "NEWDBHDR\TST\<header>.DBH" (the layer keeps a header
  // it read for the process, so another layout needs a file of its own).
  void Table(const std::vector<std::string>& names, const qeltest::TestTable& table = qeltest::TenantTable(),
             const std::string& header = "DBNRDATA") {
    inst_.MainIni(kIni);
    inst_.DataFile("NEWDBHDR/CATALOG.INI",
                   "[Path-List]\r\nTST=TST,Test\r\n[TST]\r\nDBNRDATA=TST\\" + header + ".DBH,DBNRDATA\r\n");
    inst_.DataFile("NEWDBHDR/TST/" + header + ".DBH", qeltest::HeaderFileText(table));
    qeltest::CreateRecordFile(table, kDbNrData);
    const int32_t task = QELDefaultDatabase()->hVornixs();
    const int32_t handle = vorx::IdxOpenStr(task, kDbNrData);
    ASSERT_GT(handle, 0);
    for (size_t i = 0; i < names.size(); ++i) {
      std::vector<uint8_t> record = qeltest::TenantRecord(static_cast<int32_t>(i + 1), names[i]);
      ASSERT_EQ(vorx::IdxWrite(task, handle, record.data()), 0);
    }
    vorx::IdxClose(task, handle);
    QELDefaultDatabase()->SetConnected(false);
  }

  InstallerInstallation inst_;
};

TEST_F(Tenants, FromTheAddressRootTableBlankNamesDropped) {
  Table({"A", "  ", "B"});
  inst_.MainIni(std::string(kIni) + "[AdrDBs]\r\n0=IniTenant\r\n");
  EXPECT_STREQ(QELSetupGetAdressMandanten(), "A\r\nB\r\n");
  EXPECT_FALSE(QELDefaultDatabase()->Connected()) << "the layer's own task is ended after the read";
}

TEST_F(Tenants, BlankNamesOnlyFallBackToTheIniSection) {
  Table({" ", ""});
  inst_.MainIni(std::string(kIni) + "[AdrDBs]\r\n1=Zwei\r\n0=Eins\r\n2=  \r\n");
  EXPECT_STREQ(QELSetupGetAdressMandanten(), "Zwei\r\nEins\r\n") << "in key order as written, blanks dropped";
}

TEST_F(Tenants, NeitherTableNorSectionGivesADR) {
  inst_.MainIni(kIni);
  EXPECT_STREQ(QELSetupGetAdressMandanten(), "ADR\r\n");
  inst_.MainIni(std::string(kIni) + "[AdrDBs]\r\n0= \r\n");
  EXPECT_STREQ(QELSetupGetAdressMandanten(), "ADR\r\n");
}

TEST_F(Tenants, UpdateRewritesBothSections) {
  Table({"A", "B"});
  inst_.MainIni(std::string(kIni) +
                "[AdrDBs]\r\n0=Alt\r\n7=Weg\r\n[AdrDBFileNo]\r\nAlt=1\r\nWeg=3\r\n[After]\r\nK=V\r\n");
  QELUpdateBlInitMandanten();
  const std::string ini = inst_.MainIniText();
  EXPECT_NE(ini.find("[AdrDBs]\r\n0=A\r\n1=B\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[AdrDBFileNo]\r\nA=1\r\nB=1\r\n"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("Alt"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("Weg"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[After]\r\nK=V\r\n"), std::string::npos) << ini;

  // Without the table the sections are written back from themselves.
  fs::remove(qeltest::NativePath(kDbNrData));
  QELUpdateBlInitMandanten();
  EXPECT_EQ(inst_.MainIniText(), ini);
}

// A name the ini file cannot hold as a key refuses the whole update by name;
// before, both sections were erased and the list cut at that name.
TEST_F(Tenants, ANameThatCannotBeAKeyLeavesTheListAsItWas) {
  for (const char* name : {"B=C", "[B", ";B", "B\tC=D"}) {
    SCOPED_TRACE(name);
    const std::string before = std::string(kIni) + "[AdrDBs]\r\n0=A\r\n1=" + name +
                               "\r\n2=D\r\n[AdrDBFileNo]\r\nA=1\r\nD=1\r\n[After]\r\nK=V\r\n";
    inst_.MainIni(before);
    QELUpdateBlInitMandanten();
    EXPECT_EQ(inst_.MainIniText(), before);
    try {
      tarnwick::cMandanten().write2IniFile();
      ADD_FAILURE() << "no error";
    } catch (const EIniFileException& e) {
      EXPECT_NE(e.Message().find(u"Mandant \"" + AsciiToUnicode(name) + u"\""), String::npos)
          << UnicodeToUtf8(e.Message());
    }
    EXPECT_EQ(inst_.MainIniText(), before);
  }
  // The same from the address root table.
  Table({"A", "B=C", "D"});
  const std::string before = std::string(kIni) + "[AdrDBs]\r\n0=Alt\r\n";
  inst_.MainIni(before);
  QELUpdateBlInitMandanten();
  EXPECT_EQ(inst_.MainIniText(), before);
}

// Names the ini file can hold are written so that they read back as they
// were, each section whole and in its place.
TEST_F(Tenants, WrittenNamesReadBack) {
  const std::string names = "A;B\r\nC[D]\r\n\xC4rzte & S\xF6hne\r\n\"Q\"x\r\n";
  inst_.MainIni(std::string(kIni) + "[AdrDBs]\r\n9=A;B\r\n3=C[D]\r\n4=\xC4rzte & S\xF6hne\r\n5=\"Q\"x\r\n"
                "[AdrDBs]\r\n0=Doppelt\r\n[After]\r\nK=V\r\n");
  const std::string read = QELSetupGetAdressMandanten();
  EXPECT_EQ(read, names);
  QELUpdateBlInitMandanten();
  EXPECT_EQ(QELSetupGetAdressMandanten(), read);
  EXPECT_EQ(inst_.MainIniText(),
            std::string(kIni) + "[AdrDBs]\r\n0=A;B\r\n1=C[D]\r\n2=\xC4rzte & S\xF6hne\r\n3=\"Q\"x\r\n"
            "[After]\r\nK=V\r\n[AdrDBFileNo]\r\nA;B=1\r\nC[D]=1\r\n\xC4rzte & S\xF6hne=1\r\n\"Q\"x=1\r\n");
}

TEST_F(Tenants, AFailingTableGivesTheIniListNotAPart) {
  // A table without the field "DBName": the read fails after the open. (The
  // layer keeps the layout it read for a file until its header table is
  // freed, which the installation of each test does.)
  Table({"A", "B"}, qeltest::TenantTable("NAME"), "NONAME");
  inst_.MainIni(std::string(kIni) + "[AdrDBs]\r\n0=X\r\n1=Y\r\n");
  EXPECT_STREQ(QELSetupGetAdressMandanten(), "X\r\nY\r\n");
  EXPECT_FALSE(QELDefaultDatabase()->Connected());
}

}  // namespace
