// The translator: the dialog language, the text rules, windows of platform
// controls translated from "menu.ini", design mode and the message
// translator.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "core/strings/Conversions.h"
#include "core/text/codec.h"
#include "menu/translate/TQELTranslate.h"
#include "menu/translate/cMenuTranslater.h"
#include "platform/qt/controls.h"
#include "platform/qt/form.h"
#include "support/translate_fixture.h"

namespace translatetest {
namespace {

using namespace platform::qt;

// A check box class of the program's own.
class TOwnCheckBox : public TCheckBox {
 public:
  using TCheckBox::TCheckBox;
};

// A window of every kind the translator knows, in German.
class TFrmSample : public TForm {
 public:
  // German captions for each control kind. After translation, the label inside the radio group and
  // the edit's text must stay as they are, while the group box's label must change.
  TFrmSample() {
    SetName(u"TFrmSample");
    SetCaption(u"Prüfung");
    button = new TButton(this, this, u"ButOk");
    button->setText("Ok");
    check = new TOwnCheckBox(this, this, u"ChkAll");
    check->setText("Alle");
    label = new TLabel(this, this, u"LabInfo");
    label->setText("Hinweis");
    group = new TGroupBox(this, this, u"GrpLang");
    group->setTitle("Sprache");
    groupLabel = new TLabel(group, group, u"LabInGroup");  // owned by the group box
    groupLabel->setText("Innen");
    radios = new TRadioGroup(this, this, u"RadKind");
    radios->setTitle("Art");
    radios->SetItems({u"Neu", u"Update"});
    radioLabel = new TLabel(radios, radios, u"LabInRadios");  // not visited
    radioLabel->setText("Bleibt");
    header = new THeaderControl(this, this, u"HdrCols");
    header->AddSection(u"Name");
    header->AddSection(u"Wert");
    edit = new TEdit(this, this, u"EdName");
    edit->setText("Eingabe");
  }

