// The run-time data of the checks with a temporary "BLINIT.INI": path types,
// file names, file-list names and the recorded comparison values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/StringList.h"
#include "core/config/QELLastUser.h"
#include "core/config/cLoginObj.h"
#include "core/config/cQELRegConfig.h"
#include "core/text/codec.h"
#include "menu/checks/cSetupFileName.h"
#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/checks/cStreamIO.h"
#include "menu/model/cMenuItem.h"
#include "platform/win/registry.h"
#include "platform/ui_hooks.h"
#include "tests/menu/checks/support/check_files.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// Registry key in the current-user hive. SetUp stores the temporary data folder under its "Dir"
// value, and getPath(sptQELDir) answers that folder in PathTypes.
const char kConfig[] = "Software\\Qelmont Systems\\Config";

// A platform root whose registry names a temporary data folder; the
// process-wide context is read anew for each test.
class CheckRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared so each test starts without this variable set, whatever the surrounding environment
    // holds.
    unsetenv("WORK_STATION_1");
    ASSERT_TRUE(platform::RegSetString(platform::RegHive::kCurrentUser, kConfig, "Dir", data_.path()));
    // Fresh drops the cached registry config, the last user and the runtime singleton, so the next
    // getInstance reads the "Dir" value just written and the INI files of this test.
    Fresh();
  }
  // Releasing again here keeps a context built over this test's temporary folder from reaching the
  // next test after data_ is removed.
  void TearDown() override { Fresh(); }
  static void Fresh() {
    cQELRegConfig::releaseRegConfig();
    ResetLastUser();
    cSetupRuntimeData::releaseInstance();
  }
  void WriteIni() {
    // EXEPfad ends in a backslash and OffPfad does not. PathTypes relies on this: sptBrellock
    // keeps the trailing backslash, and sptOff answers the folder without one.
    qeltest::WriteFileBytes(data_.file("BLINIT.INI"),
                            "[Login]\r\nUserKuerz=AB\r\nOffPfad=C:\\QEL\\OFF\r\nBLPfad=C:\\QEL\\BL\r\n"
                            "EXEPfad=C:\\QEL\\EXE\\\r\n");
    // OffTarifJahr=5 here is what sptTarifJahr answers, padded to two digits, as OFF\05.
    qeltest::WriteFileBytes(data_.file("BLINITAB.INI"), "[Login]\r\nOffTarifJahr=5\r\n");
  }
  cSetupInstallCheckData Run(const cMenuItem* item) {
    // A run state for an update run, rooted at C:\MENU, with no file lists.
    return cSetupInstallCheckData(u"C:\\MENU", nullptr, item, sctUpdate);
  }

  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir data_;
};

}  // namespace

TEST_F(CheckRuntime, PathTypes) {
  WriteIni();
  cMenuItem item;
  item.FKvTarJahr = u"07";
  cMenuItem noYear;
  const cSetupRuntimeData* rt = cSetupRuntimeData::getInstance();
  EXPECT_EQ(rt->getPath(sptNone, &item), u"");
  EXPECT_EQ(rt->getPath(sptBrellock, &item), u"C:\\QEL\\EXE\\");
  EXPECT_EQ(rt->getPath(sptOff, &item), u"C:\\QEL\\OFF");
  EXPECT_EQ(rt->getPath(sptTarifJahr, &item), u"C:\\QEL\\OFF\\05");
  EXPECT_EQ(rt->getPath(sptQELDir, &item), Utf8ToUnicode(data_.path()));
  // With an item, sptTarifJahrSpr takes the item's FKvTarJahr "07" instead of the INI's 5.
  EXPECT_EQ(rt->getPath(sptTarifJahrSpr, &item), u"C:\\QEL\\OFF\\07");
  EXPECT_EQ(rt->getPath(sptTarifJahrSpr, &noYear), u"C:\\QEL\\OFF");  // empty tariff year: the folder itself
  // Without an item, it falls back to the INI's tariff year, giving OFF\05.
  EXPECT_EQ(rt->getPath(sptTarifJahrSpr, nullptr), u"C:\\QEL\\OFF\\05");
  // Path types outside the known ones name no folder and answer empty.
  EXPECT_EQ(rt->getPath(6, &item), u"");
  EXPECT_EQ(rt->getPath(255, &item), u"");
  // The EXE path already ends in a backslash, so the name is appended without a second one.
  EXPECT_EQ(rt->makeExeName(u"SETUP.EXE"), u"C:\\QEL\\EXE\\SETUP.EXE");
}

