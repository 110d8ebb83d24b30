// The control translater: the accelerator check and its report, the
// translation pop-up menu and its scaling items, the caller rules.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "forms/TQELApplication.h"
#include "forms/TQELPUrForm.h"
#include "forms/cQELCtrlTranslater.h"
#include "forms/cTransShortCharChecker.h"
#include "platform/qt/guard.h"
#include "platform/qt/menus.h"
#include "platform/qt/message_box.h"
#include "tests/forms/support/forms_test_support.h"
#include "tests/testsupport/message_box_recorder.h"

using namespace platform::qt;
using BoxRecorder = qeltest::ScopedMessageBoxRecorder;

namespace {

// The report for "&Datei" and "&Drucken". There is one line per direction of the clash, each with
// a suggested letter, then a blank line, the "Alternativen" header with no entries and a blank
// line. Last come the accelerators in use (D) and the set after the suggestions, D plus the
// suggested a and r upper-cased and sorted: ADR.
const std::vector<String> kDateiDruckenReport = {
    u"\"&Datei\" <-> \"&Drucken\" Vorschlag: a",
    u"\"&Drucken\" <-> \"&Datei\" Vorschlag: r",
    u"",
    u"Alternativen",
    u"",
    u"Verwendete Zeichen: D",
    u"Verwendet nach Vorschlag: ADR",
};

// Returns the first action whose text is exactly `text`, or nullptr when the menu has none.
QAction* MenuAction(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
  }
  return nullptr;
}

}  // namespace

// The character after the `&` is upper-cased (b→B, ö→Ö). ß has no one-character upper case, so it
// is kept. A trailing `&`, no `&` at all, or an empty caption yields no value.
TEST(ShortCharChecker, TheAcceleratorOfACaption) {
  EXPECT_EQ(cTransShortCharChecker::ShortCharOf(u"&Datei"), u'D');
  EXPECT_EQ(cTransShortCharChecker::ShortCharOf(u"Ab&brechen"), u'B');
  EXPECT_EQ(cTransShortCharChecker::ShortCharOf(u"Gr&ößer"), u'Ö');
  EXPECT_EQ(cTransShortCharChecker::ShortCharOf(u"Ma&ße"), u'ß');  // one to one: ß stays ß
  EXPECT_FALSE(cTransShortCharChecker::ShortCharOf(u"Ende&").has_value());
  EXPECT_FALSE(cTransShortCharChecker::ShortCharOf(u"Datei").has_value());
  EXPECT_FALSE(cTransShortCharChecker::ShortCharOf(u"").has_value());
}

TEST(ShortCharChecker, ReportForTwoCaptionsSharingD) {
  cTransShortCharChecker checker;
  // Returns whether the caption has an accelerator. "Ende&" has none and is not taken.
  EXPECT_TRUE(checker.useLabelWithShortChar(u"&Datei"));
  EXPECT_TRUE(checker.useLabelWithShortChar(u"&Drucken"));
  EXPECT_FALSE(checker.useLabelWithShortChar(u"Ende&"));
  // A checker that has collected nothing reports this fixed sentence instead of an empty report.
  EXPECT_EQ(cTransShortCharChecker().getDublettenResultInfo(), u"Keine doppelten ShortChars!");  // no captions
  // The check moves the collected captions into the report: afterwards `AllLabels` is empty and
  // `Dublicates` holds both captions that share D.
  checker.CheckDubletten();
  EXPECT_EQ(checker.Labels(), kDateiDruckenReport);
  EXPECT_EQ(checker.Dublicates(), (std::vector<String>{u"&Datei", u"&Drucken"}));
  EXPECT_TRUE(checker.AllLabels().empty());
  String expected;
  // The result text is every report line followed by "\r\n", including the blank ones.
  for (const String& line : kDateiDruckenReport) expected += line + u"\r\n";
  EXPECT_EQ(checker.getDublettenResultInfo(), expected);
}

