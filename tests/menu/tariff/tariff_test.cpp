// The tariff-year test of menu entries with its two dialogs answered from
// the event loop.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/text/codec.h"
#include "menu/tariff/TFrmSetTarJahr.h"
#include "menu/tariff/TFrmTarJahrExistiertNicht.h"
#include "menu/tariff/cTarifJahre.h"
#include "menu/translate/cMenuTranslater.h"
#include "platform/qt/form.h"
#include "support/dialog_driver.h"
#include "tests/testsupport/arg_record.h"
#include "tests/menu/translate/support/translate_fixture.h"

namespace {

using dialogtest::DialogDriver;
using platform::qt::TForm;

// Every test starts with installation years 7 and 23, user AB and current year 07 in that user's
// BLINITAB.INI, both dialogs enabled, and a driver that counts any modal window that no step
// expects.
class TariffYears : public translatetest::TranslateTest {
 protected:
  void SetUp() override {
    TranslateTest::SetUp();
    // The show flags are static and a "don't show again" tick clears them, so each test sets them
    // back before it runs.
    TFrmTarJahrExistiertNicht::SetShowDialogFlag(true);
    TFrmSetTarJahr::SetShowDialogFlag(true);
    WriteDataFile("BLINIT.INI", u"[LOGIN]\r\nUserKuerz=AB\r\n[TarifJahr]\r\nT1=7\r\nT2=23\r\n");
    WriteDataFile("BLINITAB.INI", u"[Login]\r\nOffTarifJahr=07\r\n");
  }
  // Raw bytes of the user's file, compared before and after a call to prove that a dialog answer
  // wrote nothing.
  std::string UserIni() const { return qeltest::ReadFileBytes(DataFile("BLINITAB.INI")); }

