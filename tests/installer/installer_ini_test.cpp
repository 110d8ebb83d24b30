// Ini linking against golden files, fragment merges, the registry steps,
// tariff years and network entries.
#include <gtest/gtest.h>

#include <string>

#include "core/text/codec.h"
#include "include/tarnwick.h"
#include "installer/ini/ClsInnoSetupIniFile.h"
#include "installer/ini/LinkIniFiles.h"
#include "installer/ini/ShortPath.h"
#include "platform/win/registry.h"
#include "tests/installer/support/installer_installation.h"
#include "tests/testsupport/message_box_recorder.h"

namespace {

using platform::RegHive;
using qeltest::InstallerInstallation;

// Registry keys under the current user: Dir in kConfig receives the data folder, and the two
// values in kKpz are the entries the linking removes or keeps.
const char kConfig[] = "Software\\Qelmont Systems\\Config";
const char kKpz[] = "Software\\KPZ\\VNQ";
// The fragment files in the data folder that the linking reads and then deletes.
const char* const kFragments[] = {"PROG.INI", "USER.INI", "DSPRACH.INI", "FSPRACH.INI", "ISPRACH.INI"};

// Returns "(none)" when the query fails, so a removed value compares as a plain string.
std::string Registry(RegHive hive, const char* key, const char* name) {
  std::string text;
  return platform::RegQueryString(hive, key, name, &text) ? text : "(none)";
}

class IniLinking : public ::testing::Test {
 protected:
  // Each language fragment sets [Sprache] Code to D, F or I, so the code found in the main ini
  // reveals which fragment was chosen.
  void Fragments() {
    inst_.DataFile("DSPRACH.INI", "[Concat]\r\n1=0,Sprache,Code,D\r\n");
    inst_.DataFile("FSPRACH.INI", "[Concat]\r\n1=0,Sprache,Code,F\r\n");
    inst_.DataFile("ISPRACH.INI", "[Concat]\r\n1=0,Sprache,Code,I\r\n");
  }

