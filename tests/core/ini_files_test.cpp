/*
 * Tests the main ini BLINIT.INI, the per-user BLINIT<user>.INI files, workstation overrides, links
 * that notify controls, and the TQELIniFile component. Each test registers its temporary data
 * folder as "Dir" under kConfig and runs under a ScopedPlatformRoot. Fresh drops the cached global
 * ini files, registry configuration and last user before and after each test, so no cached state
 * carries over. Ini text is written with CRLF and in places compared byte for byte.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/config/QELIniFiles.h"
#include "core/config/QELLastUser.h"
#include "core/config/cQELRegConfig.h"
#include "core/config/cUserIniFile.h"
#include "core/text/codec.h"
#include "platform/path.h"
#include "platform/win/registry.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// The registry key holding the data folder ("Dir") and the workstation number ("WorkStation").
const char kConfig[] = "Software\\Qelmont Systems\\Config";

// Copies a string list into a vector so a whole list can be checked with one EXPECT_EQ.
std::vector<String> Lines(const TStringList& list) {
  std::vector<String> lines;
  for (int32_t i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

class IniFiles : public ::testing::Test {
 protected:
  // WORK_STATION_1 is removed from the environment, and Fresh runs only after "Dir" is written, so
  // the first read of the configuration sees the new folder.
  void SetUp() override {
    unsetenv("WORK_STATION_1");
    ASSERT_TRUE(platform::RegSetString(platform::RegHive::kCurrentUser, kConfig, "Dir", data_.path()));
    Fresh();
  }
  void TearDown() override { Fresh(); }
  void Fresh() {
    ReleaseGlobalIniFiles();
    cQELRegConfig::releaseRegConfig();
    ResetLastUser();
  }
  // The cached registry configuration is released after the write; otherwise the old workstation
  // number would still be used.
  void Workstation(const char* number) {
    ASSERT_TRUE(platform::RegSetString(platform::RegHive::kCurrentUser, kConfig, "WorkStation", number));
    cQELRegConfig::releaseRegConfig();
  }
  void File(const char* name, const std::string& text) { qeltest::WriteFileBytes(data_.file(name), text); }
  String Data(const char* name) { return Utf8ToUnicode(data_.file(name)); }

  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir data_;
};

// The message names the full path of the missing main ini. With BLINIT.INI present but without a
// user, the empty name falls back to ZZ, whose file does not exist.
TEST_F(IniFiles, MissingFilesRaise) {
  try {
    cMainIniFile main(false);
    FAIL() << "no exception";
  } catch (const cIniFileExcept& e) {
    EXPECT_EQ(e.Message(), u"IniFile ! found " + Data("BLINIT.INI"));
  }
  File("BLINIT.INI", "[Login]\r\n");
  EXPECT_THROW(cUserIniFile(u"AB", false), cIniFileExcept);
  EXPECT_THROW(cUserIniFile::createInstance(u""), cIniFileExcept);  // BLINITZZ.INI is missing
}

// The profile path strips quotes and the memory ini keeps them. setUseMemIniFile returns the
// previous setting. Writes still go through the profile, so the loaded memory copy stays at "09"
// until it is switched off. Then the empty value gives "00" rather than the default "95", while
// "9" gives "09". Section names ignore case, and "0x1F" reads as 31. The closing byte comparison
// shows that the refused two-line write left the file untouched and that Zahlen is gone.
TEST_F(IniFiles, UserIniReadsThroughProfileOrMemoryIniAndAlwaysWritesThroughTheProfile) {
  File("BLINIT.INI", "[Login]\r\nUserKuerz=AB\r\n");
  File("BLINITAB.INI", "[Login]\r\nOffTarifJahr=9\r\nQuoted=\"q\"\r\n[Farben]\r\nA=rot\r\nB=blau\r\n");
  std::unique_ptr<cUserIniFile> user = cUserIniFile::createInstance(u"");  // the current user: AB
  EXPECT_EQ(user->FileName(), Data("BLINITAB.INI"));
  EXPECT_EQ(user->ReadOffTarifJahr(u"95"), u"09");
  EXPECT_EQ(user->ReadString(u"Login", u"Quoted", u""), u"q");  // profile functions strip quotes

  EXPECT_FALSE(user->setUseMemIniFile(true));
  EXPECT_EQ(user->ReadString(u"Login", u"Quoted", u""), u"\"q\"");  // the memory ini keeps them
  user->WriteString(u"Login", u"OffTarifJahr", u"");
  EXPECT_EQ(user->ReadOffTarifJahr(u"95"), u"09");  // the loaded memory ini does not see the write
  EXPECT_TRUE(user->setUseMemIniFile(false));
  EXPECT_EQ(user->ReadOffTarifJahr(u"95"), u"00");

  TStringList list;
  user->ReadSectionVar(u"Farben", list);
  EXPECT_EQ(Lines(list), (std::vector<String>{u"rot", u"blau"}));
  user->ReadSectionValues(u"farben", list);
  EXPECT_EQ(Lines(list), (std::vector<String>{u"A=rot", u"B=blau"}));
  user->ReadSections(list);
  EXPECT_EQ(Lines(list), (std::vector<String>{u"Login", u"Farben"}));
  EXPECT_EQ(user->ReadInteger(u"Login", u"OffTarifJahr", 7), 7);  // empty: the default
  user->WriteInteger(u"Zahlen", u"Hex", 0);
  user->WriteString(u"Zahlen", u"Hex", u"0x1F");
  EXPECT_EQ(user->ReadInteger(u"Zahlen", u"Hex", 0), 31);
  user->WriteBool(u"Zahlen", u"B", true);
  EXPECT_TRUE(user->ReadBool(u"Zahlen", u"B", false));
  EXPECT_TRUE(user->ValueExists(u"zahlen", u"b"));
  user->DeleteKey(u"Zahlen", u"B");
  EXPECT_FALSE(user->ValueExists(u"Zahlen", u"B"));
  user->EraseSection(u"Zahlen");
  EXPECT_FALSE(user->SectionExists(u"Zahlen"));
  EXPECT_THROW(user->WriteString(u"Login", u"k", u"two\r\nlines"), EIniFileException);
  EXPECT_EQ(qeltest::ReadFileBytes(data_.file("BLINITAB.INI")),
            "[Login]\r\nOffTarifJahr=\r\nQuoted=\"q\"\r\n[Farben]\r\nA=rot\r\nB=blau\r\n");
}

// The two workstation rules differ on purpose: ReadNetString takes a value
// that is present in the workstation section even when empty; cLoginObj
// (login_test) ignores an empty one.
TEST_F(IniFiles, ReadNetStringAppliesTheWorkstationSection) {
  File("BLINIT.INI",
       "[Login]\r\nUserKuerz=AB\r\nEXEPfad=C:\\EXE\r\n[Network]\r\nInstalled=1\r\n[Karte7]\r\nLastUser=CD\r\nEXEPfad=\r\n");
  struct Case {
    const char* workstation;
    bool net;
    const char16_t* section;
    const char16_t* user;
    const char16_t* exe;
  };
  const Case cases[] = {
      {"7", true, u"Karte7", u"CD", u""},       // present, even empty, wins
      {"8", true, u"Karte8", u"AB", u"C:\\EXE"},  // no such keys there
      {"", true, u"", u"AB", u"C:\\EXE"},        // no number: no override
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workstation);
    // An empty number deletes the registry value instead, and the release below makes the deletion
    // visible.
    if (c.workstation[0] != '\0') Workstation(c.workstation);
    else platform::RegDeleteValue(platform::RegHive::kCurrentUser, kConfig, "WorkStation");
    cQELRegConfig::releaseRegConfig();
    cMainIniFile main(false);
    EXPECT_EQ(main.IsNetWork(), c.net);
    EXPECT_EQ(main.NetSection(), c.section);
    EXPECT_EQ(main.ReadNetString(u"Login", u"UserKuerz", u"ZZ", u"LastUser"), c.user);
    EXPECT_EQ(main.ReadNetString(u"Login", u"EXEPfad", u"", u"EXEPfad"), c.exe);
  }
  // Without [Network] Installed=1 the file is not networked, so Karte7 is ignored even with
  // workstation 7.
  File("BLINIT.INI", "[Login]\r\nUserKuerz=AB\r\n[Karte7]\r\nLastUser=CD\r\n");  // not networked
  Workstation("7");
  cMainIniFile single(true);
  EXPECT_FALSE(single.IsNetWork());
  EXPECT_EQ(single.ReadNetString(u"Login", u"UserKuerz", u"ZZ", u"LastUser"), u"AB");
}

// The workstation's LastUser is empty, so the user file is BLINITZZ.INI, and a write to it does
// not show up in the main ini.
TEST_F(IniFiles, AnEmptyLastUserGivesZZAndTheUserIniNeverBecomesTheMainIni) {
  File("BLINIT.INI", "[Login]\r\nUserKuerz=AB\r\n[Network]\r\nInstalled=1\r\n[Karte7]\r\nLastUser=\r\n");
  File("BLINITZZ.INI", "[Login]\r\n");
  Workstation("7");
  cMainIniFile main(false);
  std::unique_ptr<cUserIniFile> user = cUserIniFile::IniCreate(main, false);
  EXPECT_EQ(user->FileName(), Data("BLINITZZ.INI"));
  user->WriteString(u"Login", u"DialogSprache", u"2");
  EXPECT_EQ(main.ReadString(u"Login", u"DialogSprache", u"none"), u"none");
}

// The drive letter is mapped to a temporary folder, and CDCreate throws until
// DORNAKE\BLDAT\BLINIT.INI exists. The file name is reported as a drive path. The ini on the
// medium says Installed=1, yet IsNetWork is false.
TEST_F(IniFiles, InstallationMediumFiles) {
  qeltest::TempDir medium;
  ASSERT_TRUE(platform::SetDriveMapping("E", medium.path()));
  EXPECT_THROW(cMainIniFile::CDCreate(u'E', false), cIniFileExcept);
  ASSERT_EQ(mkdir(medium.file("DORNAKE").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(medium.file("DORNAKE/BLDAT").c_str(), 0755), 0);
  qeltest::WriteFileBytes(medium.file("DORNAKE/BLDAT/BLINIT.INI"), "[Network]\r\nInstalled=1\r\n[Login]\r\nk=cd\r\n");
  qeltest::WriteFileBytes(medium.file("DORNAKE/BLDAT/BLINITAB.INI"), "[Login]\r\nk=user\r\n");
  std::unique_ptr<cMainIniFile> main = cMainIniFile::CDCreate(u'E', true);
  EXPECT_EQ(main->FileName(), u"E:\\DORNAKE\\BLDAT\\BLINIT.INI");
  EXPECT_FALSE(main->IsNetWork());
  EXPECT_EQ(main->ReadString(u"Login", u"k", u""), u"cd");
  std::unique_ptr<cUserIniFile> user = cUserIniFile::CDCreate(u'E', false, u"AB");
  EXPECT_EQ(user->ReadString(u"Login", u"k", u""), u"user");
}

// A control that records what it is told, in one shared log.
class RecordingControl : public IIniLinkControl {
 public:
  // Each message is logged as "name:number", with "!" added when either parameter is nonzero; none
  // of the expected entries carries one.
  RecordingControl(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void IniLinkMessage(uint32_t message, intptr_t wParam, intptr_t lParam) override {
    log_->push_back(name_ + ":" + std::to_string(message) + (wParam == 0 && lParam == 0 ? "" : "!"));
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// The log shows 2049 for load, 2050 for save and 2051 for gone, each sent to controls in the order
// they were added. A duplicate add is ignored, giving a count of 3. Rebinding saves to the old
// file, loads from the new one and clears the old file's Link. A section change saves under the
// old name and loads the new one; an empty old name or the same name skips the save or does
// nothing. With SaveOnChange off only the load is sent.
TEST_F(IniFiles, LinkSendsLoadSaveAndGoneInRegistrationOrder) {
  File("BLINIT.INI", "[Login]\r\nUserKuerz=AB\r\n");
  std::vector<std::string> log;
  RecordingControl b("b", &log), a("a", &log), c("c", &log);
  TQELIniFile first, second;
  first.SetIniFileArt(qifMain);
  second.SetIniFileArt(qifMain);
  {
    TIniFileLink link;
    link.AddCtrl(&b);
    link.AddCtrl(&a);
    link.AddCtrl(&b);  // once only
    link.AddCtrl(&c);
    EXPECT_EQ(link.ControlCount(), 3);
    link.LoadAll();
    link.SaveAll();
    EXPECT_EQ(log, (std::vector<std::string>{"b:2049", "a:2049", "c:2049", "b:2050", "a:2050", "c:2050"}));

    log.clear();
    link.DelCtrl(&a);
    link.SetIniFile(&first);  // nothing bound before: nothing to save; load from the new one
    EXPECT_EQ(first.Link(), &link);
    link.SetIniFile(&second);  // save to the old one, load from the new one
    EXPECT_EQ(first.Link(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"b:2049", "c:2049", "b:2050", "c:2050", "b:2049", "c:2049"}));

    log.clear();
    second.SetSection(u"Form1");  // old section empty: only load
    second.SetSection(u"Form1");  // unchanged: nothing
    second.SetSection(u"Form2");  // save under Form1, load from Form2
    EXPECT_EQ(log, (std::vector<std::string>{"b:2049", "c:2049", "b:2050", "c:2050", "b:2049", "c:2049"}));

    log.clear();
    link.SetSaveOnChange(false);
    second.SetSection(u"Form3");
    EXPECT_EQ(log, (std::vector<std::string>{"b:2049", "c:2049"}));
    link.SetSaveOnChange(true);
    log.clear();
  }  // the link goes: 2051, then unbinding saves and loads
  EXPECT_EQ(log, (std::vector<std::string>{"b:2051", "c:2051", "b:2050", "c:2050", "b:2049", "c:2049"}));
  EXPECT_EQ(second.Link(), nullptr);

  // A component that goes away unbinds itself from its link.
  log.clear();
  // When the bound component is destroyed, the link saves and loads, and then reports no ini file.
  TIniFileLink link;
  link.AddCtrl(&a);
  {
    TQELIniFile temporary;
    link.SetIniFile(&temporary);
    log.clear();
  }
  EXPECT_EQ(link.IniFile(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"a:2050", "a:2049"}));
}

// Reads and writes without a section throw TQIFNoSection. ReadValues returns values in file order.
// WriteValues replaces the section with keys numbered from 0. A refused two-line value is
// swallowed until SetThrowErrors(true). Auto writes are skipped while AutoSave or AutoCheckBox is
// off. Setting AutoCheckBox on the chain ini, second, third and back to ini reaches every member
// and still returns.
TEST_F(IniFiles, ComponentReadsWritesAndErrors) {
  File("BLINIT.INI", "[Login]\r\nUserKuerz=AB\r\n");
  File("BLINITAB.INI", "[Form1]\r\nLeft=10\r\nName=x\r\n");
  TQELIniFile ini;  // the user ini by default
  EXPECT_THROW(ini.ReadString(u"Left", u""), TQIFNoSection);
  EXPECT_THROW(ini.WriteString(u"Left", u"1"), TQIFNoSection);
  ini.SetSection(u"Form1");
  EXPECT_EQ(ini.ReadInteger(u"Left", 0), 10);
  EXPECT_EQ(ini.IniFile()->FileName(), Data("BLINITAB.INI"));
  ini.WriteInteger(u"Top", 20);
  ini.WriteBool(u"Max", true);
  EXPECT_TRUE(ini.ReadBool(u"Max", false));
  TStringList values;
  ini.ReadValues(values);
  EXPECT_EQ(Lines(values), (std::vector<String>{u"10", u"x", u"20", u"1"}));

  ini.WriteString(u"Name", u"bad\r\nvalue");  // refused, and swallowed
  EXPECT_EQ(ini.ReadString(u"Name", u""), u"x");
  ini.SetThrowErrors(true);
  EXPECT_THROW(ini.WriteString(u"Name", u"bad\r\nvalue"), EIniFileException);

  TStringList lines;
  lines.Add(u"eins");
  lines.Add(u"zwei");
  ini.WriteValues(lines);
  values.Clear();
  ini.ReadSectionValues(values);
  EXPECT_EQ(Lines(values), (std::vector<String>{u"0=eins", u"1=zwei"}));

  ini.AutoWriteString(u"Auto", u"1");
  ini.SetAutoSave(false);
  ini.AutoWriteString(u"Auto2", u"1");
  ini.SetAutoSave(true);
  ini.SetAutoCheckBox(false);
  ini.AutoWriteInteger(u"Auto3", 1);
  EXPECT_EQ(ini.ReadString(u"Auto", u"-"), u"1");
  EXPECT_EQ(ini.ReadString(u"Auto2", u"-"), u"-");
  EXPECT_EQ(ini.ReadString(u"Auto3", u"-"), u"-");

  // AutoCheckBox passes along the chain, also one that leads back.
  TQELIniFile second, third;
  ini.SetNextAutoIniFile(&second);
  EXPECT_FALSE(second.AutoCheckBox());
  second.SetNextAutoIniFile(&third);
  third.SetNextAutoIniFile(&ini);
  ini.SetAutoCheckBox(true);
  EXPECT_TRUE(second.AutoCheckBox());
  EXPECT_TRUE(third.AutoCheckBox());
}

// Each component names the kind of ini it lacks in its message. Once BLINIT.INI exists, the main
// component returns the default for a missing key instead of throwing.
TEST_F(IniFiles, ComponentsWithoutIniFilesRaiseNoFile) {
  TQELIniFile main;
  main.SetIniFileArt(qifMain);
  main.SetSection(u"X");
  try {
    main.ReadString(u"k", u"");
    FAIL() << "no exception";
  } catch (const TQIFNoFileExp& e) {
    EXPECT_EQ(e.Message(), u"No Main-IniFile");
  }
  EXPECT_THROW(GetGlobalMainIniFile(), cIniFileExcept);
  File("BLINIT.INI", "[Login]\r\nUserKuerz=AB\r\n");
  TQELIniFile user;
  user.SetSection(u"X");
  try {
    user.ReadString(u"k", u"");
    FAIL() << "no exception";
  } catch (const TQIFNoFileExp& e) {
    EXPECT_EQ(e.Message(), u"No User-IniFile");  // BLINITAB.INI is missing
  }
  EXPECT_EQ(main.ReadString(u"k", u"d"), u"d");
}

}  // namespace