TEST(ShortCharChecker, WithoutDuplicatesTheReportListsAlternativesAndUsedCharacters) {
  cTransShortCharChecker checker;
  // The alternatives are traced as follows. A caption's letters are upper-cased, without its own
  // accelerator and without letters already in use as accelerators (C, S, Ö), each taken once in
  // order of appearance. "Speichern" gives P E I H R N, where C is dropped because "S&chließen"
  // uses it. "Test" is the first of these letters, and the three test letters F, P and H join CSÖ
  // to make CFHPSÖ.
  for (const char16_t* caption : {u"&Öffnen", u"&Speichern", u"S&chließen"}) checker.useLabelWithShortChar(caption);
  checker.CheckDubletten();
  EXPECT_EQ(checker.Labels(), (std::vector<String>{
                                  u"",
                                  u"Alternativen",
                                  u"\"&Öffnen\" Standard: FNE Test: F",
                                  u"\"&Speichern\" Standard: PEIHRN Test: P",
                                  u"\"S&chließen\" Standard: HLIEßN Test: H",
                                  u"",
                                  u"Verwendete Zeichen: CSÖ",
                                  u"Verwendet nach Vorschlag: CFHPSÖ",
                              }));
  EXPECT_EQ(checker.Alternatives().size(), 3u);
  EXPECT_TRUE(checker.Dublicates().empty());
  // `eraseLabel` removes the line equal to the given text, so the eight lines of the report become
  // seven.
  checker.eraseLabel(u"Verwendete Zeichen: CSÖ");
  EXPECT_EQ(checker.Labels().size(), 7u);
}

TEST(ShortCharChecker, UsedCharactersKeepAnAcceleratorBelowTheAmpersand) {
  cTransShortCharChecker checker;
  checker.useLabelWithShortChar(u"&!Alarm");
  checker.useLabelWithShortChar(u"&Xtra");
  checker.CheckDubletten();
  // The second-to-last report line lists the accelerators in use sorted by character code, so '!'
  // comes before 'X'.
  EXPECT_EQ(checker.Labels()[checker.Labels().size() - 2], u"Verwendete Zeichen: !X");
}

// The walk over a shown window: labels, buttons, group boxes and what they
// hold; hidden controls and captions ending in "&" take no part.
TEST(ShortCharChecker, TheWalkOfAShownWindowGivesTheSameReport) {
  // Only shown controls whose caption has an accelerator are collected. The group "Gruppe" has
  // none but its label is still visited. The hidden button, the checkbox ending in `&`, and the
  // hidden group with its button are all left out.
  QWidget window;
  new QPushButton(QStringLiteral("&Datei"), &window);
  auto* group = new QGroupBox(QStringLiteral("Gruppe"), &window);
  new QLabel(QStringLiteral("&Drucken"), group);
  auto* hidden = new QPushButton(QStringLiteral("&Dialog"), &window);
  hidden->hide();
  new QCheckBox(QStringLiteral("Ende&"), &window);
  auto* hidden_group = new QGroupBox(QStringLiteral("&Versteckt"), &window);
  new QPushButton(QStringLiteral("&Drin"), hidden_group);
  hidden_group->hide();

  cTransShortCharChecker unshown;
  // Before the window is shown even its visible-to-be controls are skipped, so nothing is
  // collected.
  unshown.checkForShortChars(&window);  // a window that is not showing gives nothing
  EXPECT_TRUE(unshown.AllLabels().empty());

  formstest::ShowAndWait(&window);
  cTransShortCharChecker checker;
  checker.checkForShortChars(&window);
  EXPECT_EQ(checker.AllLabels(), (std::vector<String>{u"&Datei", u"&Drucken"}));
  checker.CheckDubletten();
  EXPECT_EQ(checker.Labels(), kDateiDruckenReport);
}

