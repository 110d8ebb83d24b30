/*
 * Tests cLoginObj, which reads the main file BLINIT.INI from the data folder named in the registry
 * and a per-user file BLINIT<abbreviation>.INI. The fixture points the registry value Dir at a
 * temporary folder and, around each test, releases the cQELRegConfig instance and resets the
 * process-wide last user so that no state carries over. On a network installation the section
 * Karte<workstation number> overrides non-empty values from [Login]. The tests also cover
 * defaults, derived paths and the message shown when the main file is missing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/config/QELInFGl.h"
#include "core/config/QELLastUser.h"
#include "core/config/cLoginObj.h"
#include "core/config/cQELRegConfig.h"
#include "core/text/codec.h"
#include "platform/win/registry.h"
#include "platform/ui_hooks.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// Registry key of the current user holding the values Dir and WorkStation.
const char kConfig[] = "Software\\Qelmont Systems\\Config";

// A platform root whose registry names a temporary data folder, and a fresh
// process-wide state (registry instance, last user) for each object.
class Login : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("WORK_STATION_1");
    ASSERT_TRUE(platform::RegSetString(platform::RegHive::kCurrentUser, kConfig, "Dir", data_.path()));
    Fresh();
  }
  void TearDown() override { Fresh(); }
  void Fresh() {
    // The registry configuration is kept per process; releasing it makes the next cLoginObj read
    // the registry again.
    cQELRegConfig::releaseRegConfig();
    ResetLastUser();
  }
  void Workstation(const char* number) {
    ASSERT_TRUE(platform::RegSetString(platform::RegHive::kCurrentUser, kConfig, "WorkStation", number));
    // Released so that the next cLoginObj sees the new number.
    cQELRegConfig::releaseRegConfig();
  }
  void MainIni(const std::string& text) { qeltest::WriteFileBytes(data_.file("BLINIT.INI"), text); }
  String Data(const char* name) { return Utf8ToUnicode(data_.file(name)); }

  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir data_;
};

const char kFull[] =
    "[Login]\r\n"
    "UserKuerz=AB\r\n"
    "OffPfad=C:\\DORNAKE\\OFF\r\n"
    "BLPfad=C:\\DORNAKE\\BRELLOCK\r\n"
    "EXEPfad=C:\\DORNAKE\\EXE\r\n"
    "AppServerMode=2\r\n"
    "[Network]\r\n"
    "Installed=1\r\n"
    "MultiApp=1\r\n"
    "LockFile=\\\\server\\daten\\LOCK.DAT\r\n"
    "[Karte7]\r\n"
    "LastUser=CD\r\n"
    "EXEPfad=\r\n"
    "OffPfad=D:\\OFF7\r\n"
    "UseExePathAsStartDir=0\r\n";

TEST_F(Login, ReadsTheMainAndUserIniFiles) {
  MainIni(kFull);
  qeltest::WriteFileBytes(data_.file("BLINITAB.INI"),
                          "[Login]\r\nOffTarifJahr=5\r\nDialogSprache=2\r\nProjektSprache=3\r\n[AdrLogin]\r\nAdrDB=M1\r\n");
  // Installed=1 makes it a network installation, but there is no [Karte8], so every value comes
  // from [Login].
  Workstation("8");  // a network installation, but no section for this workstation
  cLoginObj login;
  EXPECT_TRUE(login.IsInitOk());
  EXPECT_EQ(login.IniFileName(), Data("BLINIT.INI"));
  EXPECT_EQ(login.UserKuerzel(), u"AB");
  EXPECT_EQ(login.UserIniFileName(), Data("BLINITAB.INI"));
  EXPECT_TRUE(login.IsNet());
  EXPECT_TRUE(login.IsMultiApp());
  EXPECT_EQ(login.KarteNr(), u"8");
  EXPECT_EQ(login.getNetValSection(), u"Karte8");
  EXPECT_EQ(login.KVPath(), u"C:\\DORNAKE\\OFF");
  EXPECT_EQ(login.BLPath(), u"C:\\DORNAKE\\BRELLOCK");
  // AdrPath appends the ADRVER folder to BLPfad.
  EXPECT_EQ(login.AdrPath(), u"C:\\DORNAKE\\BRELLOCK\\ADRVER");  // BLPfad + ADRVER
  EXPECT_EQ(login.ExePath(), u"C:\\DORNAKE\\EXE");
  // The tariff year always has two digits: 5 becomes '05', and an empty year set below gives '00'.
  EXPECT_EQ(login.TarifJahr(), u"05");
  EXPECT_EQ(login.DlgSprache(), 2u);
  EXPECT_EQ(login.PrjSprache(), 3u);
  EXPECT_EQ(login.AppServerMode(), lasmLocal);
  EXPECT_TRUE(login.useExePathAsStartDir());
  EXPECT_EQ(login.getProgStartDir(), u"C:\\DORNAKE\\EXE");
  EXPECT_EQ(login.getLockFileName(), u"\\\\server\\daten\\LOCK.DAT");
  // LockFilePath is the lock file name without its last component.
  EXPECT_EQ(login.LockFilePath(), u"\\\\server\\daten");
  EXPECT_EQ(login.AdrMandant(), u"M1");
  EXPECT_FALSE(login.NeverDraw3D());

  cLoginObj copy(login);
  EXPECT_EQ(copy.UserKuerzel(), u"AB");
  copy.SetTarifJahr(u"");
  EXPECT_EQ(copy.TarifJahr(), u"00");
}

TEST_F(Login, WorkstationSectionOverridesNonEmptyValuesOnly) {
  MainIni(kFull);
  Workstation("7");
  cLoginObj login;
  // LastUser in the workstation section replaces UserKuerz.
  EXPECT_EQ(login.UserKuerzel(), u"CD");                // [Karte7] LastUser
  EXPECT_EQ(login.KVPath(), u"D:\\OFF7");              // overridden
  EXPECT_EQ(login.ExePath(), u"C:\\DORNAKE\\EXE");     // an empty EXEPfad= does not override
  EXPECT_FALSE(login.useExePathAsStartDir());
  EXPECT_EQ(login.getProgStartDir(), login.ProgStartDir());
  EXPECT_EQ(login.ProgStartDir(), GetProgramFolder());
  // No BLINITCD.INI exists, so the user values keep their defaults.
  EXPECT_EQ(login.TarifJahr(), u"95");  // no user ini: the defaults
  EXPECT_EQ(login.DlgSprache(), 1u);
  EXPECT_EQ(login.AdrMandant(), u"UnKnown");
  EXPECT_EQ(login.getLockFileName(), u"\\\\server\\daten\\LOCK.DAT");
}

TEST_F(Login, NotNetworkedNoOverride) {
  std::string text = kFull;
  // 11 is the length of 'Installed=1'; with 0 the [Karte7] section is ignored.
  text.replace(text.find("Installed=1"), 11, "Installed=0");
  MainIni(text);
  Workstation("7");
  cLoginObj login;
  EXPECT_FALSE(login.IsNet());
  EXPECT_EQ(login.UserKuerzel(), u"AB");
  EXPECT_EQ(login.KVPath(), u"C:\\DORNAKE\\OFF");
}

TEST_F(Login, EmptyWorkstationNumberReadsTheSectionKarte) {
  // [NETWORK] differs in case from [Network] yet is read, since the override applies; with no
  // WorkStation value the number is empty and the section is plain [Karte].
  MainIni("[Login]\r\nUserKuerz=AB\r\n[NETWORK]\r\nInstalled=1\r\n[Karte]\r\nLastUser=XY\r\nBLPfad=C:\\K\r\n");
  cLoginObj login;
  EXPECT_EQ(login.KarteNr(), u"");
  EXPECT_EQ(login.UserKuerzel(), u"XY");
  EXPECT_EQ(login.BLPath(), u"C:\\K");
  EXPECT_FALSE(login.IsInitOk());  // no OffPfad, EXEPfad: not usable, but read
  EXPECT_EQ(login.AdrPath(), u"C:\\K\\ADRVER");
  // Without a LockFile entry the name is LOCK.DAT with an empty folder.
  EXPECT_EQ(login.getLockFileName(), u"LOCK.DAT");
  EXPECT_EQ(login.LockFilePath(), u"");
}

TEST_F(Login, AnEmptyUserAbbreviationIsZZNeverTheMainIni) {
  MainIni("[Login]\r\nUserKuerz=AB\r\n[Network]\r\nInstalled=1\r\n[Karte7]\r\nLastUser=\r\n");
  Workstation("7");
  cLoginObj login;
  // An empty LastUser becomes ZZ, so the user file name never collapses to BLINIT.INI.
  EXPECT_EQ(login.UserKuerzel(), u"ZZ");
  EXPECT_EQ(login.UserIniFileName(), Data("BLINITZZ.INI"));
  EXPECT_NE(login.UserIniFileName(), login.IniFileName());
}

TEST_F(Login, TheFirstAbbreviationStaysForTheProcess) {
  MainIni("[Login]\r\nUserKuerz=AB\r\n");
  cLoginObj first;
  MainIni("[Login]\r\nUserKuerz=CD\r\n");
  // The abbreviation read by the first object is kept for the process, so the changed file is not
  // seen until ResetLastUser.
  cLoginObj second;
  EXPECT_EQ(second.UserKuerzel(), u"AB");
  ResetLastUser();
  cLoginObj third;
  EXPECT_EQ(third.UserKuerzel(), u"CD");
}

TEST_F(Login, MissingMainIniShowsTheMessageUnlessSwitchedOff) {
  std::vector<std::u16string> boxes;
  // The handler records each box as caption|text and answers OK; the flags must be OK with the
  // information icon.
  auto old = platform::SetMessageBoxHandler([&](const std::u16string& text, const std::u16string& caption, uint32_t flags) {
    boxes.push_back(caption + u"|" + text);
    EXPECT_EQ(flags, platform::kMbOk | platform::kMbIconInformation);
    return platform::kIdOk;
  });
  cLoginObj login;
  EXPECT_FALSE(login.IsInitOk());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], u"cLoginObj.ReadAllPathNames|File not found: " + Data("BLINIT.INI"));
  // SetLoginShowErrors returns the previous setting: true now, false when switching back.
  EXPECT_TRUE(cLoginObj::SetLoginShowErrors(false));
  cLoginObj quiet;
  EXPECT_FALSE(quiet.IsInitOk());
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(cLoginObj::SetLoginShowErrors(true));
  platform::SetMessageBoxHandler(old);
  // Headless (no handler): the box goes to stderr and answers its default.
  testing::internal::CaptureStderr();
  cLoginObj headless;
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("File not found: "), std::string::npos);
}

}  // namespace