TEST_F(CheckRuntime, FileNamesOfAPathType) {
  WriteIni();
  cMenuItem item;
  item.FKvTarJahr = u"07";
  cSetupInstallCheckData data = Run(&item);
  cSetupFileName names;
  names.FPathTyp = sptBrellock;
  names.FFileName = u"A.EXE;B.DLL";
  TStringList list;
  list.Add(u"old");
  // The list is cleared first: "old" is gone, and each ';'-separated name is prefixed with the
  // path of FPathTyp.
  names.fillFileNames(data, list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Strings(0), u"C:\\QEL\\EXE\\A.EXE");
  EXPECT_EQ(list.Strings(1), u"C:\\QEL\\EXE\\B.DLL");

  names.FPathTyp = sptTarifJahrSpr;
  // Empty entries between or after semicolons are dropped, so four separators yield two names.
  // "SUB\Y.DAT" keeps its subfolder below the path.
  names.FFileName = u"X.DAT;;SUB\\Y.DAT;";
  names.fillFileNames(data, list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Strings(0), u"C:\\QEL\\OFF\\07\\X.DAT");
  EXPECT_EQ(list.Strings(1), u"C:\\QEL\\OFF\\07\\SUB\\Y.DAT");
  EXPECT_EQ(names.makeFileName(data, u"Z.INI"), u"C:\\QEL\\OFF\\07\\Z.INI");

  names.FFileName = u"";
  // An empty name string leaves the list empty, with the previous two names removed.
  names.fillFileNames(data, list);
  EXPECT_EQ(list.Count(), 0);

  // The file-names block: id 1, version 1, byte path type, text names.
  names.FPathTyp = 9;  // kept as stored, names no folder
  names.FFileName = u"A;B";
  auto w = cStreamIO::ForWriting(2);
  names.saveToStream(*w);
  // The comparison starts after the first eight bytes of the written stream.
  EXPECT_EQ(menutest::BytesOf(*w).substr(8), menutest::Int(1) + menutest::Int(1) + "\x09" + menutest::Text(u"A;B"));
  cSetupFileName back;
  auto r = menutest::Reader(menutest::BytesOf(*w));
  back.loadFromStream(*r);
  EXPECT_EQ(back.FPathTyp, 9);
  EXPECT_EQ(back.FFileName, u"A;B");
  // Path type 9 gives no folder, so the loaded names come back bare: "A", then "B".
  back.fillFileNames(data, list);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Strings(0), u"A");
}

TEST_F(CheckRuntime, FileListNames) {
  // Error boxes are off because this test writes no BLINIT.INI. The setting is turned back on at
  // the end.
  cLoginObj::SetLoginShowErrors(false);
  cMenuItem item;
  item.FProgName = u"SETUP\\SETUP.EXE";
  cSetupInstallCheckData data = Run(&item);
  // The file-list name is FILELIST.TXT in the folder of the program named by FProgName.
  EXPECT_EQ(data.getFileListFileName(), u"SETUP\\FILELIST.TXT");
  EXPECT_EQ(data.getFullFileListFileName(), u"C:\\MENU\\SETUP\\FILELIST.TXT");
  item.FProgName = u"SETUP.EXE";
  EXPECT_EQ(data.getFileListFileName(), u"FILELIST.TXT");
  EXPECT_EQ(data.getFullFileListFileName(), u"C:\\MENU\\FILELIST.TXT");
  // Text after the program name is ignored. The slashes in "/p=x/y" add no folders.
  item.FProgName = u"A\\B\\SETUP.EXE /p=x/y";
  EXPECT_EQ(data.getFileListFileName(), u"A\\B\\FILELIST.TXT");
  // The trailing backslash of the root gives no doubled separator. With no item, the list sits in
  // the root itself.
  cSetupInstallCheckData none(u"C:\\MENU\\", nullptr, nullptr, sctUpdate);
  EXPECT_EQ(none.getFileListFileName(), u"FILELIST.TXT");
  EXPECT_EQ(none.getFullFileListFileName(), u"C:\\MENU\\FILELIST.TXT");
  cLoginObj::SetLoginShowErrors(true);
}