TEST(CtrlTranslater, ARightClickOnTheShownHandlerOpensThePopupWhoseCheckShowsTheReport) {
  // Makes forms show their handler so that the right click below has a target; it is switched off
  // again at the end.
  TQELApplication::Instance()->SetShowFormHandler(true);
  struct Dialog : TQELPUrForm {
    Dialog() {
      SetBounds(20, 20, 300, 200);
      (new QPushButton(QStringLiteral("&Datei"), this))->move(10, 60);
      (new QPushButton(QStringLiteral("&Drucken"), this))->move(10, 100);
      QELFormHandler->QEL_TranslateFile = u"MENU.INI";
    }
  };
  std::unique_ptr<Dialog> form(CreateForm<Dialog>());
  formstest::ShowAndWait(form.get());
  // The click at (3,3) lands on the handler. It sets the translater's caller to pop-up, its
  // control to the form and its file name to the form's translate file, then opens the menu.
  QTest::mouseClick(form->QELFormHandler, Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
  cQELCtrlTranslater* translater = cQELCtrlTranslater::getInstance();
  EXPECT_EQ(translater->Caller(), actcPopup);
  EXPECT_EQ(translater->TransCtrl(), form.get());
  EXPECT_EQ(translater->TransDBName(), u"MENU.INI");
  QMenu* popup = translater->PopupMenu()->Menu();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  QStringList texts;
  // Separators are written as "-" so the whole layout of the menu is compared at once: the check
  // item, a separator and the two scaling items.
  for (QAction* a : popup->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(texts, (QStringList{QStringLiteral("ShortChars prüfen"), QStringLiteral("-"), QStringLiteral("-25%"),
                                QStringLiteral("+25%")}));

  // Records each message box instead of showing it, so the test can read caption, flags, owner and
  // text.
  BoxRecorder boxes;
  // The check walks the form and shows the report as one information box owned by the form; the
  // line at 275 is the first line of `kDateiDruckenReport` with its "\r\n".
  MenuAction(popup, QStringLiteral("ShortChars prüfen"))->trigger();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, u"Doppelte ShortChars");
  EXPECT_EQ(boxes.boxes[0].flags, platform::kMbOk | platform::kMbIconInformation);
  EXPECT_EQ(boxes.boxes[0].owner, HandleOf(form.get()));
  EXPECT_NE(boxes.boxes[0].text.find(u"\"&Datei\" <-> \"&Drucken\" Vorschlag: a\r\n"), String::npos);
  // The caller is changed while the check runs and set back to pop-up afterwards.
  EXPECT_EQ(translater->Caller(), actcPopup);  // restored after the check
  popup->hide();
  TQELApplication::Instance()->SetShowFormHandler(false);
}

TEST(CtrlTranslater, PlusAndMinus25PercentScaleTheControlOrSetItsSize) {
  cQELCtrlTranslater* translater = cQELCtrlTranslater::getInstance();
  QWidget fixed;
  fixed.setFixedSize(100, 40);
  translater->ShowTranslatePopupMenu(&fixed, u"");
  QMenu* popup = translater->PopupMenu()->Menu();
  // Scaling a fixed-size control is refused, so the size is set directly, divided by 0.75:
  // 100/0.75 = 133.3 → 133 and 40/0.75 = 53.3 → 53.
  MenuAction(popup, QStringLiteral("+25%"))->trigger();
  EXPECT_EQ(fixed.size(), QSize(133, 53));  // refused scaling: set directly
  popup->hide();

  QWidget panel;
  panel.resize(200, 100);
  auto* child = new QWidget(&panel);
  child->setGeometry(20, 40, 80, 20);
  // The same `popup` pointer is used after the second call, so the translater reuses one menu
  // object.
  translater->ShowTranslatePopupMenu(&panel, u"");
  // "-25%" multiplies by 0.75: panel 200×100 → 150×75, and the child's position and size scale
  // too, (20,40,80,20) → (15,30,60,15).
  MenuAction(popup, QStringLiteral("-25%"))->trigger();
  EXPECT_EQ(panel.size(), QSize(150, 75));
  EXPECT_EQ(child->geometry(), QRect(15, 30, 60, 15));
  popup->hide();
}

TEST(CtrlTranslater, CallerRulesAndTheirMessages) {
  cQELCtrlTranslater* translater = cQELCtrlTranslater::getInstance();
  QWidget control;
  try {
    // `actcNone` is refused at once with a `QEL_Exception`.
    translater->SetCaller(actcNone, &control, u"");
    FAIL() << "no exception";
  } catch (const QEL_Exception& e) {
    EXPECT_EQ(e.Message(), u"Caller = None in cQELCtrlTranslater.SetCaller");
  }
  translater->SetCaller(actcAuto, &control, u"X.INI");
  EXPECT_EQ(translater->TransCtrl(), &control);
  {
    QWidget gone;
    // `gone` is destroyed at the end of the block, so the translater's control reads as absent
    // afterwards.
    translater->SetCaller(actcPopup, &gone, u"");
  }
  // The control is gone and nobody supplies one.
  try {
    translater->TransCtrl();
    FAIL() << "no exception";
  } catch (const QEL_Exception& e) {
    EXPECT_EQ(e.Message(), u"Kein Translatecontrol gesetzt");
  }
  // With no control left, `TransCtrl` asks this callback for one before it would throw.
  translater->OnNeedTransCtrl = [&] { return &control; };
  EXPECT_EQ(translater->TransCtrl(), &control);
  translater->OnNeedTransCtrl = nullptr;

  // The check item run while the caller is not the pop-up.
  translater->SetCaller(actcAuto, &control, u"");
  TMenuItem* check = translater->PopupMenu()->Items().front();
  BoxRecorder boxes;
  // The front item is the check. Clicked while the caller is not the pop-up, it fails; `Guard`
  // reports false and one box carries the message.
  EXPECT_FALSE(Guard([&] { check->Click(); }));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, u"Popupaufruf ohne Caller setzen");
  // For this number the supplied default text comes back unchanged.
  EXPECT_EQ(translater->getMsg(31, u"Das Feld darf nicht leer sein!"), u"Das Feld darf nicht leer sein!");
}

