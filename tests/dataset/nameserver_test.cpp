// The name server: built-in defaults, the folders read from "BLINIT.INI" and
// the user ini file of a temporary installation, and the names it builds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/Exception.h"
#include "core/config/QELInFGl.h"
#include "core/text/codec.h"
#include "dataset/names/cNameServer.h"
#include "tests/dataset/support/dataset_installation.h"

namespace {

// Converts to UTF-8 for SCOPED_TRACE messages and for comparing with the narrow expected strings.
std::string U8(const String& s) { return UnicodeToUtf8(s); }

class NameServer : public ::testing::Test {
 protected:
  // A server filled from the ini files of the installation.
  std::unique_ptr<cNameServer> FromIni() { return std::unique_ptr<cNameServer>(cNameServer::IniFileCreate()); }

  // The temporary installation that MainIni, UserIni and Workstation write into and that
  // IniFileCreate reads.
  qeltest::DatasetInstallation inst_;
};

// The built-in values a server has when no ini file was read. The data folder C:\DORNAKE\BLDAT
// holds OFF, HEIZUNG, HEADERS, NEWDBHDR and ADRVER, with tariff year 98, tenant QEL and no
// network.
void ExpectDefaults(const cNameServer& s) {
  EXPECT_EQ(s.QELExePath(), u"C:\\DORNAKE\\BRELLOCK");
  EXPECT_EQ(s.QELBLDatPath(), u"C:\\DORNAKE\\BLDAT");
  EXPECT_EQ(s.QELKVPath(), u"C:\\DORNAKE\\BLDAT\\OFF");
  EXPECT_EQ(s.QELBLPath(), u"C:\\DORNAKE\\BLDAT\\HEIZUNG");
  EXPECT_EQ(s.TarifJahr(), u"98");
  EXPECT_EQ(s.HdrPath(), u"C:\\DORNAKE\\BLDAT\\HEADERS");
  EXPECT_EQ(s.NewHdrPath(), u"C:\\DORNAKE\\BLDAT\\NEWDBHDR");
  EXPECT_EQ(s.AdrPath(), u"C:\\DORNAKE\\BLDAT\\ADRVER");
  EXPECT_EQ(s.AdrMandant(), u"QEL");
  EXPECT_FALSE(s.NetWork());
  EXPECT_EQ(s.LockPath(), u"C:\\LOCK.DAT");
  EXPECT_EQ(s.ProgStartDir(), u"C:\\DORNAKE\\BRELLOCK");
  EXPECT_EQ(s.QELUpdSrc(), u"C:\\DORNAKE\\UpdtSrc");
  EXPECT_FALSE(s.IniFileInit());
}

TEST_F(NameServer, CreateHoldsTheBuiltInDefaults) {
  cNameServer s;
  ExpectDefaults(s);
}

// Exactly one backslash goes between path and name, whichever side already has one. An empty name
// still gets the trailing backslash, and an empty path returns the name unchanged.
TEST(NameServerMakeName, JoinsWithExactlyOneBackslash) {
  struct Case {
    const char16_t *path, *name, *expected;
  };
  const Case cases[] = {
      {u"C:\\X\\", u"\\A.DAT", u"C:\\X\\A.DAT"},  // one "\" of the two
      {u"C:\\X", u"A.DAT", u"C:\\X\\A.DAT"},
      {u"C:\\X\\", u"A.DAT", u"C:\\X\\A.DAT"},
      {u"C:\\X", u"\\A.DAT", u"C:\\X\\A.DAT"},
      {u"C:\\X", u"", u"C:\\X\\"},  // an empty name gets the "\" too
      {u"C:\\X\\", u"", u"C:\\X\\"},
      {u"", u"A.DAT", u"A.DAT"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.path) + " + " + U8(c.name));
    EXPECT_EQ(cNameServer::MakeName(c.path, c.name), c.expected);
  }
}