  InstallerInstallation inst_;
  qeltest::ScopedMessageBoxRecorder boxes_;
};

TEST_F(IniLinking, FillsOnlyMissingKeysMergesAndCleansUp) {
  // The main ini holds comments, a blank line, preset BLPfad and UserKuerz, and an empty
  // FileDirectory that counts as missing.
  inst_.MainIni(
      "; Hauptkonfiguration\r\n"
      "[LOGIN]\r\n"
      "BLPfad=D:\\ANDERS\r\n"
      "UserKuerz=AB\r\n"
      "\r\n"
      "; Druckmodul\r\n"
      "[Druckmodul]\r\n"
      "FileDirectory=\r\n"
      "[Other]\r\n"
      "Key=Value\r\n");
  Fragments();
  // Row 1 has flag 1, so the set UserKuerz=AB stays; row 2 has flag 0 and writes Key with
  // everything after the third comma, commas included.
  inst_.DataFile("PROG.INI", "[Concat]\r\n1=1,LOGIN,UserKuerz,ZZ\r\n2=0,Other,Key,Neu,mit Komma\r\n");
  // The expectation below shows USER.INI's entries land in BLINITZZ.INI, together with the
  // language section, and not in the main ini.
  inst_.DataFile("USER.INI", "[Concat]\r\nA=0,Ansicht,Zoom,100\r\n");
  // The lower-case "c:\Dornake\BRELLOCK\kpz.exe" still counts as inside C:\DORNAKE\BRELLOCK, so
  // the folder match ignores case and this value is removed.
  platform::RegSetString(RegHive::kCurrentUser, kKpz, "KPZImportVNQ", "c:\\Dornake\\BRELLOCK\\kpz.exe");
  platform::RegSetString(RegHive::kCurrentUser, kKpz, "ProgrammNameVNQ", "Tarvo");
  QELSetupInitialize(2);
  QELSetupLinkIniFiles("IT");

  // Missing LOGIN path keys are appended at the end of their section, before the blank line and
  // comment; FileDirectory is filled in place; sections keep their order and new ones, [Network]
  // and [Sprache], go to the end.
  EXPECT_EQ(inst_.MainIniText(),
            "; Hauptkonfiguration\r\n"
            "[LOGIN]\r\n"
            "BLPfad=D:\\ANDERS\r\n"
            "UserKuerz=AB\r\n"
            "OffPfad=C:\\DORNAKE\\BLDAT\\OFF\r\n"
            "AdrPfad=C:\\DORNAKE\\BLDAT\\ADRVER\r\n"
            "EXEPfad=C:\\DORNAKE\\BRELLOCK\r\n"
            "PrintFormPfad=C:\\DORNAKE\\BLDAT\\PRINTING\\\r\n"
            "\r\n"
            "; Druckmodul\r\n"
            "[Druckmodul]\r\n"
            "FileDirectory=C:\\DORNAKE\\BLDAT\\PRINTING\\\r\n"
            "DictionaryDirectory=C:\\DORNAKE\\BRELLOCK\\\r\n"
            "PrintmodulDirectory=C:\\DORNAKE\\BRELLOCK\\\r\n"
            "[Other]\r\n"
            "Key=Neu,mit Komma\r\n"
            "[Network]\r\n"
            "LockFile=C:\\DORNAKE\\BRELLOCK\\LOCK.DAT\r\n"
            "[Sprache]\r\n"
            "Code=D\r\n")
      << "\"IT\" is not \"it\": the German fragment";
  EXPECT_EQ(inst_.Read("DORNAKE/BLDAT/BLINITZZ.INI"), "[Sprache]\r\nCode=D\r\n[Ansicht]\r\nZoom=100\r\n");
  for (const char* folder : {"BLDAT/OFF", "BLDAT/ADRVER", "BRELLOCK"})
    EXPECT_TRUE(inst_.Exists(std::string("DORNAKE/") + folder)) << folder;
  // PrintFormPfad and FileDirectory name PRINTING, yet the folder is not created.
  EXPECT_FALSE(inst_.Exists("DORNAKE/BLDAT/PRINTING")) << "made only where the row says";
  for (const char* fragment : kFragments) EXPECT_FALSE(inst_.Exists(std::string("DORNAKE/BLDAT/") + fragment));
  EXPECT_EQ(Registry(RegHive::kCurrentUser, kConfig, "Dir"), "C:\\DORNAKE\\BLDAT");
  EXPECT_EQ(Registry(RegHive::kCurrentUser, kKpz, "KPZImportVNQ"), "(none)") << "a link into the program folder";
  EXPECT_EQ(Registry(RegHive::kCurrentUser, kKpz, "ProgrammNameVNQ"), "(none)");
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(IniLinking, TheLanguageFragmentByExactName) {
  const std::pair<const char*, const char*> cases[] = {
      {"it", "I"}, {"fr", "F"}, {"IT", "D"}, {"FR", "D"}, {"de", "D"}, {"", "D"}, {nullptr, "D"}};
  // Only the exact lower-case names "it" and "fr" pick the Italian or French fragment; upper case,
  // "de", empty and null all fall to the German one.
  for (const auto& [language, code] : cases) {
    // The ini is reset and the fragments rewritten on every pass because the linking deletes them.
    inst_.MainIni("");
    Fragments();
    QELSetupLinkIniFiles(language);
    EXPECT_NE(inst_.MainIniText().find(std::string("[Sprache]\r\nCode=") + code + "\r\n"), std::string::npos)
        << (language ? language : "(nil)");
  }
}

TEST_F(IniLinking, ConcatEntries) {
  // Blank holds only spaces, which row 2 treats as empty.
  inst_.MainIni("[LOGIN]\r\nUserKuerz=AB\r\nBlank=   \r\nKeep=alt\r\n");
  inst_.DataFile("PROG.INI",
                 "[Concat]\r\n"
                 "1=1,LOGIN,UserKuerz,XY\r\n"    // set value, flag: kept
                 "2=1,LOGIN,Blank,gefuellt\r\n"  // blanks only count as empty
                 "3=0,LOGIN,Keep,neu\r\n"        // flag 0 always writes
                 "4=x,LOGIN,NoNumber,v\r\n"      // no number: flag 0
                 "5=2,Neu,Liste,a,b,c\r\n"       // the value is the whole rest
                 "6=1,Neu,Zwei\r\n"              // too few parts: skipped
                 "7=\r\n"                        // empty: skipped
                 "8=0,,Key,v\r\n"                // no section: skipped
                 "[Other]\r\n9=0,LOGIN,Other,x\r\n");
  QELSetupLinkIniFiles("de");
  const std::string text = inst_.MainIniText();
  for (const char* line : {"UserKuerz=AB\r\n", "Blank=gefuellt\r\n", "Keep=neu\r\n", "NoNumber=v\r\n",
                           "[Neu]\r\nListe=a,b,c\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // XY is absent because row 1 keeps a set value, Zwei because row 6 has too few parts, and
  // Other=x because only rows in [Concat] are read.
  for (const char* absent : {"XY", "Zwei", "Other=x"}) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

TEST_F(IniLinking, TheAddressProgramGetsItsDialogsInWindows1252) {
  // Program type 4 fills [AdrVerDyna] only where a key is missing, so the preset 10001 entry keeps
  // its custom path and label.
  inst_.MainIni("[AdrVerDyna]\r\n10001=X:\\EIGENE.DLG,Eigene\r\n");
  QELSetupInitialize(4);
  QELSetupLinkIniFiles("de");
  const std::string text = inst_.MainIniText();
  EXPECT_NE(text.find("10001=X:\\EIGENE.DLG,Eigene\r\n"), std::string::npos) << "a set value stays";
  // Some labels contain single bytes above 0x7F rather than UTF-8 sequences: the section is
  // written in Windows-1252.
  const char* const expected[] = {
      "20001=C:\\DORNAKE\\BLDAT\\ADRVER\\ANLAGE2.DLG,Installations",
      "30001=C:\\DORNAKE\\BLDAT\\ADRVER\\ANLAGE3.DLG,Impianto",
      "10002=C:\\DORNAKE\\BLDAT\\ADRVER\\KESSEL1.DLG,Kessel",
      "20002=C:\\DORNAKE\\BLDAT\\ADRVER\\KESSEL2.DLG,Chaudi\xE8re",
      "30002=C:\\DORNAKE\\BLDAT\\ADRVER\\KESSEL2.DLG,Caldaia",
      "10003=C:\\DORNAKE\\BLDAT\\ADRVER\\BRENNER1.DLG,Brenner",
      "20003=C:\\DORNAKE\\BLDAT\\ADRVER\\BRENNER2.DLG,Br\xFBleur",
      "30003=C:\\DORNAKE\\BLDAT\\ADRVER\\BRENNER3.DLG,Bruciatore",
      "10004=C:\\DORNAKE\\BLDAT\\ADRVER\\BOILER1.DLG,Boiler",
      "20004=C:\\DORNAKE\\BLDAT\\ADRVER\\BOILER2.DLG,Boiler",
      "30004=C:\\DORNAKE\\BLDAT\\ADRVER\\BOILER3.DLG,Boiler",
      "10005=C:\\DORNAKE\\BLDAT\\ADRVER\\WARMPUM1.DLG,W\xE4rmepumpe",
      "20005=C:\\DORNAKE\\BLDAT\\ADRVER\\WARMPUM2.DLG,Pompe \xE0 chaleur",
      "30005=C:\\DORNAKE\\BLDAT\\ADRVER\\WARMPUM3.DLG,Pompa calore",
      "10006=C:\\DORNAKE\\BLDAT\\ADRVER\\STEUERU1.DLG,Steuerung",
      "20006=C:\\DORNAKE\\BLDAT\\ADRVER\\STEUERU2.DLG,Tab.d.comma.",
      "30006=C:\\DORNAKE\\BLDAT\\ADRVER\\STEUERU3.DLG,Comando",
  };
  for (const char* line : expected) EXPECT_NE(text.find(std::string(line) + "\r\n"), std::string::npos) << line;

  // With program type 2 the same linking writes no [AdrVerDyna] section.
  QELSetupInitialize(2);
  inst_.MainIni("");
  QELSetupLinkIniFiles("de");
  EXPECT_EQ(inst_.MainIniText().find("AdrVerDyna"), std::string::npos) << "other programs write none";
}

TEST_F(IniLinking, TheShortFormWinsWhereThePlatformHasOne) {
  // The replaced function shortens DORNAKE and PRINTING and appends two backslashes, testing that
  // the linking trims the result to the single trailing backslash its keys need.
  tarnwick::SetShortPathFunction([](const String& path, String* shortPath) {
    String s = path;
    for (const auto& [from, to] : {std::pair<String, String>{u"DORNAKE", u"DORNA~1"}, {u"PRINTING", u"PRINT~1"}})
      if (size_t at = s.find(from); at != String::npos) s.replace(at, from.size(), to);
    *shortPath = s + u"\\\\";  // more trailing backslashes than asked for
    return true;
  });
  inst_.MainIni("");
  QELSetupInitialize(2);
  QELSetupLinkIniFiles("de");
  const std::string text = inst_.MainIniText();
  EXPECT_NE(text.find("BLPfad=C:\\DORNA~1\\BLDAT\r\n"), std::string::npos);
  EXPECT_NE(text.find("PrintFormPfad=C:\\DORNA~1\\BLDAT\\PRINT~1\\\r\n"), std::string::npos) << "one backslash";
  // The registry Dir value takes the short form as well.
  EXPECT_EQ(Registry(RegHive::kCurrentUser, kConfig, "Dir"), "C:\\DORNA~1\\BLDAT");

  tarnwick::SetShortPathFunction([](const String&, String* shortPath) {
    *shortPath = String(600, u'X');  // does not fit the 512 characters asked for
    return true;
  });
  inst_.MainIni("");
  QELSetupLinkIniFiles("de");
  EXPECT_NE(inst_.MainIniText().find("BLPfad=C:\\DORNAKE\\BLDAT\r\n"), std::string::npos);
}

TEST_F(IniLinking, AnImportLinkElsewhereStays) {
  // None of these is inside the program folder: BRELLOCK2 only shares a prefix with BRELLOCK,
  // D:\KPZ is elsewhere, and C:\DORNAKE is its parent; so the match is by whole folder, not by
  // string prefix.
  for (const char* link : {"C:\\DORNAKE\\BRELLOCK2\\kpz.exe", "D:\\KPZ\\kpz.exe", "C:\\DORNAKE"}) {
    platform::RegSetString(RegHive::kCurrentUser, kKpz, "KPZImportVNQ", link);
    QELSetupLinkIniFiles("de");
    EXPECT_EQ(Registry(RegHive::kCurrentUser, kKpz, "KPZImportVNQ"), link);
  }
  // A link naming the program folder itself is removed.
  platform::RegSetString(RegHive::kCurrentUser, kKpz, "KPZImportVNQ", "C:\\DORNAKE\\BRELLOCK");
  QELSetupLinkIniFiles("de");
  EXPECT_EQ(Registry(RegHive::kCurrentUser, kKpz, "KPZImportVNQ"), "(none)") << "the folder itself";
}

TEST_F(IniLinking, ADamagedHiveShowsTheRegistryErrorAndTheRestRuns) {
  QELSetupInitialize(2);
  // A window handle is set, yet the box below still has no owner.
  QELSetupUseWndHnd(0x77);
  inst_.MainIni("");
  Fragments();
  const std::string hive = inst_.PlatformRoot() + "/registry/HKEY_CURRENT_USER.reg";
  // The emulated registry keeps each hive as a .reg text file under PlatformRoot; an appended line
  // it cannot parse makes the update of the current-user hive fail.
  qeltest::WriteFileBytes(hive, qeltest::ReadFileBytes(hive) + "garbage line\n");
  QELSetupLinkIniFiles("fr");
  // Exactly one box for the failed hive, and the linking carries on: the French code, BLPfad and
  // the fragment's deletion still happen.
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, u"Fehler beim Aktualisieren der Registry (HKEY_CURRENT_USER)!");
  EXPECT_EQ(boxes_.boxes[0].caption, u"");
  EXPECT_EQ(boxes_.boxes[0].flags, platform::kMbIconError);
  EXPECT_EQ(boxes_.boxes[0].owner, 0u) << "without owner";
  EXPECT_NE(inst_.MainIniText().find("Code=F\r\n"), std::string::npos);
  EXPECT_NE(inst_.MainIniText().find("BLPfad=C:\\DORNAKE\\BLDAT\r\n"), std::string::npos);
  EXPECT_FALSE(inst_.Exists("DORNAKE/BLDAT/FSPRACH.INI"));
}

// ---- Tariff years and automatic registration ------------------------------

class TariffYears : public ::testing::Test {
 protected:
  InstallerInstallation inst_;
};

// Values are de-duplicated, sorted and each ended by CRLF; the empty 2= is dropped; Ext(1) adds
// the setup year, Ext(0) leaves it out.
TEST_F(TariffYears, UniqueSortedLinesEndedByCrLf) {
  inst_.MainIni("[TarifJahr]\r\n1=22\r\n2=\r\n3=21\r\n4=22\r\n");
  EXPECT_STREQ(QELSetupGetAllTarifJahre(), "21\r\n22\r\n");
  QELSetupSetSetupTarifJahr("20");
  EXPECT_STREQ(QELSetupGetAllTarifJahreExt(1), "20\r\n21\r\n22\r\n");
  EXPECT_STREQ(QELSetupGetAllTarifJahreExt(0), "21\r\n22\r\n");
  QELSetupSetSetupTarifJahr("21");
  EXPECT_STREQ(QELSetupGetAllTarifJahreExt(1), "21\r\n22\r\n") << "a year already there";
  // a1 and A1 count as one year.
  inst_.MainIni("[TarifJahr]\r\n1=a1\r\n2=A1\r\n3=b0\r\n");
  EXPECT_STREQ(QELSetupGetAllTarifJahre(), "a1\r\nb0\r\n") << "without regard to case";
  inst_.MainIni("");
  EXPECT_STREQ(QELSetupGetAllTarifJahre(), "");
  // The main ini is deleted to check that a missing file yields the empty list.
  std::remove(inst_.OnC("DORNAKE/BLDAT/BLINIT.INI").c_str());
  EXPECT_STREQ(QELSetupGetAllTarifJahre(), "") << "a missing main ini file";
}

// Without a setup year, or with one already listed, the file stays byte for byte; otherwise the
// section moves behind [After] and is renumbered from 1: 5=21, 9=22 plus 23 become 1=21, 2=22,
// 3=23.
TEST_F(TariffYears, AddingTheSetupYearRewritesTheSection) {
  inst_.MainIni("[LOGIN]\r\nX=1\r\n[TarifJahr]\r\n5=21\r\n9=22\r\n[After]\r\nY=2\r\n");
  tarnwick::AddSetupTarifJahrToIni();
  EXPECT_EQ(inst_.MainIniText(), "[LOGIN]\r\nX=1\r\n[TarifJahr]\r\n5=21\r\n9=22\r\n[After]\r\nY=2\r\n")
      << "no setup year: untouched";
  QELSetupSetSetupTarifJahr("22");
  tarnwick::AddSetupTarifJahrToIni();
  EXPECT_EQ(inst_.MainIniText(), "[LOGIN]\r\nX=1\r\n[TarifJahr]\r\n5=21\r\n9=22\r\n[After]\r\nY=2\r\n")
      << "present: untouched";
  QELSetupSetSetupTarifJahr("23");
  tarnwick::AddSetupTarifJahrToIni();
  EXPECT_EQ(inst_.MainIniText(), "[LOGIN]\r\nX=1\r\n[After]\r\nY=2\r\n[TarifJahr]\r\n1=21\r\n2=22\r\n3=23\r\n");
}

TEST_F(TariffYears, AutomaticRegistration) {
  inst_.MainIni("[GHSTFAK]\r\nK1=x\r\nK2=y\r\n");
  // The Ext call with 1 removes K1 from [GHSTFAK] and adds K1=1 to [AutoReg]; the plain call adds
  // K2=1 but leaves K2=y in place.
  QELSetupSetAutoRegisterExt("K1", 1);
  QELSetupSetAutoRegister("K2");
  EXPECT_EQ(inst_.MainIniText(), "[GHSTFAK]\r\nK2=y\r\n[AutoReg]\r\nK1=1\r\nK2=1\r\n");

  inst_.MainIni("");
  QELSetupInitialize(2);
  // With program type 2 nothing is written; type 3 writes one line per year with value 1.
  tarnwick::WriteAutoRegForTarifJahre({u"21", u"22"});
  EXPECT_EQ(inst_.MainIniText(), "") << "only the bill-of-quantities program";
  QELSetupInitialize(3);
  tarnwick::WriteAutoRegForTarifJahre({u"21", u"22"});
  EXPECT_EQ(inst_.MainIniText(), "[AutoReg]\r\n21=1\r\n22=1\r\n");
}

// ---- Network entries -----------------------------------------------------------

class NetEntries : public ::testing::Test {
 protected:
  InstallerInstallation inst_;
};

// The first argument switches the network lookup; when on and the main ini marks a network
// installation with a known workstation, the second key is read from [Karte<workstation>],
// otherwise the third key from [LOGIN], then the default.
TEST_F(NetEntries, TheWorkstationSectionFirstOnANetworkInstallation) {
  inst_.MainIni("[LOGIN]\r\nPfad=login\r\n[Karte7]\r\nWsPfad=karte\r\nLeer=\r\n");
  EXPECT_STREQ(QELSetupIniGetNetEntry(1, "WsPfad", "Pfad", "def"), "login") << "single workstation";
  // INSTALLED= 1 with a leading blank still counts as installed, but no workstation is known yet,
  // so LOGIN answers.
  inst_.MainIni("[NETWORK]\r\nINSTALLED= 1\r\n[LOGIN]\r\nPfad=login\r\n[Karte7]\r\nWsPfad=karte\r\nLeer=\r\n");
  EXPECT_STREQ(QELSetupIniGetNetEntry(1, "WsPfad", "Pfad", "def"), "login") << "no workstation known";
  // Workstation 7 selects [Karte7].
  inst_.Workstation("7");
  EXPECT_STREQ(QELSetupIniGetNetEntry(1, "WsPfad", "Pfad", "def"), "karte");
  EXPECT_STREQ(QELSetupIniGetNetEntry(1, "Leer", "Pfad", "def"), "login") << "an empty value falls back";
  EXPECT_STREQ(QELSetupIniGetNetEntry(1, "Leer", "Fehlt", "def"), "def");
  EXPECT_STREQ(QELSetupIniGetNetEntry(0, "WsPfad", "Pfad", "def"), "login") << "net off";
  // Null keys and default yield an empty string, not a crash.
  EXPECT_STREQ(QELSetupIniGetNetEntry(1, nullptr, nullptr, nullptr), "");
}

TEST_F(NetEntries, TheWorkstationFromEitherHiveOrTheEnvironment) {
  inst_.MainIni("[NETWORK]\r\nINSTALLED=1\r\n[Karte3]\r\nP=drei\r\n[Karte4]\r\nP=vier\r\n[Karte5]\r\nP=fuenf\r\n");
  // The environment variable names workstation 5; each source set afterwards takes over, and since
  // the value is looked up anew on every call the answer follows at once.
  setenv("WORK_STATION_1", "5", 1);
  EXPECT_STREQ(QELSetupIniGetNetEntry(1, "P", "P", "-"), "fuenf");
  platform::RegSetString(RegHive::kLocalMachine, kConfig, "WorkStation", "4");
  EXPECT_STREQ(QELSetupIniGetNetEntry(1, "P", "P", "-"), "vier") << "read anew at each call";
  inst_.DataFolderSetting("C:\\DORNAKE\\BLDAT");
  inst_.Workstation("3");
  EXPECT_STREQ(QELSetupIniGetNetEntry(1, "P", "P", "-"), "drei");
  // Unset so later tests do not inherit the workstation.
  unsetenv("WORK_STATION_1");
}

TEST_F(NetEntries, OnlyAnInstalledFlagOfOneCounts) {
  inst_.Workstation("7");
  // 2, x, empty and 1x all count as not installed, so LOGIN answers; together with the " 1" case
  // above, blanks before the 1 are allowed but trailing characters are not.
  for (const char* flag : {"2", "x", "", "1x"}) {
    inst_.MainIni(std::string("[NETWORK]\r\nINSTALLED=") + flag + "\r\n[LOGIN]\r\nP=login\r\n[Karte7]\r\nP=karte\r\n");
    EXPECT_STREQ(QELSetupIniGetNetEntry(1, "P", "P", "-"), "login") << flag;
  }
  std::remove(inst_.OnC("DORNAKE/BLDAT/BLINIT.INI").c_str());
  // Without a main ini even the LOGIN lookup fails and the default comes back.
  EXPECT_STREQ(QELSetupIniGetNetEntry(1, "P", "P", "default"), "default") << "a missing main ini file";
}

}  // namespace