  TForm owner_;
  cTarifJahre years_;
  // Declared last, the driver is destroyed first, so its timer stops before the form and the years
  // are gone.
  DialogDriver driver_;
};

TEST_F(TariffYears, AnEntryWithoutYearOrWithTheCurrentOneRunsWithoutDialog) {
  EXPECT_TRUE(years_.doTarifJahrTest(&owner_, u""));
  EXPECT_TRUE(years_.doTarifJahrTest(&owner_, u"07"));  // "7" of the installation is "07"
  EXPECT_EQ(driver_.unexpected(), 0);
}

// Year 24 exists only in the rewritten BLINIT.INI, so it is found only because the years are read
// again; the list then holds all three entries.
TEST_F(TariffYears, AYearAddedMeanwhileIsFoundWithoutDialog) {
  EXPECT_TRUE(years_.doesTarJahrExist(&owner_, u"23"));
  WriteDataFile("BLINIT.INI", u"[LOGIN]\r\nUserKuerz=AB\r\n[TarifJahr]\r\nT1=7\r\nT2=23\r\nT3=24\r\n");
  EXPECT_TRUE(years_.doesTarJahrExist(&owner_, u"24"));
  EXPECT_EQ(years_.TarJahre().Count(), 3);
  EXPECT_EQ(driver_.unexpected(), 0);
}

// Year 23 is known but not current. Abort returns false and Install returns true, and neither
// writes anything; only "Tarifjahr setzen" stores 23 in the user's file and makes it the current
// year.
TEST_F(TariffYears, AKnownYearThatIsNotCurrentAsksToSetIt) {
  const std::string before = UserIni();
  String shownTitle;
  // The step is queued before the call that shows the dialog modally; the driver's timer runs it
  // from within that modal loop.
  driver_.Next<TFrmSetTarJahr>([&](TFrmSetTarJahr* dialog) {
    shownTitle = dialog->LabTarJahrTit->text().toStdU16String() + u"|" +
                 dialog->LabTarInfo->text().toStdU16String() + u"|" + dialog->LabSetInfo->text().toStdU16String();
    dialog->ButAbort->click();
  });
  EXPECT_FALSE(years_.doTarifJahrTest(&owner_, u"23"));
  EXPECT_EQ(shownTitle,
            u"Es wird empfohlen, in das Tarifjahr 23 zu installieren.|Das aktuelle Tarifjahr ist nicht das "
            u"Tarifjahr 23.|\"Tarifjahr setzen\" macht das Tarifjahr 23 zum aktuellen, damit die Daten dort "
            u"installiert werden.");
  EXPECT_EQ(UserIni(), before);

  driver_.Next<TFrmSetTarJahr>([](TFrmSetTarJahr* dialog) { dialog->ButInstall->click(); });
  EXPECT_TRUE(years_.doTarifJahrTest(&owner_, u"23"));
  EXPECT_EQ(UserIni(), before);

  driver_.Next<TFrmSetTarJahr>([](TFrmSetTarJahr* dialog) { dialog->ButSetTarifjahr->click(); });
  EXPECT_TRUE(years_.doTarifJahrTest(&owner_, u"23"));
  EXPECT_NE(UserIni().find("OffTarifJahr=23"), std::string::npos);
  EXPECT_EQ(cMenuTranslater::getInstance()->MiniLogin()->GetAktTarifJahr(), u"23");
  EXPECT_EQ(driver_.ran(), 3);
  EXPECT_EQ(driver_.unexpected(), 0);
}

TEST_F(TariffYears, DontShowAgainOnTheSetDialogInstallsWithoutChangingTheYear) {
  driver_.Next<TFrmSetTarJahr>([](TFrmSetTarJahr* dialog) {
    dialog->ChkDontShowMsg->setChecked(true);
    dialog->ButInstall->click();
  });
  EXPECT_TRUE(years_.doTarifJahrTest(&owner_, u"23"));
  // The tick cleared the static flag, so the second call passes year 23 with no dialog while 07
  // stays current; ran() confirms that only one dialog appeared.
  EXPECT_FALSE(TFrmSetTarJahr::ShowDialogFlag());
  EXPECT_TRUE(years_.doTarifJahrTest(&owner_, u"23"));
  EXPECT_EQ(cMenuTranslater::getInstance()->MiniLogin()->GetAktTarifJahr(), u"07");
  EXPECT_EQ(driver_.ran(), 1);
  EXPECT_EQ(driver_.unexpected(), 0);
}

// Year 31 is not among the installation's years, so the other dialog appears. Abort returns false,
// Install returns true, and the user's file is unchanged.
TEST_F(TariffYears, AnUnknownYearRunsOnlyWithInstallierenAndWritesNothing) {
  const std::string before = UserIni();
  String title;
  driver_.Next<TFrmTarJahrExistiertNicht>([&](TFrmTarJahrExistiertNicht* dialog) {
    title = dialog->LabTitel->text().toStdU16String();
    dialog->ButAbort->click();
  });
  EXPECT_FALSE(years_.doTarifJahrTest(&owner_, u"31"));
  EXPECT_EQ(title, u"Es wird empfohlen, in das Tarifjahr 31 zu installieren.");

  driver_.Next<TFrmTarJahrExistiertNicht>(
      [](TFrmTarJahrExistiertNicht* dialog) { dialog->ButInstall->click(); });
  EXPECT_TRUE(years_.doTarifJahrTest(&owner_, u"31"));
  EXPECT_EQ(UserIni(), before);
  EXPECT_EQ(driver_.ran(), 2);
  EXPECT_EQ(driver_.unexpected(), 0);
}

// After one ticked answer, every further unknown year passes without a dialog for the rest of the
// run.
TEST_F(TariffYears, DontShowAgainPassesUnknownYearsForTheRun) {
  driver_.Next<TFrmTarJahrExistiertNicht>([](TFrmTarJahrExistiertNicht* dialog) {
    dialog->ChkDontShowMsg->setChecked(true);
    dialog->ButInstall->click();
  });
  EXPECT_TRUE(years_.doTarifJahrTest(&owner_, u"31"));
  EXPECT_FALSE(TFrmTarJahrExistiertNicht::ShowDialogFlag());
  EXPECT_TRUE(years_.doTarifJahrTest(&owner_, u"32"));
  EXPECT_TRUE(years_.doTarifJahrTest(&owner_, u"33"));
  EXPECT_EQ(driver_.ran(), 1);
  EXPECT_EQ(driver_.unexpected(), 0);
}

TEST_F(TariffYears, TarifjahrAnlegenStartsTheQuotationProgramAndStaysOpen) {
  // The quotation program is a symlink named pexo32 in the EXEPfad folder that points to the
  // argument recorder; its record file is passed in QEL_RECORD_FILE.
  const std::string folder = dir_.file("Kv Programme");
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(QEL_ARG_RECORDER, folder + "/pexo32");
  WriteDataFile("BLINIT.INI", u"[LOGIN]\r\nUserKuerz=AB\r\nEXEPfad=" + Utf8ToUnicode(folder) + u"\r\n");
  const std::string record = dir_.file("record");
  setenv("QEL_RECORD_FILE", record.c_str(), 1);

  bool stillOpen = false;
  // Both steps act on the same dialog: pressing Create starts the program, and the second step
  // finds the dialog still visible.
  driver_.Next<TFrmTarJahrExistiertNicht>(
      [](TFrmTarJahrExistiertNicht* dialog) { dialog->ButCreateTarifjahr->click(); });
  driver_.Next<TFrmTarJahrExistiertNicht>([&](TFrmTarJahrExistiertNicht* dialog) {
    stillOpen = dialog->isVisible();
    dialog->ButAbort->click();
  });
  EXPECT_FALSE(years_.doTarifJahrTest(&owner_, u"24"));
  EXPECT_TRUE(stillOpen);
  const std::vector<std::string> recorded = qeltest::AwaitArgRecord(record);
  ASSERT_EQ(recorded.size(), 1u);  // the working folder only: no arguments
  EXPECT_EQ(driver_.unexpected(), 0);
}

// Language 2 picks section TFrmSetTarJahr-2; the @ in the label becomes the year 23, and Abort
// makes showDialog return mrCancel.
TEST_F(TariffYears, TheDialogsAreTranslatedFromMenuIni) {
  WriteMenuIni(
      u"[Opt]\r\nSprache=2\r\n[TFrmSetTarJahr-2]\r\nTFrmSetTarJahr=Définir l'année\r\n"
      u"LabTarJahrTit=Installer dans l'année @ est recommandé.\r\nButAbort=Annuler\r\n");
  String caption, title, abort;
  driver_.Next<TFrmSetTarJahr>([&](TFrmSetTarJahr* dialog) {
    caption = dialog->Caption();
    title = dialog->LabTarJahrTit->text().toStdU16String();
    abort = dialog->ButAbort->text().toStdU16String();
    dialog->ButAbort->click();
  });
  EXPECT_EQ(TFrmSetTarJahr::showDialog(&owner_, u"23"), platform::qt::mrCancel);
  EXPECT_EQ(caption, u"Définir l'année");
  EXPECT_EQ(title, u"Installer dans l'année 23 est recommandé.");
  EXPECT_EQ(abort, u"Annuler");
}

}  // namespace