// UserKuerz=AB selects the user ini that supplies the tariff year and tenant. Derived folders:
// BLPfad D:\BL gives D:\BL\HEIZUNG, and AdrPfad D:\DATA\ADRVER puts HEADERS and NEWDBHDR beside it
// in D:\DATA. EXEPfad E:\PROG\BIN puts UpdtSrc beside it, as E:\PROG\UpdtSrc.
TEST_F(NameServer, FillsTheFoldersFromTheMainAndUserIniFiles) {
  inst_.MainIni(
      "[Login]\r\nUserKuerz=AB\r\nEXEPfad=E:\\PROG\\BIN\r\nBLPfad=D:\\BL\r\nOffPfad=D:\\ANGEBOT\r\n"
      "AdrPfad=D:\\DATA\\ADRVER\r\n[Network]\r\nLockFile=F:\\L.DAT\r\n");
  inst_.UserIni("AB", "[Login]\r\nOffTarifJahr=23\r\n[AdrLogin]\r\nAdrDB=FIRMA1\r\n");
  auto s = FromIni();
  EXPECT_TRUE(s->IniFileInit());
  EXPECT_EQ(s->QELExePath(), u"E:\\PROG\\BIN");
  EXPECT_EQ(s->QELUpdSrc(), u"E:\\PROG\\UpdtSrc");  // empty UpdtSrc: beside the program folder
  EXPECT_EQ(s->QELBLDatPath(), u"D:\\BL");
  EXPECT_EQ(s->QELBLPath(), u"D:\\BL\\HEIZUNG");
  EXPECT_EQ(s->QELKVPath(), u"D:\\ANGEBOT");
  EXPECT_EQ(s->AdrPath(), u"D:\\DATA\\ADRVER");
  EXPECT_EQ(s->HdrPath(), u"D:\\DATA\\HEADERS");
  EXPECT_EQ(s->NewHdrPath(), u"D:\\DATA\\NEWDBHDR");
  EXPECT_EQ(s->LockPath(), u"F:\\L.DAT");
  EXPECT_FALSE(s->NetWork());
  EXPECT_EQ(s->ProgStartDir(), u"E:\\PROG\\BIN");  // UseExePathAsStartDir defaults to "1"
  EXPECT_EQ(s->TarifJahr(), u"23");
  EXPECT_EQ(s->AdrMandant(), u"FIRMA1");
  // The tariff year folder goes between the offer folder and the name: D:\ANGEBOT, then 23, then
  // ANG.DAT.
  EXPECT_EQ(s->MakeOffTarifName(u"ANG.DAT"), u"D:\\ANGEBOT\\23\\ANG.DAT");
  EXPECT_EQ(s->MakeAdrName(u"KUNDEN.DAT"), u"D:\\DATA\\ADRVER\\FIRMA1\\KUNDEN.DAT");
}

