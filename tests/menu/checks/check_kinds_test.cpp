// The seven check kinds without version comparison, each set written by the
// check list writer and read back, and run as suggestion, update and new.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "menu/checks/cSetupInstChkExistsQELDir.h"
#include "menu/checks/cSetupInstChkFileExists.h"
#include "menu/checks/cSetupInstChkIniEntryExists.h"
#include "menu/checks/cSetupInstChkIsAdmin.h"
#include "menu/checks/cSetupInstChkLinkEle.h"
#include "menu/checks/cSetupInstChkOrList.h"
#include "menu/checks/cSetupInstChkWriteRights.h"
#include "menu/model/cMenuItem.h"
#include "platform/win/registry.h"
#include "tests/menu/checks/support/kinds_context.h"

using namespace menutest;

namespace {

using CheckPtr = std::unique_ptr<cSetupInstallCheck>;

// Every helper here sets FCheckType to kAllSetupCheckTypes, so each check takes part in the
// suggestion, update and new runs that the test evaluates for each set.
CheckPtr QELDir() {
  auto c = std::make_unique<cSetupInstChkExistsQELDir>();
  c->FCheckType = kAllSetupCheckTypes;
  return c;
}

// With needAdmin false the check passes for any user. With true it passes only when the process
// runs as root, as the case table expects from geteuid().
CheckPtr Admin(bool needAdmin) {
  auto c = std::make_unique<cSetupInstChkIsAdmin>();
  c->FCheckType = kAllSetupCheckTypes;
  c->FNeedAdmin = needAdmin;
  return c;
}

// The expected failure texts show each name is resolved against the test's exe folder. An empty
// name gives a check that still passes, as in the "probe" case.
CheckPtr WriteRights(const std::u16string& names) {
  auto c = std::make_unique<cSetupInstChkWriteRights>();
  c->FCheckType = kAllSetupCheckTypes;
  c->FFileName = Files(sptBrellock, names);
  return c;
}

// Several names are separated by ';'. Every name is tested, and the text left after a failure
// names the last file that failed, not the first.
CheckPtr FileExists(TSetupExistCheck exist, const std::u16string& names) {
  auto c = std::make_unique<cSetupInstChkFileExists>();
  c->FCheckType = kAllSetupCheckTypes;
  c->FExistCheck = exist;
  c->FFileName = Files(sptBrellock, names);
  return c;
}

// Section and key match without regard to case, but the value is compared with its case. One pair
// of quotes around the stored value is dropped before comparing.
CheckPtr IniEntry(TSetupExistCheck exist, const std::u16string& files, const std::u16string& section,
             const std::u16string& key, const std::u16string& value) {
  auto c = std::make_unique<cSetupInstChkIniEntryExists>();
  c->FCheckType = kAllSetupCheckTypes;
  c->FExistCheck = exist;
  c->FFileName = Files(sptBrellock, files);
  c->FIniSection = section;
  c->FIniKey = key;
  c->FValue = value;
  return c;
}

// FLinkedSet is the id of another set in the same list. An id that no set has passes. The test
// adds set 900, which fails, and set 950, which links to itself.
CheckPtr Link(int32_t set) {
  auto c = std::make_unique<cSetupInstChkLinkEle>();
  c->FCheckType = kAllSetupCheckTypes;
  c->FLinkedSet = set;
  return c;
}

// Each member is released into FOrList, so the OR list takes over the raw pointers and the vector
// is left holding nulls.
CheckPtr Or(std::vector<CheckPtr> members) {
  auto c = std::make_unique<cSetupInstChkOrList>();
  c->FCheckType = kAllSetupCheckTypes;
  for (auto& m : members) c->FOrList.Add(m.release());
  return c;
}

// SetUp fills the exe folder with the files the cases test. The last assertion of the first test
// expects exactly these five names afterwards.
class CheckKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    qeltest::WriteFileBytes(ctx_.ExeFile("present.txt"), "x");
    // The sub folder shows that a folder counts neither as an existing file nor as a file that
    // write rights can create.
    ASSERT_EQ(mkdir(ctx_.ExeFile("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink(ctx_.ExeFile("present.txt").c_str(), ctx_.ExeFile("link.txt").c_str()), 0);
    // gone.txt is never created, so dangling.txt points at nothing and fails the must-exist test
    // even though the link itself is there.
    ASSERT_EQ(symlink(ctx_.ExeFile("gone.txt").c_str(), ctx_.ExeFile("dangling.txt").c_str()), 0);
    // Lines end in CRLF. Empty gives a key with an empty value, and Quoted is stored in quotes.
    // The Umlaut value is written as raw single bytes above 0x7F so that the 8-bit case can
    // compare it with the Unicode value it expects.
    qeltest::WriteFileBytes(ctx_.ExeFile("app.ini"),
                            "[Sec]\r\nKey=Wert\r\nEmpty=\r\nQuoted=\"Wert\"\r\nUmlaut=Gr\xFC\xDF\x65\r\n");
  }

  KindsContext ctx_;
  // Passed to every Evaluate call as the menu item the checks run for.
  cMenuItem item_;
};

}  // namespace

// Each case becomes its own set, with id equal to its index plus one. The whole list goes through
// the writer and reader before anything is evaluated, so every kind is tested on its read-back
// form.
TEST_F(CheckKinds, EachKindPassesAndFailsWithItsText) {
  struct Case {
    const char* what;
    std::function<std::vector<CheckPtr>()> checks;
    bool passes;
    // The same text is also expected from the suggestion run.
    std::u16string text;  // the failure text of update and new runs
  };
  const String exe = Utf8ToUnicode(ctx_.exeDir());
  const String ini = ctx_.Exe(u"app.ini");
  // The common prefix of every failure text for app.ini. The key, the wanted value and the found
  // value follow it, and the found value is empty when the file is missing.
  const std::u16string iniHead = u"IniDatei-Wert Datei=" + ini + u" Section=Sec Key=";
  // Cases worth noting: an existence value of 7 behaves like secNone. With an empty wanted value,
  // must-not fails when the key is missing or empty and passes only when the key holds a value.
  // When both members of an OR fail, the text is the one from the later member.
  const std::vector<Case> cases = {
      {"data folder exists", [] { return CheckList(QELDir()); }, true, u""},
      {"administrator not needed", [] { return CheckList(Admin(false)); }, true, u""},
      {"administrator as root", [] { return CheckList(Admin(true)); }, geteuid() == 0,
       geteuid() == 0 ? u"" : u"Der angemeldete Benutzer ist kein Administrator"},
      {"write rights: existing file", [] { return CheckList(WriteRights(u"present.txt")); }, true, u""},
      {"write rights: new file", [] { return CheckList(WriteRights(u"new.txt")); }, true, u""},
      {"write rights: folder missing", [] { return CheckList(WriteRights(u"nodir\\new.txt")); }, false,
       u"Die Datei " + ctx_.Exe(u"nodir\\new.txt") + u" kann nicht erzeugt werden"},
      {"write rights: a folder is no file", [] { return CheckList(WriteRights(u"sub")); }, false,
       u"Die Datei " + ctx_.Exe(u"sub") + u" kann nicht erzeugt werden"},
      {"write rights: probe", [] { return CheckList(WriteRights(u"")); }, true, u""},
      {"must exist: present", [] { return CheckList(FileExists(secMustExist, u"present.txt")); }, true, u""},
      {"must exist: first missing", [] { return CheckList(FileExists(secMustExist, u"missing.txt;present.txt")); }, false,
       u"Datei " + ctx_.Exe(u"missing.txt") + u" ist nicht vorhanden"},
      {"must exist: the later failure's text", [] { return CheckList(FileExists(secMustExist, u"m1.txt;m2.txt")); },
       false, u"Datei " + ctx_.Exe(u"m2.txt") + u" ist nicht vorhanden"},
      {"must exist: a folder is no file", [] { return CheckList(FileExists(secMustExist, u"sub")); }, false,
       u"Datei " + ctx_.Exe(u"sub") + u" ist nicht vorhanden"},
      {"must exist: a link is followed", [] { return CheckList(FileExists(secMustExist, u"link.txt")); }, true, u""},
      {"must exist: a dangling link", [] { return CheckList(FileExists(secMustExist, u"dangling.txt")); }, false,
       u"Datei " + ctx_.Exe(u"dangling.txt") + u" ist nicht vorhanden"},
      {"must not exist: present", [] { return CheckList(FileExists(secDontExist, u"present.txt")); }, false,
       u"Datei " + ctx_.Exe(u"present.txt") + u" existiert bereits"},
      {"must not exist: missing", [] { return CheckList(FileExists(secDontExist, u"missing.txt")); }, true, u""},
      {"no existence test", [] { return CheckList(FileExists(secNone, u"missing.txt")); }, true, u""},
      {"other existence value", [] { return CheckList(FileExists(static_cast<TSetupExistCheck>(7), u"missing.txt")); },
       true, u""},
      {"ini must: equal", [] { return CheckList(IniEntry(secMustExist, u"app.ini", u"Sec", u"Key", u"Wert")); }, true, u""},
      {"ini must: names without case", [] { return CheckList(IniEntry(secMustExist, u"app.ini", u"sec", u"KEY", u"Wert")); },
       true, u""},
      {"ini must: one pair of quotes dropped",
       [] { return CheckList(IniEntry(secMustExist, u"app.ini", u"Sec", u"Quoted", u"Wert")); }, true, u""},
      {"ini must: 8-bit value", [] { return CheckList(IniEntry(secMustExist, u"app.ini", u"Sec", u"Umlaut", u"Grüße")); }, true,
       u""},
      {"ini must: value case regarded", [] { return CheckList(IniEntry(secMustExist, u"app.ini", u"Sec", u"Key", u"wert")); },
       false, iniHead + u"Key Gewünschter Wert=wert stimmt nicht mit dem gefundenen Wert Wert überein!"},
      {"ini must: file missing", [] { return CheckList(IniEntry(secMustExist, u"none.ini", u"Sec", u"Key", u"Wert")); }, false,
       u"IniDatei-Wert Datei=" + ctx_.Exe(u"none.ini") +
           u" Section=Sec Key=Key Gewünschter Wert=Wert stimmt nicht mit dem gefundenen Wert  überein!"},
      {"ini must not: set", [] { return CheckList(IniEntry(secDontExist, u"app.ini", u"Sec", u"Key", u"Wert")); }, false,
       iniHead + u"Key Gewünschter Wert=Wert ist bereits gesetzt!"},
      {"ini must not, empty value: key missing", [] { return CheckList(IniEntry(secDontExist, u"app.ini", u"Sec", u"No", u"")); },
       false, iniHead + u"No Gewünschter Wert= ist bereits gesetzt!"},
      {"ini must not, empty value: key empty",
       [] { return CheckList(IniEntry(secDontExist, u"app.ini", u"Sec", u"Empty", u"")); }, false,
       iniHead + u"Empty Gewünschter Wert= ist bereits gesetzt!"},
      {"ini must not, empty value: key set", [] { return CheckList(IniEntry(secDontExist, u"app.ini", u"Sec", u"Key", u"")); },
       true, u""},
      {"ini: no test", [] { return CheckList(IniEntry(secNone, u"app.ini", u"Sec", u"Key", u"x")); }, true, u""},
      {"link to a missing set", [] { return CheckList(Link(999)); }, true, u""},
      {"link to a failing set", [] { return CheckList(Link(900)); }, false,
       u"Datei " + ctx_.Exe(u"linked.txt") + u" ist nicht vorhanden"},
      {"or: the second passes",
       [] { return CheckList(Or(CheckList(FileExists(secMustExist, u"a.txt"), FileExists(secMustExist, u"present.txt")))); },
       true, u""},
      {"or: both fail",
       [] { return CheckList(Or(CheckList(FileExists(secMustExist, u"a.txt"), FileExists(secMustExist, u"b.txt")))); }, false,
       u"Datei " + ctx_.Exe(u"b.txt") + u" ist nicht vorhanden"},
  };

  // Sets 900 and 950 sit far above the case ids, which run from 1 up to the number of cases, so
  // the two ranges cannot collide.
  cSetupInstallCheckList built;
  built.AddSet(MakeSet(900, u"Verlinkt", CheckList(FileExists(secMustExist, u"linked.txt"))));
  built.AddSet(MakeSet(950, u"Selbst", CheckList(Link(950))));
  // checks() is called exactly once per case, because each call builds new check objects that the
  // set then owns.
  for (size_t i = 0; i < cases.size(); ++i)
    built.AddSet(MakeSet(static_cast<int32_t>(i + 1), Utf8ToUnicode(cases[i].what), cases[i].checks()));
  // The count assertion makes sure no set was lost in the round trip before the loop looks sets up
  // by id.
  std::unique_ptr<cSetupInstallCheckList> list = WrittenAndRead(built);
  ASSERT_EQ(list->Count(), built.Count());

  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const int32_t set = static_cast<int32_t>(i + 1);
    for (TSetupCheckType type : {sctUpdate, sctNew}) {
      // Update and new must agree on both the result and the failure text.
      const Outcome o = Evaluate(*list, set, type, &item_);
      EXPECT_EQ(o.success, c.passes) << c.what << " type " << int(type);
      EXPECT_EQ(UnicodeToUtf8(o.text), UnicodeToUtf8(c.text)) << c.what << " type " << int(type);
    }
    // No kind but the version/date check recommends: a suggestion run never
    // succeeds; a failure still records its text.
    const Outcome s = Evaluate(*list, set, sctInstallVorschlag, &item_);
    // Each case passes its own text along, including the empty text of passing cases.
    EXPECT_FALSE(s.success) << c.what;
    EXPECT_EQ(UnicodeToUtf8(s.text), UnicodeToUtf8(c.text)) << c.what;
  }
  // A set that links to itself ends at the nesting bound, naming the set.
  for (TSetupCheckType type : {sctInstallVorschlag, sctUpdate, sctNew}) {
    // Set 950 links to itself, so evaluation recurses until the nesting bound of 32 stops it. This
    // happens the same way for all three run types.
    const Outcome o = Evaluate(*list, 950, type, &item_);
    EXPECT_FALSE(o.success);
    EXPECT_EQ(o.text, u"Die Prüfliste 950 \"Selbst\" ist mehr als 32 Listen tief verschachtelt (Link auf sich selbst?)");
  }
  // Creating and probing leave nothing behind.
  EXPECT_EQ(qeltest::FolderNames(ctx_.exeDir()),
            (std::vector<std::string>{"app.ini", "dangling.txt", "link.txt", "present.txt", "sub"}));
}

// The registry value Dir points the data folder check at a folder that does not exist.
TEST_F(CheckKinds, MissingDataFolderNamesIt) {
  const std::string missing = ctx_.dataDir() + "/none";
  ASSERT_TRUE(platform::RegSetString(platform::RegHive::kCurrentUser, "Software\\Qelmont Systems\\Config", "Dir",
                                     missing));
  // The check singletons are dropped before the list is built, so the check runs after the
  // registry write and does not reuse an instance made earlier.
  ReleaseCheckSingletons();
  cSetupInstallCheckList list;
  list.AddSet(MakeSet(1, u"QEL", CheckList(QELDir())));
  // One update run is enough, since the data folder check is not tied to any single run type.
  const Outcome o = Evaluate(list, 1, sctUpdate, &item_);
  EXPECT_FALSE(o.success);
  // "ni dcht" as the system has always written it.
  EXPECT_EQ(o.text, u"Das Installationsverzeichnis >" + Utf8ToUnicode(missing) + u"< ist ni dcht vorhanden");
}
