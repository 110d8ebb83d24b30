// The road from a setup to the patch, in one second process as a setup
// program runs it: tarnwick-call loads the installer library and the
// patcher beside the engine; the setup script initialises the installation,
// links the ini files (before the first engine call, as the engine's
// callers search their configuration once), queues copies of the delivered
// tenant databases, the tenant table "DBNRDATA.DAT" and the engine, runs
// the queue and the header copy (the tenant table's header), takes its
// engine task with the exclusive lock, writes the tenants read from the
// table into the main ini file and lends the task to DoExtExtPatch, which
// reads the same table for its tenants, then releases it: each tenant's
// address file is rebuilt with a longer record (save copy, temporary file
// with the new layout replacing the file, records copied, a new field set).
// A second run changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "patcher/records/DBMSClass.h"
#include "tests/patcher/support/patch_engine.h"
#include "tests/patcher/support/patch_installation.h"
#include "tests/patcher/support/patch_test_support.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using patchtest::PatchEngine;
using patchtest::U16;

const std::string kTarnwick = std::string(QEL_PROGRAM_FOLDER) + "/libTarnwick.so";
const std::string kMendra32 = std::string(QEL_PROGRAM_FOLDER) + "/libMendra32.so";

struct Tenant {
  std::string name;
  int32_t fileNo;
  std::vector<std::string> keys;
};
const std::vector<Tenant> kTenants = {{"MAND1", 21, {"K001", "K002", "K003"}}, {"MAND2", 22, {"K101", "K102"}}};

// The tenant table's header (field "DBName" at 4, 8 bytes) and the
// catalogue naming it, delivered where a setup unpacks new headers
// ("TMPDBHDR" of the data folder); the setup's header copy puts them into
// "NEWDBHDR", where the dataset layer finds them when the tenants are read.
void DeliverTenantHeader(patchtest::PatchInstallation& inst) {
  inst.Write("DORNAKE/BLDAT/TMPDBHDR/CATALOG.INI",
             "[Path-List]\r\nDBNRDATA=,Mandanten\r\n[DBNRDATA]\r\nDBNRDATA=DBNRDATA.DBH,Mandanten\r\n");
  std::string text =
      "XRDBHDR01.15\r\nADRVER\\DBNRDATA.DAT\r\n0\r\nX.MAK\r\n0\r\n0\r\n0\r\n0\r\n0\r\nc1\r\nc2\r\nc3\r\n"
      "DBNRDATA.DBH\r\ncVater\r\nX\r\ncX\r\n";
  for (const char* field : {"NR,0,4", "DBName,4,8"}) text += std::string(field) + ",0,,0,0,1,\r\n";
  text += "@@@\r\n1\r\n2\r\n3\r\n4\r\n1\r\n1,NR\r\n";
  inst.Write("DORNAKE/BLDAT/TMPDBHDR/DBNRDATA.DBH", text);
}

class PatchRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(inst_.OnC("LOCK"));
    fs::create_directories(inst_.OnC("ADR"));
    // The delivery: the tenant table and its header, each tenant's address
    // file of 20-byte records, and the engine.
    DeliverTenantHeader(inst_);
    PatchEngine engine(inst_.OnC("LOCK"));
    ASSERT_TRUE(engine.ok()) << engine.error();
    MakeFile("SETUP/ADR/DBNRDATA.DAT", 1, [&](DBMSClass& file) {
      int nr = 1;
      for (const Tenant& t : kTenants) {
        file.FillRecord(' ');
        file.PutText("000" + std::to_string(nr++), 0, 4);
        file.PutText(t.name, 4, 8);
        ASSERT_TRUE(file.Write());
      }
    });
    for (const Tenant& t : kTenants)
      MakeFile("SETUP/ADR/" + t.name + "/ADRESS.DAT", t.fileNo, [&](DBMSClass& file) {
        for (const std::string& key : t.keys) {
          file.FillRecord(' ');
          file.PutText(key, 0, 4);
          file.PutText("a" + key.substr(1), 10, 4);
          ASSERT_TRUE(file.Write());
        }
      });
    fs::copy_file(std::string(QEL_PROGRAM_FOLDER) + "/libVORNIX32.so", inst_.OnC("SETUP/libVORNIX32.so"));
    inst_.Write("PROG/ADRUPD.INI",
                "[Patch0]\r\nTestVal=ADR-LAENGER\r\nComment=Adressen: Satzlaenge 20 -> 40\r\n"
                "InpFile=ADRESS.DAT,6,0,0\r\nOutFile=ADRESS.DAT,5,0,0\r\n"
                "Action0=12,0,6\r\nAction1=10,0,0,40,0,0,1,1,0,4,1,\r\nAction2=2\r\n"
                "Action3=4,1,2,0,20,6,'NEUNEU',\r\n");
  }

  template <typename Fill>
  void MakeFile(const std::string& relative, int32_t fileNo, Fill fill) {
    const std::string name = inst_.OnC(relative);
    fs::create_directories(fs::path(name).parent_path());
    ASSERT_EQ(PatchEngine::CreateFile(name, 20, "0,4,1", fileNo), 0) << name;
    DBMSClass file;
    ASSERT_TRUE(file.Open(U16(name)));
    fill(file);
    EXPECT_TRUE(file.Close());
  }

  struct View {
    int32_t recLen = 0, fileNo = 0;
    std::vector<std::string> records;  // "key:text|new field"
  };
  View Read(const std::string& relative) {
    PatchEngine engine(inst_.OnC("LOCK"));
    View view;
    DBMSClass file;
    if (!file.Open(U16(inst_.OnC(relative)))) return view;
    view.recLen = file.GetRecLength();
    view.fileNo = file.GetFileNo();
    for (bool ok = file.ReadFirst(); ok; ok = file.ReadNext())
      view.records.push_back(file.GetText(0, 4) + ":" + file.GetText(10, 4) +
                             (view.recLen >= 26 ? "|" + file.GetText(20, 6) : ""));
    file.TakeLastError();
    file.Close();
    return view;
  }

  patchtest::PatchInstallation inst_;
  qeltest::TempDir scratch_;
};