  TButton* button;
  TOwnCheckBox* check;
  TLabel* label;
  TGroupBox* group;
  TLabel* groupLabel;
  TRadioGroup* radios;
  TLabel* radioLabel;
  THeaderControl* header;
  TEdit* edit;
};

class Translate : public TranslateTest {};

// A nonzero Sprache in [Opt] wins. A value of 0, a missing key or an empty file falls back to the
// locale: French gives 2, Italian 3, anything else 1. The values 120 and -2 give 1 even with a
// French locale, yet 99 is kept.
TEST_F(Translate, TheLanguageComesFromTheFileElseFromTheLocale) {
  struct Case {
    const char16_t* ini;
    const char* lang;
    int32_t expected;
  };
  const Case cases[] = {
      {u"[Opt]\r\nSprache=0\r\n", "fr_CH.UTF-8", 2},
      {u"[Opt]\r\nSprache=0\r\n", "it_IT", 3},
      {u"", "fr", 2},
      {u"[Opt]\r\n", "de_CH.UTF-8", 1},
      {u"[Opt]\r\nSprache=0\r\n", "C", 1},
      {u"[Opt]\r\nSprache=0\r\n", nullptr, 1},
      {u"[Opt]\r\nSprache=120\r\n", "fr_CH.UTF-8", 1},
      {u"[Opt]\r\nSprache=-2\r\n", "it_IT", 1},
      {u"[Opt]\r\nSprache=3\r\n", "fr_CH", 3},
      {u"[Opt]\r\nSprache=99\r\n", "fr_CH", 99},
  };
  for (const Case& c : cases) {
    WriteMenuIni(c.ini);
    SetLanguage(c.lang);
    TQELTranslate translator(nullptr);
    translator.SetIniFile(u"menu.ini");
    // The case is streamed with the failure so that a failing round can be told apart from the
    // others.
    EXPECT_EQ(translator.Sprache(), c.expected) << UnicodeToUtf8(c.ini) << (c.lang ? c.lang : "(none)");
    EXPECT_EQ(translator.StrSprache(), IntToString(c.expected));
  }
}

// A value that starts with an apostrophe loses the outer pair, keeps its blanks and turns '' into
// one apostrophe. Without a leading apostrophe, '' stays doubled, and a lone apostrophe gives
// empty. The default argument goes through the same rule.
TEST_F(Translate, ApostrophesQuoteATextThatBeginsWithOne) {
  WriteMenuIni(
      u"[Opt]\r\nSprache=1\r\n[StringTable-1]\r\n"
      u"Blanks='  Datei @ fehlt  '\r\nInner=It''s\r\nQuoted='It''s'\r\nUmlaut=Größe ändern\r\n"
      u"Empty=\r\nLone='\r\n");
  TQELTranslate translator(nullptr);
  translator.SetIniFile(u"menu.ini");
  EXPECT_EQ(translator.GetString(u"Blanks", u"-"), u"  Datei @ fehlt  ");
  EXPECT_EQ(translator.GetString(u"Inner", u"-"), u"It''s");
  EXPECT_EQ(translator.GetString(u"Quoted", u"-"), u"It's");
  EXPECT_EQ(translator.GetString(u"Umlaut", u"-"), u"Größe ändern");
  EXPECT_EQ(translator.GetString(u"Empty", u"-"), u"");
  EXPECT_EQ(translator.GetString(u"Lone", u"-"), u"");
  EXPECT_EQ(translator.GetString(u"Missing", u"'Vor''gabe'"), u"Vor'gabe");
}

// Keys in [CLASS-LANG] are the control name for captions, and the name plus an index for radio
// items and header sections. The check box subclass is handled as a check box and the group box's
// child is translated; the radio group's child and the edit are not.
TEST_F(Translate, AWindowIsTranslatedByKindUpTheClassChain) {
  WriteMenuIni(
      u"[Opt]\r\nSprache=2\r\n"
      u"[TFrmSample-2]\r\nTFrmSample=Contrôle\r\nButOk=D'accord\r\nChkAll=Tous\r\nLabInfo=Remarque\r\n"
      u"GrpLang=Langue\r\nLabInGroup=Dedans\r\nRadKind=Genre\r\nRadKind0=Nouveau\r\nRadKind1=Mise à jour\r\n"
      u"LabInRadios=Change\r\nHdrCols0=Nom\r\nHdrCols1=Valeur\r\nEdName=Texte\r\n"
      u"[TFrmSample-1]\r\nButOk=Gut\r\n");
  TFrmSample form;
  TQELTranslate* translator = TQELTranslate::GetInstance(&form, u"menu.ini");
  EXPECT_EQ(translator->Owner(), &form);
  EXPECT_EQ(form.Caption(), u"Contrôle");
  EXPECT_EQ(form.button->text().toStdU16String(), u"D'accord");
  EXPECT_EQ(form.check->text().toStdU16String(), u"Tous");
  EXPECT_EQ(form.label->text().toStdU16String(), u"Remarque");
  EXPECT_EQ(form.group->title().toStdU16String(), u"Langue");
  EXPECT_EQ(form.groupLabel->text().toStdU16String(), u"Dedans");
  EXPECT_EQ(form.radios->title().toStdU16String(), u"Genre");
  EXPECT_EQ(form.radios->Items(), (std::vector<std::u16string>{u"Nouveau", u"Mise à jour"}));
  EXPECT_EQ(form.radioLabel->text().toStdU16String(), u"Bleibt");
  EXPECT_EQ(form.header->SectionText(0), u"Nom");
  EXPECT_EQ(form.header->SectionText(1), u"Valeur");
  EXPECT_EQ(form.edit->text().toStdU16String(), u"Eingabe");

  // Another language translates again; a missing key keeps the caption.
  translator->SetSprache(1);
  EXPECT_EQ(form.button->text().toStdU16String(), u"Gut");
  EXPECT_EQ(form.label->text().toStdU16String(), u"Remarque");
}

// Without menu.ini the language still follows the locale, 2 for French, but windows and messages
// keep their built-in German texts, and no menu.ini is created.
TEST_F(Translate, WithoutMenuIniEverythingStaysGerman) {
  SetLanguage("fr_CH.UTF-8");
  TFrmSample form;
  TQELTranslate* translator = TQELTranslate::GetInstance(&form, u"menu.ini");
  EXPECT_EQ(translator->Sprache(), 2);
  EXPECT_EQ(form.Caption(), u"Prüfung");
  EXPECT_EQ(form.button->text().toStdU16String(), u"Ok");
  EXPECT_EQ(form.radios->Items(), (std::vector<std::u16string>{u"Neu", u"Update"}));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("prog/menu.ini")));
  cMenuTranslater* messages = cMenuTranslater::getInstance();
  EXPECT_EQ(messages->getTheTransString(MenuMessages::ErrorUserIsNotAdmin),
            u"Der angemeldete Benutzer ist kein Administrator");
  EXPECT_EQ(messages->replaceTransString(MenuMessages::QELDirectoryNotFound, u"C:\\QEL"),
            u"Das Installationsverzeichnis >C:\\QEL< ist ni dcht vorhanden");
  EXPECT_EQ(messages->Sprache(), 2);
}

