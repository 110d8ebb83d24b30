// The initialisation and the installation state: the root found from the
// configured data folder, the program detection by marker files, the folder
// and flag queries, the tariff-year question, and text results that stay
// valid while other exports run.
#include <gtest/gtest.h>

#include <string>

#include "include/tarnwick.h"
#include "installer/setup/ClsInnoSetupInitialisation.h"
#include "tests/installer/support/installer_installation.h"

namespace {

using qeltest::InstallerInstallation;

struct State {
  // The order matches CurrentState and the printer: installed type, update, can install, must
  // test.
  int installed, update, canInstall, mustTest;
  bool operator==(const State&) const = default;
};

State CurrentState() {
  return {QELSetupGetInstalledProgType(), QELSetupIsUpdate(), QELSetupCanInstall(), QELSetupMustTestVersion()};
}

// Lets gtest print a failing State as its four numbers.
std::ostream& operator<<(std::ostream& out, const State& s) {
  return out << "{" << s.installed << ", " << s.update << ", " << s.canInstall << ", " << s.mustTest << "}";
}

TEST(InstallerStateTest, WithoutAnyConfigurationTheDefaultsStay) {
  InstallerInstallation installation(false);
  // The marker sits under the default root, yet with no configured data folder there is no QEL
  // path and nothing is detected.
  installation.Write("DORNAKE/BRELLOCK/TARVO.EXE", "MZ");  // a root nobody names is no installation
  EXPECT_EQ(QELSetupInitialize(5), 1);
  EXPECT_EQ(QELSetupHasQELPath(), 0);
  EXPECT_STREQ(QELSetupGetDornakeDir(), "C:\\DORNAKE");
  EXPECT_STREQ(QELSetupGetBlDatDir(), "C:\\DORNAKE\\BLDAT");
  EXPECT_STREQ(QELSetupGetProgPath(), "C:\\DORNAKE\\BRELLOCK");
  EXPECT_EQ(CurrentState(), (State{0, 0, 1, 0}));
}

TEST(InstallerStateTest, ADataFolderWhoseParentIsMissingLeavesTheDefaults) {
  InstallerInstallation installation;
  // The configured folder's parent C:\NOWHERE does not exist, so the default folders are kept.
  installation.DataFolderSetting("C:\\NOWHERE\\BLDAT");
  QELSetupInitialize(2);
  EXPECT_EQ(QELSetupHasQELPath(), 0);
  EXPECT_STREQ(QELSetupGetDornakeDir(), "C:\\DORNAKE");
  EXPECT_STREQ(QELSetupGetBlDatDir(), "C:\\DORNAKE\\BLDAT");
  EXPECT_EQ(CurrentState(), (State{0, 0, 1, 0})) << "no detection without a root";
}

TEST(InstallerStateTest, DetectsTheInstalledProgramByItsMarkerFiles) {
  struct Case {
    int requested;
    const char* marker;  // in C:\DORNAKE\BRELLOCK, or none
    State expected;      // installed, update, can install, must test
  };
  const Case cases[] = {
      {2, nullptr, {1, 0, 1, 1}},          // the group: expert program assumed
      {1, "PEXO32.EXE", {3, 1, 0, 0}},     // bill of quantities excludes the expert program
      {2, "PEXO.EXE", {3, 1, 0, 0}},
      {3, "PEXO.EXE", {3, 1, 1, 1}},
      {3, "KOVRA.EXE", {2, 1, 1, 0}},
      {1, "KOVRA32.EXE", {2, 1, 1, 1}},
      {2, "KOVRA.EXE", {2, 1, 1, 1}},
      {1, "DURMA32.EXE", {1, 1, 1, 1}},
      {1, "DURMAX.EXE", {1, 1, 1, 1}},
      {4, nullptr, {0, 0, 1, 0}},
      {4, "ROS_TA.EXE", {4, 1, 1, 1}},
      {4, "PEXO.EXE", {0, 0, 1, 0}},       // types 4 and 5 look at their own program only
      {5, "BLSYS.EXE", {5, 1, 1, 1}},
      {5, "TARVO32.EXE", {5, 1, 1, 1}},
      {5, "KOVRA.EXE", {0, 0, 1, 0}},
      {0, "PEXO.EXE", {0, 0, 1, 0}},       // no type: nothing detected
      {6, "TARVO.EXE", {0, 0, 1, 0}},
      {1, "pexo32.exe", {3, 1, 0, 0}},     // found without regard to case
  };
  for (const Case& c : cases) {
    // A fresh installation per case keeps the marker files of earlier cases out.
    InstallerInstallation installation;
    // The empty file makes the program folder exist even in cases without a marker, so the root
    // counts and HasQELPath reads 1.
    installation.Write("DORNAKE/BRELLOCK/.keep", "");
    if (c.marker != nullptr) installation.Write(std::string("DORNAKE/BRELLOCK/") + c.marker, "MZ");
    EXPECT_EQ(QELSetupInitialize(c.requested), 1);
    const std::string label = std::to_string(c.requested) + " " + (c.marker ? c.marker : "-");
    EXPECT_EQ(QELSetupHasQELPath(), 1) << label;
    EXPECT_STREQ(QELSetupGetDornakeDir(), "C:\\DORNAKE") << label;
    EXPECT_EQ(CurrentState(), c.expected) << label;
  }
}

TEST(InstallerStateTest, OnlyTheLowByteOfTheProgramTypeCounts) {
  InstallerInstallation installation;
  installation.Write("DORNAKE/BRELLOCK/TARVO.EXE", "MZ");
  // 0x7F05 keeps only its low byte 0x05, so type 5 finds TARVO.EXE, just as the table finds
  // TARVO32.EXE.
  QELSetupInitialize(0x7F05);
  EXPECT_EQ(CurrentState(), (State{5, 1, 1, 1}));
}

TEST(InstallerStateTest, ADataFolderEndingInABackslashStillNamesItsParentAsRoot) {
  InstallerInstallation installation;
  installation.DataFolderSetting("C:\\DORNAKE\\BLDAT\\");
  installation.Write("DORNAKE/BRELLOCK/KOVRA.EXE", "MZ");
  QELSetupInitialize(2);
  EXPECT_EQ(QELSetupHasQELPath(), 1);
  EXPECT_STREQ(QELSetupGetDornakeDir(), "C:\\DORNAKE");
  // The root loses the trailing backslash, but the data folder is answered exactly as configured.
  EXPECT_STREQ(QELSetupGetBlDatDir(), "C:\\DORNAKE\\BLDAT\\");
  EXPECT_EQ(QELSetupIsUpdate(), 1);
}

TEST(InstallerStateTest, TheRootOfADataFolder) {
  // Trailing separators are dropped before the parent is taken: "C:\BLDAT\" becomes "C:\BLDAT" and
  // then "C:\". A bare drive, "/", a bare name or an empty string give an empty root.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"C:\\DORNAKE\\BLDAT", u"C:\\DORNAKE"},   {u"C:\\DORNAKE\\BLDAT\\\\", u"C:\\DORNAKE"},
      {u"C:\\BLDAT", u"C:\\"},                   {u"C:\\BLDAT\\", u"C:\\"},
      {u"/srv/inst/BLDAT/", u"/srv/inst"},       {u"/BLDAT", u"/"},
      {u"\\\\srv\\share\\BLDAT", u"\\\\srv\\share"}, {u"C:\\", u""},
      {u"/", u""},                               {u"BLDAT", u""},
      {u"", u""},
  };
  for (const auto& [folder, root] : cases) EXPECT_EQ(tarnwick::RootOfDataFolder(folder), root);
}