TEST_F(CheckRuntime, RecordedComparisonValues) {
  cLoginObj::SetLoginShowErrors(false);
  cSetupInstallCheckData data = Run(nullptr);
  // A fresh run state has recorded no comparison, so both version texts are empty.
  EXPECT_EQ(data.FResultData, tvrdNone);
  EXPECT_EQ(data.getSetupVersion(), u"");
  EXPECT_EQ(data.getInstalledVersion(), u"");
  // Day numbers render as day-only texts. The .75 fraction of the first value, the time of day, is
  // dropped.
  data.setCompareDateResult(45000.75, 44927.0);  // 15.03.2023 18:00, 01.01.2023
  EXPECT_EQ(data.FResultData, tvrdDate);
  EXPECT_EQ(data.getSetupVersion(), u"15.03.2023");
  EXPECT_EQ(data.getInstalledVersion(), u"01.01.2023");
  cFileVersion setup(22, 1, 0, 7), installed(21, 4, 0, 0);
  data.setCompareVersResult(setup, installed);
  setup.Clear();  // the run state keeps its own copies
  EXPECT_EQ(data.FResultData, tvrdVersion);
  EXPECT_EQ(data.getSetupVersion(), u"22.1.0.7");
  EXPECT_EQ(data.getInstalledVersion(), u"21.4.0.0");

  // The copy constructor keeps the recorded version texts.
  cSetupInstallCheckData copy(data);
  EXPECT_EQ(copy.getSetupVersion(), u"22.1.0.7");
  data.setCheckResult(false, u"x", false);
  // Assign takes over the failed result and error text, and FCDDir as well.
  copy.Assign(data);
  EXPECT_FALSE(copy.success());
  EXPECT_EQ(copy.FErrorText, u"x");
  EXPECT_EQ(copy.FCDDir, u"C:\\MENU");
  cLoginObj::SetLoginShowErrors(true);
}

TEST_F(CheckRuntime, WithoutMainIniNoBoxAndTheSettingIsRestored) {
  std::vector<std::u16string> boxes;
  // The handler records each box text and answers OK, so no real dialog blocks the test.
  auto previous = platform::SetMessageBoxHandler([&](const std::u16string& t, const std::u16string&, uint32_t) {
    boxes.push_back(t);
    return platform::kIdOk;
  });
  // SetLoginShowErrors answers the earlier setting. It is turned on here so the test can see
  // whether getInstance suppresses boxes by itself.
  ASSERT_TRUE(cLoginObj::SetLoginShowErrors(true));
  const cSetupRuntimeData* rt = cSetupRuntimeData::getInstance();
  // No BLINIT.INI exists, yet no box appeared: the process-wide context keeps quiet on its own.
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(rt->FLoginObj.IsInitOk());
  EXPECT_EQ(rt->getPath(sptOff, nullptr), u"");
  EXPECT_EQ(rt->getPath(sptTarifJahr, nullptr), u"");
  EXPECT_EQ(rt->getPath(sptBrellock, nullptr), u"");
  EXPECT_TRUE(cLoginObj::SetLoginShowErrors(true));  // the earlier setting is back
  // A context made directly still shows its box.
  cSetupRuntimeData direct;
  // Only the directly built context added a box, so the count is now one.
  EXPECT_EQ(boxes.size(), 1u);
  // A run state copies the process-wide data and reads nothing itself.
  cSetupInstallCheckData data(u"", nullptr, nullptr, sctNew);
  cSetupInstallCheckData copy(data);
  // Neither the new run state nor its copy added a box: the count stays at one.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(copy.success());
  platform::SetMessageBoxHandler(previous);
}