// One shared message translator reads [StringTable-2]. replaceTransString fills only the first @,
// and a key absent from that table falls back to the built-in German, not to [StringTable-1].
TEST_F(Translate, TheMessageTranslatorReadsTheStringTableOfItsLanguage) {
  WriteMenuIni(
      u"[Opt]\r\nSprache=2\r\n[StringTable-2]\r\nErrorFileExists=Le fichier @ existe déjà (@)\r\n"
      u"[StringTable-1]\r\nErrorFileExists=Falsch\r\n");
  cMenuTranslater* messages = cMenuTranslater::getInstance();
  EXPECT_EQ(messages->Sprache(), 2);
  EXPECT_EQ(messages->replaceTransString(MenuMessages::ErrorFileExists, u"X.DAT"),
            u"Le fichier X.DAT existe déjà (@)");
  EXPECT_EQ(messages->getTheTransString(MenuMessages::ErrorFileExistsNot), u"Datei @ ist nicht vorhanden");
  EXPECT_EQ(cMenuTranslater::getInstance(), messages);
  EXPECT_NE(messages->MiniLogin(), nullptr);
}

// The form stays German while language 1 has no section. After the file switches to 3,
// TestForChangedSprache reports the change and the form is translated again.
TEST_F(Translate, AChangedLanguageIsFoundAndTranslated) {
  WriteMenuIni(u"[Opt]\r\nSprache=1\r\n[TFrmSample-3]\r\nButOk=Bene\r\n");
  TFrmSample form;
  TQELTranslate* translator = TQELTranslate::GetInstance(&form, u"menu.ini");
  EXPECT_FALSE(translator->TestForChangedSprache());
  EXPECT_EQ(form.button->text().toStdU16String(), u"Ok");
  WriteMenuIni(u"[Opt]\r\nSprache=3\r\n[TFrmSample-3]\r\nButOk=Bene\r\n");
  EXPECT_TRUE(translator->TestForChangedSprache());
  EXPECT_EQ(translator->Sprache(), 3);
  EXPECT_EQ(form.button->text().toStdU16String(), u"Bene");
}

// Design mode works on "menu.ini" of the working folder.
class DesignMode : public TranslateTest {
 protected:
  // The working folder belongs to the whole process, so TearDown must restore it, or later tests
  // would run inside this test's temporary folder.
  void SetUp() override {
    TranslateTest::SetUp();
    std::filesystem::create_directories(dir_.file("work"));
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.file("work"));
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    TranslateTest::TearDown();
  }
  std::filesystem::path old_;
};

// Design mode adds sections for languages 1 to 3 to work/menu.ini and fills every missing caption
// with its German text. It keeps keys that already exist and leaves out the radio group's child
// and the edit.
TEST_F(DesignMode, WritesEveryMissingCaptionInTheThreeLanguagesAndReturns) {
  qeltest::WriteFileBytes(dir_.file("work/menu.ini"),
                          UnicodeToAnsi(u"[Opt]\r\nSprache=2\r\n[TFrmSample-2]\r\nButOk=D'accord\r\n"));
  TFrmSample form;
  TQELTranslate* translator = TQELTranslate::GetInstance(&form, u"menu.ini");
  EXPECT_EQ(form.button->text().toStdU16String(), u"Ok");  // read from the program folder: no file there
  translator->SetDesignMode(true);
  // Back in the language known before (the locale's: German).
  EXPECT_EQ(translator->Sprache(), 1);
  EXPECT_EQ(form.button->text().toStdU16String(), u"Ok");
  translator->SetSprache(2);
  // The French key that was in the working folder's file before design mode is now found there.
  EXPECT_EQ(form.button->text().toStdU16String(), u"D'accord");

  const std::string written = qeltest::ReadFileBytes(dir_.file("work/menu.ini"));
  for (const char* section : {"[TFrmSample-1]", "[TFrmSample-2]", "[TFrmSample-3]"})
    EXPECT_NE(written.find(section), std::string::npos) << section;
  // German captions in Windows-1252, the existing French one kept.
  EXPECT_NE(written.find("TFrmSample=Pr\xFC" "fung\r\n"), std::string::npos);
  EXPECT_NE(written.find("RadKind1=Update\r\n"), std::string::npos);
  EXPECT_NE(written.find("HdrCols0=Name\r\n"), std::string::npos);
  EXPECT_NE(written.find("ButOk=D'accord\r\n"), std::string::npos);
  EXPECT_EQ(written.find("LabInRadios"), std::string::npos);
  EXPECT_EQ(written.find("EdName"), std::string::npos);

  // A missing message key is written with its default.
  translator->SetSprache(1);
  // The default comes back unchanged and lands under the table of the current language, here 1.
  EXPECT_EQ(translator->GetString(u"ErrorFileExists", u"Datei @ existiert bereits"), u"Datei @ existiert bereits");
  EXPECT_NE(qeltest::ReadFileBytes(dir_.file("work/menu.ini"))
                .find("[StringTable-1]\r\nErrorFileExists=Datei @ existiert bereits\r\n"),
            std::string::npos);
  // Design mode never writes the program folder's file.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("prog/menu.ini")));
}

}  // namespace
}  // namespace translatetest