TEST(InstallerStateTest, TheProgramFolderOfTheDetectionComesFromTheIniWithTheWorkstationFirst) {
  InstallerInstallation installation;
  installation.Write("PROGS/PEXO.EXE", "MZ");
  installation.Write("WS7/KOVRA.EXE", "MZ");
  installation.MainIni("[LOGIN]\r\nExePfad=C:\\PROGS\r\n");
  QELSetupInitialize(3);
  EXPECT_EQ(QELSetupGetInstalledProgType(), 3);

  // With NETWORK INSTALLED set (the blanks around 1 are tolerated) and workstation 7, the Karte7
  // ExePfad outranks the LOGIN one, so KOVRA.EXE in WS7 is found and gives type 2.
  installation.MainIni("[LOGIN]\r\nExePfad=C:\\PROGS\r\n[NETWORK]\r\nINSTALLED= 1 \r\n[Karte7]\r\nExePfad=C:\\WS7\r\n");
  installation.Workstation("7");
  QELSetupInitialize(3);
  EXPECT_EQ(QELSetupGetInstalledProgType(), 2) << "the workstation's folder";
  EXPECT_STREQ(QELSetupGetProgPath(), "C:\\WS7") << "an update names the configured folder";

  installation.MainIni("[LOGIN]\r\nExePfad=\r\n");
  installation.Write("DORNAKE/BRELLOCK/PEXO.EXE", "MZ");
  QELSetupInitialize(3);
  EXPECT_EQ(QELSetupGetInstalledProgType(), 3) << "an empty setting means the default folder";
  EXPECT_STREQ(QELSetupGetProgPath(), "C:\\DORNAKE\\BRELLOCK");
}