TEST_F(PatchRoad, ASetupCopiesTheTenantsDatabasesAndThePatchRebuildsTheirAddressFiles) {
  const std::string boxes = scratch_.file("boxes.txt");
  std::string before;
  {
    qeltest::PeerProcess setup(QEL_TARNWICK_CALL, {kTarnwick, kMendra32});
    ASSERT_EQ(setup.Ask("boxes " + boxes), "OK");
    EXPECT_EQ(setup.Ask("QELSetupUseWndHnd h:0"), "OK 0");
    EXPECT_EQ(setup.Ask("QELSetupInitializeExt u8:4 s8:22"), "OK 1");
    EXPECT_EQ(setup.Ask("QELSetupLinkIniFiles s8:de"), "OK");
    int queued = 0;
    auto copy = [&](const std::string& file, const std::string& dest) {
      EXPECT_EQ(setup.Ask("QELSetupAddCopyFileAction s16:C:\\SETUP\\" + file + " u8:0 u8:0 u8:0 s16:" + dest),
                "OK " + std::to_string(++queued));
    };
    for (const Tenant& t : kTenants)
      EXPECT_EQ(setup.Ask("QELSetupAddCreateDirectoryAction s16:C:\\ADR\\" + t.name + " u8:0"),
                "OK " + std::to_string(++queued));
    copy("ADR\\DBNRDATA.DAT", "C:\\ADR");
    copy("ADR\\DBNRDATA.idx", "C:\\ADR");
    for (const Tenant& t : kTenants) {
      copy("ADR\\" + t.name + "\\ADRESS.DAT", "C:\\ADR\\" + t.name);
      copy("ADR\\" + t.name + "\\ADRESS.idx", "C:\\ADR\\" + t.name);
    }
    copy("libVORNIX32.so", "C:\\PROG");
    EXPECT_EQ(setup.Ask("QELSetupExecActionsWithProgressDlg"), "OK 3")
        << "the queue ran to its end without a failure: " << (fs::exists(boxes) ? qeltest::ReadFileBytes(boxes) : "");
    for (const Tenant& t : kTenants) ASSERT_TRUE(fs::exists(inst_.OnC("ADR/" + t.name + "/ADRESS.idx")));
    // The header copy: the tenant table's header and catalogue in place.
    EXPECT_EQ(setup.Ask("QELSetupCopyDBHeaders h:0"), "OK 3");
    ASSERT_TRUE(fs::exists(inst_.OnC("DORNAKE/BLDAT/NEWDBHDR/DBNRDATA.DBH")));
    EXPECT_FALSE(fs::exists(inst_.OnC("DORNAKE/BLDAT/TMPDBHDR")));

    // The setup's engine task (55443322) with the exclusive lock, lent to
    // the patcher for the run: the patcher registers no task of its own
    // (which the lock would refuse) and leaves the setup's alive.
    EXPECT_EQ(setup.Ask("QELSetupVorxGetHandle"), "OK 55443322");
    EXPECT_EQ(setup.Ask("QELSetupVorxLockExklExt"), "OK 1");
    // The tenants from the table into the main ini file, on the lent task.
    EXPECT_EQ(setup.Ask("QELUpdateBlInitMandanten"), "OK");
    const std::string ini = qeltest::ReadFileBytes(inst_.OnC("DORNAKE/BLDAT/BLINIT.INI"));
    EXPECT_NE(ini.find("[AdrDBs]\r\n0=MAND1\r\n1=MAND2\r\n"), std::string::npos) << ini;
    EXPECT_EQ(setup.Ask("DoExtExtPatch h:0 i32:55443322 s8:C:\\PROG\\ADRUPD.INI u8:0"), "OK");
    EXPECT_EQ(setup.Ask("QELSetupVorxGetHandle"), "OK 55443322") << "the task is still the setup's";
    EXPECT_EQ(setup.Ask("QELSetupVorxReleaseHandle"), "OK");
    before = qeltest::ReadFileBytes(inst_.OnC("ADR/MAND2/ADRESS.DAT"));
    // Again on the patcher's own task: the item is done, nothing changes.
    EXPECT_EQ(setup.Ask("DoExtExtPatch h:0 i32:0 s8:C:\\PROG\\ADRUPD.INI u8:0"), "OK");
  }
  const std::string shown = fs::exists(boxes) ? qeltest::ReadFileBytes(boxes) : "";
  EXPECT_EQ(shown.find("Fehler"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Patch failed"), std::string::npos) << shown;
  EXPECT_FALSE(fs::exists(inst_.OnC("PROG/patchfai.txt")));

  for (const Tenant& t : kTenants) {
    SCOPED_TRACE(t.name);
    const View view = Read("ADR/" + t.name + "/ADRESS.DAT");
    EXPECT_EQ(view.recLen, 40) << "the new layout";
    EXPECT_EQ(view.fileNo, t.fileNo) << "the file number kept";
    std::vector<std::string> expected;
    for (const std::string& key : t.keys) expected.push_back(key + ":a" + key.substr(1) + "|NEUNEU");
    EXPECT_EQ(view.records, expected);
    // The save copies of the originals, listed in the overview.
    const std::string save = inst_.OnC("ADR/" + t.name + "/PATCHSAVE");
    ASSERT_TRUE(fs::exists(save + "/FileNameOverview.txt"));
    const std::string overview = qeltest::ReadFileBytes(save + "/FileNameOverview.txt");
    EXPECT_NE(overview.find("ADR-LAENGER_"), std::string::npos) << overview;
    EXPECT_NE(overview.find("\\" + t.name + "\\ADRESS.DAT"), std::string::npos) << overview;
    std::vector<std::string> left = qeltest::FolderNames(inst_.OnC("ADR/" + t.name));
    EXPECT_EQ(left, (std::vector<std::string>{"ADRESS.DAT", "ADRESS.idx", "PATCHSAVE"}));
  }
  EXPECT_EQ(qeltest::ReadFileBytes(inst_.OnC("ADR/MAND2/ADRESS.DAT")), before) << "the second run changed nothing";
  EXPECT_EQ(qeltest::ReadFileBytes(inst_.OnC("PROG/PATCHINF.INI")), "[DonePatches]\r\nADR-LAENGER=1\r\n");
}

}  // namespace