// Without a trailing backslash the header folders are siblings of the address folder; with one
// they go inside it; a bare name gives bare folder names.
TEST_F(NameServer, HeaderFoldersLieBesideOrInsideTheAddressFolder) {
  struct Case {
    const char *adrPfad, *hdr, *newHdr;
  };
  const Case cases[] = {
      {"D:\\DATA\\ADRVER", "D:\\DATA\\HEADERS", "D:\\DATA\\NEWDBHDR"},
      {"D:\\DATA\\ADRVER\\", "D:\\DATA\\ADRVER\\HEADERS", "D:\\DATA\\ADRVER\\NEWDBHDR"},
      {"ADRVER", "HEADERS", "NEWDBHDR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adrPfad);
    inst_.MainIni(std::string("[Login]\r\nAdrPfad=") + c.adrPfad + "\r\n");
    auto s = FromIni();
    EXPECT_EQ(U8(s->HdrPath()), c.hdr);
    EXPECT_EQ(U8(s->NewHdrPath()), c.newHdr);
  }
}

// The year is the first two characters, left-padded with "0": "7" gives "07", "2023" gives "20",
// an empty value gives "00". A missing key keeps 98.
TEST_F(NameServer, TariffYearIsTwoCharactersPaddedWithZero) {
  struct Case {
    const char *userIni, *year;
  };
  const Case cases[] = {
      {"[Login]\r\nOffTarifJahr=7\r\n", "07"},
      {"[Login]\r\nOffTarifJahr=2023\r\n", "20"},
      {"[Login]\r\nOffTarifJahr=\r\n", "00"},
      {"[Login]\r\n", "98"},  // no key: the default
  };
  inst_.MainIni("[Login]\r\nUserKuerz=AB\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userIni);
    inst_.UserIni("AB", c.userIni);
    EXPECT_EQ(U8(FromIni()->TarifJahr()), c.year);
  }
}

// The tenant from the ini is cut to eight characters: "MANDANT123" gives "MANDANT1". Inner blanks
// survive ("AB     X"), but "AB      XYZ" is cut to "AB      " and then trimmed to "AB". The
// tariff year setter also cuts to two characters.
TEST_F(NameServer, TheTenantIsCutToEightCharacters) {
  inst_.MainIni("[Login]\r\nUserKuerz=AB\r\n");
  inst_.UserIni("AB", "[AdrLogin]\r\nAdrDB=MANDANT123\r\n");
  EXPECT_EQ(FromIni()->AdrMandant(), u"MANDANT1");
  cNameServer s;
  s.SetAdrMandant(u"AB     X");
  EXPECT_EQ(s.AdrMandant(), u"AB     X");
  s.SetAdrMandant(u"AB      XYZ");  // the first eight characters, trailing blanks removed
  EXPECT_EQ(s.AdrMandant(), u"AB");
  s.SetTarifJahr(u"2031");
  EXPECT_EQ(s.TarifJahr(), u"20");
}

// Any UseExePathAsStartDir value other than "1" makes the start folder the running program's
// folder, and MakeProgExecName joins onto that folder, not EXEPfad.
TEST_F(NameServer, UpdateSourceAndStartFolder) {
  inst_.MainIni("[Login]\r\nEXEPfad=E:\\PROG\\BIN\r\nUpdtSrc=G:\\UPD\r\nUseExePathAsStartDir=0\r\n");
  auto s = FromIni();
  EXPECT_EQ(s->QELUpdSrc(), u"G:\\UPD");
  EXPECT_EQ(s->ProgStartDir(), GetProgramFolder());  // anything but "1": the running program's folder
  EXPECT_EQ(s->MakeProgExecName(u"X.EXE"), cNameServer::MakeName(GetProgramFolder(), u"X.EXE"));
}

// With Installed=1 and workstation 7, [Karte7] overrides ExePfad, AdrPfad, LockFile and
// UseExePathAsStartDir, and LastUser=CD picks CD's user ini, so the tariff year comes from it.
// NewHdrPath follows the overridden address folder, while OffPfad, which has no override, stays.
TEST_F(NameServer, WorkstationSectionOverridesOnANetworkInstallation) {
  const std::string ini =
      "[Login]\r\nUserKuerz=AB\r\nEXEPfad=E:\\PROG\r\nAdrPfad=D:\\DATA\\ADRVER\r\nOffPfad=D:\\OFF\r\n"
      "[Network]\r\nInstalled=1\r\nLockFile=\\\\SRV\\D\\LOCK.DAT\r\n"
      "[Karte7]\r\nExePfad=W:\\LOCAL\\EXE\r\nAdrPfad=S:\\SHARED\\ADRVER\r\nLockFile=S:\\LOCK.DAT\r\n"
      "LastUser=CD\r\nUseExePathAsStartDir=0\r\n";
  inst_.MainIni(ini);
  inst_.UserIni("CD", "[Login]\r\nOffTarifJahr=24\r\n");
  inst_.Workstation("7");
  auto s = FromIni();
  EXPECT_TRUE(s->NetWork());
  EXPECT_EQ(s->QELExePath(), u"W:\\LOCAL\\EXE");
  EXPECT_EQ(s->AdrPath(), u"S:\\SHARED\\ADRVER");
  EXPECT_EQ(s->NewHdrPath(), u"S:\\SHARED\\NEWDBHDR");
  EXPECT_EQ(s->LockPath(), u"S:\\LOCK.DAT");
  EXPECT_EQ(s->QELKVPath(), u"D:\\OFF");                 // no override
  EXPECT_EQ(s->ProgStartDir(), GetProgramFolder());       // overridden "0"
  EXPECT_EQ(s->TarifJahr(), u"24");                      // the workstation's user

  // Another workstation without a section of its own reads the plain keys.
  qeltest::DatasetInstallation::Fresh();
  inst_.Workstation("8");
  s = FromIni();
  EXPECT_EQ(s->QELExePath(), u"E:\\PROG");
  EXPECT_EQ(s->LockPath(), u"\\\\SRV\\D\\LOCK.DAT");
}

// Without BLINIT.INI, SetIniFileInit(true) drops every value set before and leaves IniFileInit
// false; IniFileCreate gives the same defaults.
TEST_F(NameServer, WithoutTheMainIniFileEveryDefaultComesBack) {
  cNameServer s;
  s.SetQELExePath(u"X:\\");
  s.SetAdrPath(u"X:\\A");
  s.SetTarifJahr(u"11");
  s.SetNetWork(true);
  s.SetIniFileInit(true);  // no BLINIT.INI
  ExpectDefaults(s);
  auto fromIni = FromIni();
  ExpectDefaults(*fromIni);
}

// Without the user ini file, a server made from the ini files has an empty tariff year and tenant.
// A default server re-read from the ini keeps its own "05" and "QEL", and SetIniFileInit(false)
// brings back every default, including 98.
TEST_F(NameServer, WithoutTheUserIniFileTariffYearAndTenantStay) {
  inst_.MainIni("[Login]\r\nUserKuerz=AB\r\nBLPfad=D:\\BL\r\n");
  auto fromIni = FromIni();
  EXPECT_TRUE(fromIni->IniFileInit());
  EXPECT_EQ(fromIni->QELBLDatPath(), u"D:\\BL");
  EXPECT_EQ(fromIni->TarifJahr(), u"");  // a server made from the ini files starts empty
  EXPECT_EQ(fromIni->AdrMandant(), u"");

  cNameServer s;
  s.SetTarifJahr(u"05");
  s.SetIniFileInit(true);
  EXPECT_TRUE(s.IniFileInit());
  EXPECT_EQ(s.QELBLDatPath(), u"D:\\BL");
  EXPECT_EQ(s.TarifJahr(), u"05");
  EXPECT_EQ(s.AdrMandant(), u"QEL");
  s.SetIniFileInit(false);
  ExpectDefaults(s);
}

// TAPNone and TAPDatabase pass the name through with an empty path, and TAPOffTarif adds the year
// folder. TAPAdr adds the tenant folder, except for a name starting with uppercase "ADRVER\",
// which is joined onto the data folder instead; lowercase still gets the tenant. An empty
// TAPAdrRoot name gives DBNRDATA.DAT, and TAPMakro files go to BLDAT\MAKROS although its GetPath
// is empty.
TEST_F(NameServer, MakeFileNameAndGetPathPerKind) {
  cNameServer s;
  struct Case {
    TQELPathes kind;
    const char16_t *name, *file, *path;
  };
  const Case cases[] = {
      {TAPNone, u"A.DAT", u"A.DAT", u""},
      {TAPOff, u"A.DAT", u"C:\\DORNAKE\\BLDAT\\OFF\\A.DAT", u"C:\\DORNAKE\\BLDAT\\OFF"},
      {TAPOffTarif, u"A.DAT", u"C:\\DORNAKE\\BLDAT\\OFF\\98\\A.DAT", u"C:\\DORNAKE\\BLDAT\\OFF\\98"},
      {TAPAdr, u"A.DAT", u"C:\\DORNAKE\\BLDAT\\ADRVER\\QEL\\A.DAT", u"C:\\DORNAKE\\BLDAT\\ADRVER\\QEL"},
      {TAPAdr, u"ADRVER\\DBNRDATA.DAT", u"C:\\DORNAKE\\BLDAT\\ADRVER\\DBNRDATA.DAT", nullptr},
      {TAPAdr, u"adrver\\DBNRDATA.DAT", u"C:\\DORNAKE\\BLDAT\\ADRVER\\QEL\\adrver\\DBNRDATA.DAT", nullptr},
      {TAPBL, u"A.DAT", u"C:\\DORNAKE\\BLDAT\\HEIZUNG\\A.DAT", u"C:\\DORNAKE\\BLDAT\\HEIZUNG"},
      {TAPAdrRoot, u"A.DAT", u"C:\\DORNAKE\\BLDAT\\ADRVER\\A.DAT", u"C:\\DORNAKE\\BLDAT\\ADRVER"},
      {TAPAdrRoot, u"", u"C:\\DORNAKE\\BLDAT\\ADRVER\\DBNRDATA.DAT", nullptr},
      {TAPDatabase, u"X\\A.DAT", u"X\\A.DAT", u""},
      {TAPExe, u"A.EXE", u"C:\\DORNAKE\\BRELLOCK\\A.EXE", u"C:\\DORNAKE\\BRELLOCK"},
      {TAPMakro, u"M.MAK", u"C:\\DORNAKE\\BLDAT\\MAKROS\\M.MAK", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + U8(c.name));
    EXPECT_EQ(s.MakeFileName(c.kind, c.name), c.file);
    // A null path skips GetPath for rows whose kind is already checked by another row.
    if (c.path != nullptr) {
      EXPECT_EQ(s.GetPath(c.kind), c.path);
    }
  }
  EXPECT_EQ(s.MakeNewHdrName(u"A.DBH"), u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\A.DBH");
  EXPECT_EQ(s.MakeBLDatName(u"NEWDBHDR\\CATALOG.INI"), u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\CATALOG.INI");
}

// Matching ignores case and surrounding blanks, and the name comes back uppercased and relative to
// the matched folder. A file directly in the data folder reports TAPBL, but one in HEIZUNG or in
// an unknown folder reports TAPNone with the whole uppercased path.
TEST_F(NameServer, GetNameAndPathTypeFindsTheFolderKind) {
  cNameServer s;
  struct Case {
    const char16_t* full;
    TQELPathes kind;
    const char16_t* file;
  };
  const Case cases[] = {
      {u"C:\\DORNAKE\\BLDAT\\OFF\\A.DAT", TAPOff, u"A.DAT"},
      {u"c:\\dornake\\bldat\\off\\98\\a.dat", TAPOffTarif, u"A.DAT"},
      {u"C:\\DORNAKE\\BLDAT\\ADRVER\\QEL\\KUNDEN.DAT", TAPAdr, u"KUNDEN.DAT"},
      {u"  C:\\DORNAKE\\BLDAT\\ADRVER\\DBNRDATA.DAT ", TAPAdrRoot, u"DBNRDATA.DAT"},
      {u"C:\\DORNAKE\\BLDAT\\X.DAT", TAPBL, u"X.DAT"},  // the data folder reports TAPBL
      {u"C:\\DORNAKE\\BRELLOCK\\P.EXE", TAPExe, u"P.EXE"},
      {u"C:\\DORNAKE\\BLDAT\\MAKROS\\M.MAK", TAPMakro, u"M.MAK"},
      {u"C:\\DORNAKE\\BLDAT\\HEIZUNG\\H.DAT", TAPNone, u"C:\\DORNAKE\\BLDAT\\HEIZUNG\\H.DAT"},
      {u"d:\\other\\x.dat", TAPNone, u"D:\\OTHER\\X.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.full));
    String file;
    // Preset to TAPExe so each row shows the kind is overwritten.
    TQELPathes kind = TAPExe;
    EXPECT_TRUE(s.GetNameAndPathType(c.full, file, kind));
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(file, c.file);
  }
  String file = u"unchanged";
  TQELPathes kind = TAPExe;
  // Blank input returns false and sets the kind to TAPNone; empty input also returns false.
  EXPECT_FALSE(s.GetNameAndPathType(u"  ", file, kind));
  EXPECT_EQ(kind, TAPNone);
  EXPECT_FALSE(s.GetNameAndPathType(u"", file, kind));
}

// A two-digit year gets a century: "20" gives 2020 and "98" gives 1998; a non-numeric year throws
// EConvertError.
TEST_F(NameServer, TariffYearWithCentury) {
  cNameServer s;
  s.SetTarifJahr(u"20");
  EXPECT_EQ(s.TarifJahrWithCentury(), u"2020");
  s.SetTarifJahr(u"98");
  EXPECT_EQ(s.TarifJahrWithCentury(), u"1998");
  s.SetTarifJahr(u"xy");
  EXPECT_THROW(s.TarifJahrWithCentury(), EConvertError);
}

// NameServer() makes its default once. MakeCurrent installs a server and returns the one installed
// before, or nullptr when the default was current; MakeCurrent(nullptr) brings the default back.
TEST_F(NameServer, MakeCurrentAnswersTheInstalledServer) {
  cNameServer* def = cNameServer::NameServer();
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(cNameServer::NameServer(), def);  // made once
  cNameServer mine;
  EXPECT_EQ(cNameServer::MakeCurrent(&mine), nullptr);  // the default was current
  EXPECT_EQ(cNameServer::NameServer(), &mine);
  cNameServer other;
  EXPECT_EQ(cNameServer::MakeCurrent(&other), &mine);
  EXPECT_EQ(cNameServer::MakeCurrent(nullptr), &other);
  EXPECT_EQ(cNameServer::NameServer(), def);
  EXPECT_EQ(cNameServer::MakeCurrent(nullptr), nullptr);
}

// IniNameServer is made once, filled from the ini files, and is not the server NameServer()
// answers.
TEST_F(NameServer, TheIniServerIsMadeOnceFromTheIniFiles) {
  inst_.MainIni("[Login]\r\nBLPfad=D:\\BL\r\n");
  cNameServer* ini = cNameServer::IniNameServer();
  EXPECT_EQ(cNameServer::IniNameServer(), ini);
  EXPECT_NE(cNameServer::NameServer(), ini);  // not installed by itself
  // (Each test runs in a process of its own under ctest, so this test made it.)
  EXPECT_TRUE(ini->IniFileInit());
  EXPECT_EQ(ini->QELBLDatPath(), u"D:\\BL");
}

}  // namespace