TEST(InstallerStateTest, TheProgramFolderIsTheDefaultUnlessAnUpdateWasDetected) {
  InstallerInstallation installation;
  // The key is spelled EXEPfad here. After TARVO.EXE appears in ELSEWHERE the program path follows
  // it, so the key is found regardless of case.
  installation.MainIni("[LOGIN]\r\nEXEPfad=C:\\ELSEWHERE\r\n");
  QELSetupInitialize(5);
  EXPECT_EQ(QELSetupIsUpdate(), 0);
  EXPECT_STREQ(QELSetupGetProgPath(), "C:\\DORNAKE\\BRELLOCK");
  installation.Write("ELSEWHERE/TARVO.EXE", "MZ");
  QELSetupInitialize(5);
  EXPECT_STREQ(QELSetupGetProgPath(), "C:\\ELSEWHERE");
}

TEST(InstallerStateTest, InitializeExtKeepsTheTariffYearOfANewInstallationOnly) {
  InstallerInstallation installation;
  // Type 5 with no marker is a new installation, so the year "22" is kept and listed with a CRLF.
  EXPECT_EQ(QELSetupInitializeExt(5, "22"), 1);
  EXPECT_STREQ(QELSetupGetAllTarifJahreExt(1), "22\r\n");
  EXPECT_EQ(QELSetupShouldCopyTarifJahrManuel(), 1) << "new, without a section \"TarifJahr\"";

  installation.Write("DORNAKE/BRELLOCK/TARVO.EXE", "MZ");
  EXPECT_EQ(QELSetupInitializeExt(5, "22"), 1);
  EXPECT_EQ(QELSetupIsUpdate(), 1);
  EXPECT_STREQ(QELSetupGetAllTarifJahreExt(1), "") << "the year is dropped on an update";
  EXPECT_EQ(QELSetupShouldCopyTarifJahrManuel(), 0) << "an update without tariff years";

  QELSetupSetSetupTarifJahr("21");
  // A null year keeps the "21" set just before.
  EXPECT_EQ(QELSetupInitializeExt(5, nullptr), 1);
  EXPECT_STREQ(QELSetupGetAllTarifJahreExt(1), "21\r\n") << "a null year leaves the set one alone";
}

TEST(InstallerStateTest, TheTariffYearQuestionCachesOnlyItsYes) {
  InstallerInstallation installation;
  QELSetupInitialize(5);
  EXPECT_EQ(QELSetupShouldCopyTarifJahrManuel(), 0) << "new installation without a setup year";

  installation.Write("DORNAKE/BRELLOCK/TARVO.EXE", "MZ");
  QELSetupInitialize(5);
  EXPECT_EQ(QELSetupShouldCopyTarifJahrManuel(), 0) << "update, no tariff years";
  installation.MainIni("[TarifJahr]\r\n1=21\r\n");
  // Writing a tariff year after a no flips the answer, because a no is not cached.
  EXPECT_EQ(QELSetupShouldCopyTarifJahrManuel(), 1) << "a no is worked out again";
  installation.MainIni("");
  // The yes survives an emptied ini until QELSetupInitialize runs again.
  EXPECT_EQ(QELSetupShouldCopyTarifJahrManuel(), 1) << "a yes stays until the next initialisation";
  QELSetupInitialize(5);
  EXPECT_EQ(QELSetupShouldCopyTarifJahrManuel(), 0);
}

