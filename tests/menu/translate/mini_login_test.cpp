// TMiniLogin: tariff years, the current tariff year, the quotation program
// and the workstation overrides of a network installation.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/config/QELLastUser.h"
#include "core/text/codec.h"
#include "menu/translate/TMiniLogin.h"
#include "support/translate_fixture.h"

namespace translatetest {
namespace {

class MiniLogin : public TranslateTest {
 protected:
  // Copies the list that GetTarifJahre fills into a vector, so a whole list compares in one
  // expectation.
  std::vector<String> Years(TMiniLogin& login) {
    TStringList list;
    login.GetTarifJahre(list);
    std::vector<String> years;
    for (int32_t i = 0; i < list.Count(); ++i) years.push_back(list.Strings(i));
    return years;
  }
  // An empty program file of the platform under that name.
  void Program(const std::string& relative) {
    const std::filesystem::path path(dir_.file(relative));
    std::filesystem::create_directories(path.parent_path());
    qeltest::WriteFileBytes(path.string(), "");
  }
  String Native(const std::string& relative) { return Utf8ToUnicode(dir_.file(relative)); }
};

// Values keep their order and are padded with 0 to two characters: 7 gives 07, empty gives 00, and
// 2024 stays as it is. No [Network] section means no network.
TEST_F(MiniLogin, TariffYearsArePaddedToTwoCharacters) {
  WriteDataFile("BLINIT.INI", u"[TarifJahr]\r\nA=7\r\nB=23\r\nC=\r\nD=2024\r\n");
  TMiniLogin login;
  EXPECT_EQ(Years(login), (std::vector<String>{u"07", u"23", u"00", u"2024"}));
  EXPECT_FALSE(login.IsNetWork);
  EXPECT_EQ(login.NetSection, u"");
}

// With no BLINITAB.INI the current year is 00. The file is read on each call, so 5 written later
// reads as 05, and 7 is stored as 07 in the user's file only.
TEST_F(MiniLogin, TheCurrentTariffYearIsReadAndWrittenInTheUsersFile) {
  WriteDataFile("BLINIT.INI", u"[LOGIN]\r\nUserKuerz=AB\r\n");
  TMiniLogin login;
  EXPECT_EQ(login.User(), u"AB");
  EXPECT_EQ(login.GetAktTarifJahr(), u"00");
  WriteDataFile("BLINITAB.INI", u"[Login]\r\nOffTarifJahr=5\r\n");
  EXPECT_EQ(login.GetAktTarifJahr(), u"05");
  login.SetAktTarifJahr(u"7");
  EXPECT_EQ(login.GetAktTarifJahr(), u"07");
  EXPECT_NE(qeltest::ReadFileBytes(DataFile("BLINITAB.INI")).find("OffTarifJahr=07"), std::string::npos);
  EXPECT_EQ(qeltest::ReadFileBytes(DataFile("BLINIT.INI")).find("OffTarifJahr"), std::string::npos);
}

// An empty abbreviation becomes ZZ, so the year goes to BLINITZZ.INI and never to BLINIT.INI.
TEST_F(MiniLogin, AnEmptyUserIsZZAndNeverTheMainFile) {
  WriteDataFile("BLINIT.INI", u"[LOGIN]\r\nUserKuerz=\r\n");
  TMiniLogin login;
  EXPECT_EQ(login.User(), u"ZZ");
  login.SetAktTarifJahr(u"24");
  EXPECT_TRUE(std::filesystem::exists(DataFile("BLINITZZ.INI")));
  EXPECT_EQ(qeltest::ReadFileBytes(DataFile("BLINIT.INI")).find("OffTarifJahr"), std::string::npos);
}

// With Installed=1 and WORK_STATION_1=3, section Karte3 supplies user CD and its program folder;
// with 0 the LOGIN values apply. ResetLastUser stops the last user stored by the previous case
// from being read.
TEST_F(MiniLogin, TheWorkstationOverridesUserAndProgramFolderOnANetwork) {
  Program("kv main/pexo32");
  Program("kv station/kovra32");
  const String ini = u"[Network]\r\nInstalled=@NET@\r\n[LOGIN]\r\nUserKuerz=AB\r\nEXEPfad=" +
                     Native("kv main") + u"\r\n[Karte3]\r\nLastUser=CD\r\nEXEPfad=" + Native("kv station") + u"\r\n";
  setenv("WORK_STATION_1", "3", 1);
  struct Case {
    const char16_t* installed;
    String user, section, program;
  };
  const Case cases[] = {
      {u"1", u"CD", u"Karte3", Native("kv station") + u"/KOVRA32.EXE"},
      {u"0", u"AB", u"", Native("kv main") + u"/PEXO32.EXE"},
  };
  for (const Case& c : cases) {
    String text = ini;
    // 5 is the length of "@NET@".
    text.replace(text.find(u"@NET@"), 5, c.installed);
    WriteDataFile("BLINIT.INI", text);
    ResetLastUser();
    TMiniLogin login;
    EXPECT_EQ(login.IsNetWork, c.installed == String(u"1"));
    EXPECT_EQ(login.NetSection, c.section);
    EXPECT_EQ(login.User(), c.user);
    EXPECT_EQ(GetLastUser(u"XY"), c.user);
    EXPECT_EQ(login.KvProgName(), c.program);
  }
}

// Candidates rank pexo32, then Pexo, then durmax. Names match in any case and come back in upper
// case with .EXE. Each call looks again, so a file created later wins, and an empty EXEPfad gives
// an empty name.
TEST_F(MiniLogin, TheQuotationProgramIsTheFirstCandidateThatExists) {
  WriteDataFile("BLINIT.INI", u"[Login]\r\nEXEPfad=" + Native("Kv Prog") + u"\r\n");
  TMiniLogin login;
  EXPECT_EQ(login.KvProgName(), u"");
  Program("Kv Prog/durmax");
  EXPECT_EQ(login.KvProgName(), Native("Kv Prog") + u"/DURMAX.EXE");
  Program("Kv Prog/Pexo");
  EXPECT_EQ(login.KvProgName(), Native("Kv Prog") + u"/PEXO.EXE");
  Program("Kv Prog/pexo32");
  EXPECT_EQ(login.KvProgName(), Native("Kv Prog") + u"/PEXO32.EXE");
  WriteDataFile("BLINIT.INI", u"[Login]\r\nEXEPfad=\r\n");
  EXPECT_EQ(login.KvProgName(), u"");
}

// The years are read on each call, but the user stays the same until ReLoad, which also stores the
// new user as the last user.
TEST_F(MiniLogin, ReLoadReadsTheFilesAndTheLastUserAgain) {
  WriteDataFile("BLINIT.INI", u"[LOGIN]\r\nUserKuerz=AB\r\n[TarifJahr]\r\nX=22\r\n");
  TMiniLogin login;
  WriteDataFile("BLINIT.INI", u"[LOGIN]\r\nUserKuerz=EF\r\n[TarifJahr]\r\nX=22\r\nY=23\r\n");
  EXPECT_EQ(Years(login), (std::vector<String>{u"22", u"23"}));  // read on every call
  EXPECT_EQ(login.User(), u"AB");
  login.ReLoad();
  EXPECT_EQ(login.User(), u"EF");
  EXPECT_EQ(GetLastUser(u"XY"), u"EF");
}

}  // namespace
}  // namespace translatetest