TEST(CtrlTranslater, ActionHelpersCheckTheirSenders) {
  BoxRecorder boxes;
  TComponent root;
  // `root` owns the item and both actions, so they are freed with it; only `item` is deleted
  // early, on purpose.
  auto* item = new TMenuItem(&root);
  item->SetTag(1);
  auto* action = new TAction(&root);
  action->SetTagObject(item);
  // Each helper finds its result through the sender: the action itself, the menu item stored as
  // its tag object, that item's tag (1), or the sender taken as a menu item. Successful lookups
  // show no box.
  EXPECT_EQ(cQELCtrlTranslater::ActionOfSender(action), action);
  EXPECT_EQ(cQELCtrlTranslater::MenuItemOfSender(action), item);
  EXPECT_EQ(cQELCtrlTranslater::MenuItemTagOfSender(action), 1);
  EXPECT_EQ(cQELCtrlTranslater::SenderAsMenuItem(item), item);
  EXPECT_TRUE(boxes.boxes.empty());

  // Each failing lookup returns null or no value and shows one box, which makes five in all: box 0
  // for the item passed as action (caption "TMenuItem", the sender's class), boxes 1 and 2 for the
  // untagged action's tag, box 3 for the action passed as menu item (caption "TAction"), and box 4
  // below.
  EXPECT_EQ(cQELCtrlTranslater::ActionOfSender(item), nullptr);
  auto* untagged = new TAction(&root);
  untagged->SetTag(5);
  EXPECT_EQ(cQELCtrlTranslater::MenuItemOfSender(untagged), nullptr);
  EXPECT_FALSE(cQELCtrlTranslater::MenuItemTagOfSender(untagged).has_value());
  EXPECT_EQ(cQELCtrlTranslater::SenderAsMenuItem(untagged), nullptr);
  // Deleting the item clears the action's reference to it, so the lookup through the action now
  // fails instead of returning a freed pointer.
  delete item;  // the tag of the first action reads as none now
  EXPECT_EQ(cQELCtrlTranslater::MenuItemOfSender(action), nullptr);

  ASSERT_EQ(boxes.boxes.size(), 5u);
  EXPECT_EQ(boxes.boxes[0].text, u"Sender ist keine Action");
  EXPECT_EQ(boxes.boxes[0].caption, u"TMenuItem");
  EXPECT_EQ(boxes.boxes[1].text, u"Tag der Action ist kein MenuItem");
  EXPECT_EQ(boxes.boxes[3].text, u"Sender ist kein MenuItem");
  EXPECT_EQ(boxes.boxes[3].caption, u"TAction");
  EXPECT_EQ(boxes.boxes[4].text, u"Tag der Action ist kein MenuItem");
}

TEST(CtrlTranslater, TheApplicationKeepsTheLanguagesInTheTranslater) {
  TQELApplication* app = TQELApplication::Instance();
  // The application passes both languages on to the translater; `LastSprache` is untouched and
  // keeps -1.
  app->SetDialogSprache(2);
  app->SetProjektSprache(3);
  EXPECT_EQ(cQELCtrlTranslater::getInstance()->DialogSprache(), 2);
  EXPECT_EQ(cQELCtrlTranslater::getInstance()->ProjektSprache(), 3);
  EXPECT_EQ(cQELCtrlTranslater::getInstance()->LastSprache(), -1);
  EXPECT_FALSE(app->GlobalFontName().empty());  // the caption font's face name
}