TEST(InstallerStateTest, SetInstallDirectoryMovesRootAndDataFolderOnly) {
  InstallerInstallation installation;
  installation.Write("DORNAKE/BRELLOCK/TARVO.EXE", "MZ");
  QELSetupInitialize(5);
  // The root keeps the given trailing backslash, while the data folder is joined with exactly one:
  // "D:\INST\" gives "D:\INST\BLDAT". The update and QEL-path flags stay as detected.
  QELSetupSetInstallDirectory("D:\\INST\\");
  EXPECT_STREQ(QELSetupGetDornakeDir(), "D:\\INST\\");
  EXPECT_STREQ(QELSetupGetBlDatDir(), "D:\\INST\\BLDAT");
  EXPECT_EQ(QELSetupHasQELPath(), 1);
  EXPECT_EQ(QELSetupIsUpdate(), 1);
  QELSetupSetInstallDirectory("E:\\X");
  EXPECT_STREQ(QELSetupGetBlDatDir(), "E:\\X\\BLDAT");
  // Null and empty are both ignored, so E:\X stays the root.
  QELSetupSetInstallDirectory(nullptr);
  QELSetupSetInstallDirectory("");
  EXPECT_STREQ(QELSetupGetDornakeDir(), "E:\\X") << "an empty folder is no root";
}

TEST(InstallerStateTest, MakeStrPathJoinsWithOneBackslash) {
  // Separators on both sides collapse to one; a null part leaves the other unchanged.
  EXPECT_STREQ(QELSetupMakeStrPath("C:\\A\\", "\\B.TXT"), "C:\\A\\B.TXT");
  EXPECT_STREQ(QELSetupMakeStrPath("C:\\A", "B.TXT"), "C:\\A\\B.TXT");
  EXPECT_STREQ(QELSetupMakeStrPath(nullptr, "B.TXT"), "B.TXT");
  EXPECT_STREQ(QELSetupMakeStrPath("C:\\A", nullptr), "C:\\A");
}

TEST(InstallerStateTest, ATextResultStaysValidWhileOtherExportsRun) {
  InstallerInstallation installation;
  // The literal is split after \xFC because a hex escape would otherwise swallow the hex digit "c"
  // of "cher".
  QELSetupSetInstallDirectory("C:\\B\xFC" "cher");  // Windows-1252 in and out
  const char* root = QELSetupGetDornakeDir();
  const char* data = QELSetupGetBlDatDir();
  const char* joined = QELSetupMakeStrPath("C:\\X", "Y");
  const char* prog = QELSetupGetProgPath();
  // Fifty rounds of other exports, each needing text of their own, must not overwrite the results
  // taken before the loop.
  for (int i = 0; i < 50; ++i) {
    QELSetupSetInstallDirectory("C:\\SOMEWHERE\\ELSE\\ENTIRELY\\WITH\\A\\LONG\\NAME");
    QELSetupGetAllTarifJahre();
    QELSetupIniGetNetEntry(1, "A", "B", "a default long enough to need memory of its own");
  }
  EXPECT_STREQ(root, "C:\\B\xFC" "cher");
  EXPECT_STREQ(data, "C:\\B\xFC" "cher\\BLDAT");
  EXPECT_STREQ(prog, "C:\\B\xFC" "cher\\BRELLOCK");
  EXPECT_STREQ(joined, "C:\\X\\Y");
  // The same export called again answers the moved root, while the earlier pointer still holds the
  // old text.
  EXPECT_STRNE(QELSetupGetDornakeDir(), "C:\\B\xFC" "cher") << "the next call of the same export answers anew";
}

}  // namespace
