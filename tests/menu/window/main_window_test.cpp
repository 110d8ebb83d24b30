// The main window: layouts by the kinds and number of entries, slot order,
// navigation, entry kinds, and its creation errors.
#include "menu/window/TFrmFolio.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QStyle>
#include <chrono>
#include <filesystem>
#include <functional>

#include "core/text/codec.h"
#include "forms/TQELImportHandler.h"
#include "menu/loader/DataLoaderProgress.h"
#include "menu/loader/DataLoaderRegistration.h"
#include "menu/translate/TQELTranslate.h"
#include "menu/ui/TFrmSetupNews.h"
#include "menu/visible/TFrmSetupVorschlaege.h"
#include "menu/visible/cMenuMenuAndChecks.h"
#include "platform/qt/form.h"
#include "tests/menu/tariff/support/dialog_driver.h"
#include "tests/menu/visible/support/menu_fixture.h"
#include "tests/testsupport/message_box_recorder.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using platform::qt::TSpeedButton;

// One entry line: id, parent, caption, program, list-box flag.
struct Line {
  int id;
  int parent;
  std::string caption;
  std::string program = "";
  bool list = false;
  std::string news = "";  // the German news file
  std::string bitmap = "";
};

class MainWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    delete window_;
    cMenuMenuAndChecks::releaseInstance();
  }

  void WriteMenu(const std::vector<Line>& lines) {
    std::string bytes = "\xEF\xBB\xBF";
    for (const Line& l : lines)
      bytes += std::to_string(l.id) + "\t" + std::to_string(l.parent) + "\t" + l.caption + "\t\t\t" + l.program +
               "\t" + l.bitmap + "\t" + (l.list ? "1" : "0") + "\t1\t1\t1\t0\t" + l.news + "\t\t\t\t0\t0\r\n";
    qeltest::WriteFileBytes(folder_.progDir() + "/MENUDATA/QELFOLIO.TXT", bytes);
  }
  // n button entries "E1".."En" on the top level, none of which runs
  // anything.
  void WriteButtons(int n) {
    std::vector<Line> lines;
    for (int i = 1; i <= n; ++i) lines.push_back({i, -1, "E" + std::to_string(i)});
    WriteMenu(lines);
  }
  TFrmFolio* Open() {
    window_ = platform::qt::CreateForm<TFrmFolio>();
    return window_;
  }
  TSpeedButton* Button(int number) const { return window_->RaisingButtons[number - 1]; }
  static std::string Text(const QAbstractButton* b) { return b->text().toStdString(); }

  qeltest::ScopedPlatformRoot root_;
  visibletest::MenuFolder folder_;
  qeltest::ScopedMessageBoxRecorder boxes_;
  TFrmFolio* window_ = nullptr;
};

TEST_F(MainWindowTest, EightButtonsFillTheSlotsColumnsRowByRow) {
  WriteButtons(8);
  TFrmFolio* w = Open();
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_FALSE(w->PanButtons->isHidden());
  EXPECT_TRUE(w->PanListBox->isHidden());
  EXPECT_TRUE(w->ButInstall->isHidden());
  const int order[8] = {1, 2, 4, 3, 5, 7, 6, 8};
  for (int slot = 0; slot < 8; ++slot) {
    EXPECT_EQ(Text(Button(order[slot])), "E" + std::to_string(slot + 1)) << slot;
    EXPECT_FALSE(Button(order[slot])->isHidden());
    EXPECT_EQ(Button(order[slot])->x() < Button(2)->x(), slot % 2 == 0) << slot;
  }
  EXPECT_EQ(w->FDynaButtons.size(), 8u);
}

TEST_F(MainWindowTest, NineButtonsAddARowBelowTheLastAndTheWindowGrows) {
  WriteButtons(8);
  const int eightHigh = Open()->Height();
  delete window_;
  window_ = nullptr;
  cMenuMenuAndChecks::releaseInstance();
  registerStandardDataLoaders();  // the window freed the current loader
  WriteButtons(9);
  TFrmFolio* w = Open();
  ASSERT_EQ(w->FDynaButtons.size(), 10u);
  TSpeedButton* left = w->FDynaButtons[8];
  TSpeedButton* right = w->FDynaButtons[9];
  EXPECT_EQ(left->x(), Button(6)->x());
  EXPECT_EQ(left->y(), Button(6)->y() + Button(6)->height());
  EXPECT_EQ(right->x(), Button(8)->x());
  EXPECT_EQ(right->y(), Button(8)->y() + Button(8)->height());
  EXPECT_EQ(Text(left), "E9");
  EXPECT_FALSE(left->isHidden());
  EXPECT_TRUE(right->isHidden());
  EXPECT_EQ(w->Height(), eightHigh + 41);
  EXPECT_EQ(w->minimumHeight(), w->Height());
  EXPECT_TRUE(boxes_.boxes.empty());
}

// Whatever font the system draws with: the whole caption of the check box
// shows, inside its group box, which does not cover the navigation tree.
TEST_F(MainWindowTest, TheExpertCheckBoxShowsItsWholeCaption) {
  WriteButtons(1);
  TFrmFolio* w = Open();
  const QCheckBox* box = w->ChkExpertModus;
  EXPECT_GE(box->width(), box->sizeHint().width());
  EXPECT_LE(box->geometry().right(), w->GroupBox1->contentsRect().right());
  EXPECT_LT(w->TreeViewNaviagte->geometry().right(), w->GroupBox1->x());
  EXPECT_LE(w->GroupBox1->geometry().right(), w->width());
}

TEST_F(MainWindowTest, MoreThanTwentyButtonsAreCountedInTheOverflowBox) {
  WriteButtons(21);
  TFrmFolio* w = Open();
  EXPECT_EQ(w->FDynaButtons.size(), 20u);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, u"Zuviele Buttons (21) definiert!");
  EXPECT_EQ(boxes_.boxes[0].caption, u"");
  int visible = 0;
  for (TSpeedButton* b : w->FDynaButtons) visible += b->isHidden() ? 0 : 1;
  EXPECT_EQ(visible, 20);
}

TEST_F(MainWindowTest, ListAndButtonEntriesShareTheMixedLayout) {
  WriteMenu({{1, -1, "Liste", "", true}, {2, -1, "B1"}, {3, -1, "B2"}, {4, -1, "B3"}});
  TFrmFolio* w = Open();
  EXPECT_FALSE(w->PanButListBox->isHidden());
  EXPECT_TRUE(w->PanButtons->isHidden());
  EXPECT_TRUE(w->PanListBox->isHidden());
  EXPECT_EQ(w->FListBox, w->LstProgramm);
  EXPECT_EQ(w->FMaxButtons, 4);
  for (int n = 9; n <= 11; ++n) EXPECT_FALSE(Button(n)->isHidden()) << n;
  EXPECT_TRUE(Button(12)->isHidden());
  EXPECT_EQ(Text(Button(9)), "B1");
  EXPECT_FALSE(w->ButInstall->isHidden());
  EXPECT_EQ(w->ButInstall->text().toStdString(), "Installieren");
  ASSERT_EQ(w->LstProgramm->count(), 1);
  EXPECT_EQ(w->LstProgramm->item(0)->text().toStdString(), "Liste");
}

TEST_F(MainWindowTest, TheCaptionCarriesTheVersionWithTwoNumbers) {
  WriteButtons(1);
  EXPECT_EQ(Open()->Caption(), u"FTP-Setup [1.0]");
}

// Reported once, in German, with the source that failed and where it is
// set; the suggestions' timer does not load (and report) it again.
TEST_F(MainWindowTest, AnUnreadableMenuFileIsReportedOnceAndTheWindowStays) {
  TFrmFolio* w = Open();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, u"QEL-Folio-Menüprogramm");
  EXPECT_EQ(boxes_.boxes[0].flags, platform::kMbOk | platform::kMbIconInformation);
  const std::string text = UnicodeToUtf8(boxes_.boxes[0].text);
  EXPECT_EQ(text.rfind("Das Menü konnte nicht geladen werden.\nQuelle: ", 0), 0u) << text;
  EXPECT_NE(text.find("menu.ini, Abschnitt [DataLoader], Schlüssel FileSystem"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\nEinzelheiten: "), std::string::npos) << text;
  EXPECT_NE(w, nullptr);
  EXPECT_TRUE(w->PanButtons->isHidden());
  // The first paint starts the suggestions' 250 ms timer again.
  w->show();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 800) QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(boxes_.boxes.size(), 1u);
}

TEST_F(MainWindowTest, ParentsOpenALevelAndEscapeGoesBackThenCloses) {
  WriteMenu({{1, -1, "Setups"}, {2, 1, "Setup A", "A\\SETUP.EXE"}, {3, 1, "Setup B", "B\\SETUP.EXE"}});
  TFrmFolio* w = Open();
  w->show();
  EXPECT_FALSE(w->ButEnde->isHidden());
  EXPECT_TRUE(w->ButBack->isHidden());
  w->ButtonClick(Button(1));
  EXPECT_EQ(cMenuMenuAndChecks::getInstance()->FParId, 1);
  EXPECT_TRUE(w->ButEnde->isHidden());
  EXPECT_FALSE(w->ButBack->isHidden());
  EXPECT_EQ(Text(Button(1)), "Setup A");
  EXPECT_EQ(Text(Button(2)), "Setup B");
  ASSERT_EQ(w->TreeViewNaviagte->topLevelItemCount(), 1);
  EXPECT_EQ(w->TreeViewNaviagte->topLevelItem(0)->child(0)->text(0).toStdString(), "Setups");
  w->EscapePressed();
  EXPECT_EQ(cMenuMenuAndChecks::getInstance()->FParId, -1);
  EXPECT_EQ(Text(Button(1)), "Setups");
  EXPECT_TRUE(w->isVisible());
  w->EscapePressed();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindowTest, EntryKindsWithoutAProgramAndBadJumpsHaveTheirBoxes) {
  // 3 jumps to 4 (a node), 5 jumps to nothing, 6 and 7 jump to each other.
  std::string bytes = "\xEF\xBB\xBF";
  auto line = [&](int id, const char* caption, const char* prog, int jump) {
    bytes += std::to_string(id) + "\t-1\t" + caption + "\t\t\t" + prog + "\t\t0\t1\t1\t1\t" + std::to_string(jump) +
             "\t\t\t\t\t0\t0\r\n";
  };
  line(1, "Blind", "", 0);
  line(3, "Sprung", "40", 0);
  line(4, "Ziel", "", 40);
  line(5, "Ins Leere", "99", 0);
  line(6, "Hin", "70", 60);
  line(7, "Her", "60", 70);
  qeltest::WriteFileBytes(folder_.progDir() + "/MENUDATA/QELFOLIO.TXT", bytes);
  TFrmFolio* w = Open();
  cMenuList* shown = cMenuMenuAndChecks::getInstance()->FMenuList;
  auto start = [&](int id) {
    boxes_.boxes.clear();
    w->MenuStart(shown->FindById(id));
    return boxes_.boxes.size() == 1 ? boxes_.boxes[0].text : u"<" + Utf8ToUnicode(std::to_string(boxes_.boxes.size())) + u" boxes>";
  };
  EXPECT_EQ(start(1), u"Blinder Knoten !");
  EXPECT_EQ(start(3), u"Blinder Knoten !");  // the jump runs its target
  EXPECT_EQ(start(5), u"Ungültiger Jump");
  EXPECT_EQ(start(6), u"Ungültiger Jump");  // the chain comes back to 6
}

TEST_F(MainWindowTest, ListRowsBeyondTwentyOneStartTheirEntriesAndNoRowIsAnError) {
  std::vector<Line> lines;
  for (int i = 1; i <= 25; ++i) lines.push_back({i, -1, "L" + std::to_string(i), "", true});
  WriteMenu(lines);
  TFrmFolio* w = Open();
  EXPECT_EQ(w->FListBox, w->ListBox1);
  ASSERT_EQ(w->ListBox1->count(), 25);
  w->ListBox1->setCurrentRow(24);
  w->InstallClick();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, u"Blinder Knoten !");
  w->ListBox1->setCurrentRow(-1);
  w->InstallClick();
  EXPECT_EQ(boxes_.boxes.back().text, u"Fehler beim ListBox-Item separieren");
}

// A clock that moves a second at every reading: the bar paints every
// position at once instead of after its 10 ms pause.
uint32_t SecondPerReading() {
  static uint32_t ticks = 0;
  return ticks += 1000;
}

TEST_F(MainWindowTest, DuringATransferTheWindowTakesNoInputAndACloseWaits) {
  const TQELImportHandler::TTickCountFunc realTicks = TQELImportHandler::SetTickCountFunc(&SecondPerReading);
  struct RestoreTicks {
    TQELImportHandler::TTickCountFunc ticks;
    ~RestoreTicks() { TQELImportHandler::SetTickCountFunc(ticks); }
  } restoreTicks{realTicks};
  WriteButtons(2);
  TFrmFolio* w = Open();
  w->show();
  // The loader reports through the current sink, which is the window's view.
  cDataLoaderProgress* sink = cDataLoaderProgress::getProgress();
  sink->setFileName(u"MENUDATA\\QELFOLIO.TXT", 1000);
  sink->start(1000);
  EXPECT_FALSE(w->isEnabled());
  EXPECT_FALSE(w->LabDnLdInfo->isHidden());
  EXPECT_EQ(w->LabDnLdInfo->text().toStdString(), "MENUDATA\\QELFOLIO.TXT");
  sink->progress(500);
  EXPECT_EQ(w->ImpHandler->value(), w->ImpHandler->maximum() / 2);
  w->Close();  // the close box, or Esc had the window taken it
  QApplication::processEvents();
  EXPECT_TRUE(w->isVisible());
  sink->done();
  EXPECT_TRUE(w->isEnabled());
  EXPECT_TRUE(w->LabDnLdInfo->isHidden());
  for (int i = 0; i < 5 && w->isVisible(); ++i) QApplication::processEvents();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindowTest, TheWindowPutsTheEarlierProgressSinkBack) {
  WriteButtons(1);
  cDataLoaderProgress* before = cDataLoaderProgress::getProgress();
  Open();
  EXPECT_NE(cDataLoaderProgress::getProgress(), before);
  delete window_;
  window_ = nullptr;
  EXPECT_EQ(cDataLoaderProgress::getProgress(), before);
}

// Runs the event loop until the condition holds or the time is up.
bool ProcessEventsUntil(const std::function<bool()>& condition, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (!condition() && clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return condition();
}

TEST_F(MainWindowTest, TheSuggestionWindowOpensOnceAfterTheFirstPaint) {
  // One entry whose setup is newer than the installed program: a suggestion.
  folder_.InstalledVersion("old.exe", 22, 1, 0, 6);
  folder_.AddSet(1, visibletest::CheckList(visibletest::NewerThan(u"22.1.0.7", u"old.exe")));
  folder_.WriteCheckList();
  folder_.WriteMenu({{1, -1, u"Setup A", u"A\\SETUP.EXE /A", 1}});
  dialogtest::DialogDriver driver;
  int shown = 0;
  driver.Next<TFrmSetupVorschlaege>([&](TFrmSetupVorschlaege* window) {
    ++shown;
    EXPECT_EQ(window->LstViewSetups->ItemCount(), 1);
    window->ButClose->click();
  });
  // The timer runs from the creation, and the first paint starts it again:
  // the window comes once, as soon as the event loop runs.
  TFrmFolio* w = Open();
  w->show();
  EXPECT_TRUE(ProcessEventsUntil([&] { return shown > 0; }, 5000));
  // Later paints, and the timer once more, show it no more: a second window
  // would be one that no step waits for.
  w->repaint();
  w->Timer1->start();
  ProcessEventsUntil([] { return false; }, 600);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(driver.unexpected(), 0);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MainWindowTest, TheMouseOverAButtonShowsItsEntrysNews) {
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(folder_.progDir());
  TQELTranslate::SetProgramFolder(Utf8ToUnicode(folder_.progDir()));
  std::filesystem::create_directories(folder_.progDir() + "/NEWS");
  qeltest::WriteFileBytes(folder_.progDir() + "/NEWS/A.TXT", "news of A");
  qeltest::WriteFileBytes(folder_.progDir() + "/NEWS/B.TXT", "news of B");
  WriteMenu({{1, -1, "E1", "", false, "A.TXT"}, {2, -1, "E2", "", false, "B.TXT"}, {3, -1, "E3"}});
  cSetupNews::initialize();
  TFrmFolio* w = Open();
  TFrmSetupNews* news = cSetupNews::createWindow(w);
  w->show();
  auto enter = [](QWidget* widget) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(widget, &event);
  };
  auto shownText = [&] { return news->MemNews->toPlainText().toStdString(); };
  EXPECT_FALSE(news->isVisible());
  enter(Button(2));  // slot 2 is the second entry
  EXPECT_TRUE(news->isVisible());
  EXPECT_EQ(shownText(), "news of B");
  enter(Button(1));
  EXPECT_EQ(shownText(), "news of A");
  enter(Button(4));  // the third entry has no news: the text stays
  EXPECT_EQ(shownText(), "news of A");
  EXPECT_TRUE(boxes_.boxes.empty());
  std::filesystem::current_path(old);
  TQELTranslate::SetProgramFolder(String());
}

// A user tells the window's buttons from its labels before the mouse comes
// near them: each is drawn with a frame. Along the middle of its top and
// bottom edge (where no caption or image reaches) a few pixels differ from
// the window's background; a flat button leaves its edges as the background.
TEST_F(MainWindowTest, EveryButtonIsDrawnWithAFrameBeforeTheMouseIsOverIt) {
  WriteMenu({{1, -1, "Liste", "", true}, {2, -1, "B1"}});  // the mixed layout: "Installieren" shows
  TFrmFolio* w = Open();
  w->show();
  const QImage picture = w->grab().toImage();
  const double scale = picture.width() / static_cast<double>(w->width());
  const QRgb background = w->palette().color(QPalette::Window).rgb();
  for (const QAbstractButton* b : std::initializer_list<const QAbstractButton*>{Button(9), w->ButEnde, w->ButInstall}) {
    ASSERT_TRUE(b->isVisible()) << Text(b);
    const QRect r(b->mapTo(w, QPoint(0, 0)), b->size());
    for (const int edge : {r.top(), r.bottom()}) {
      int differing = 0;
      for (int x = r.center().x() - 10; x <= r.center().x() + 10; ++x)
        for (int inside = 0; inside <= 2; ++inside) {
          const int y = edge == r.top() ? edge + inside : edge - inside;
          differing += picture.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)) != background ? 1 : 0;
        }
      EXPECT_GT(differing, 10) << Text(b) << (edge == r.top() ? ": top" : ": bottom") << " edge drawn as background";
    }
  }
}

TEST_F(MainWindowTest, TheTreeShowsOpenFoldersAboveTheCurrentLevelsDocument) {
  WriteMenu({{1, -1, "Oben"}, {2, 1, "Mitte"}, {3, 2, "Unten", "X.EXE"}});
  TFrmFolio* w = Open();
  Button(1)->click();
  Button(1)->click();
  auto image = [&](QStyle::StandardPixmap kind) { return w->style()->standardIcon(kind).pixmap(16, 16).toImage(); };
  std::vector<QTreeWidgetItem*> nodes;
  for (QTreeWidgetItem* node = w->TreeViewNaviagte->topLevelItem(0); node != nullptr;
       node = node->childCount() > 0 ? node->child(0) : nullptr)
    nodes.push_back(node);
  ASSERT_EQ(nodes.size(), 3u);
  ASSERT_NE(image(QStyle::SP_DirOpenIcon), image(QStyle::SP_FileIcon));
  EXPECT_EQ(nodes[0]->icon(0).pixmap(16, 16).toImage(), image(QStyle::SP_DirOpenIcon));
  EXPECT_EQ(nodes[1]->icon(0).pixmap(16, 16).toImage(), image(QStyle::SP_DirOpenIcon));
  EXPECT_EQ(nodes[2]->icon(0).pixmap(16, 16).toImage(), image(QStyle::SP_FileIcon));
  EXPECT_EQ(w->TreeViewNaviagte->currentItem(), nodes[2]);
}

TEST_F(MainWindowTest, AChangeOfScaleSetsTheButtonImagesAgain) {
  QImage bitmap(32, 32, QImage::Format_RGB32);
  bitmap.fill(Qt::blue);
  ASSERT_TRUE(bitmap.save(QString::fromStdString(folder_.progDir() + "/MENUDATA/btn.bmp"), "BMP"));
  WriteMenu({{1, -1, "E1", "", false, "", "btn.bmp"}, {2, -1, "E2"}});
  TFrmFolio* w = Open();
  ASSERT_EQ(w->PixelsPerInch(), 96);
  EXPECT_EQ(Button(1)->iconSize(), QSize(32, 32));
  EXPECT_TRUE(Button(2)->icon().isNull());
  w->DpiChanged(96, 144);
  EXPECT_EQ(Button(1)->iconSize(), QSize(48, 48));
  EXPECT_TRUE(Button(2)->icon().isNull());
  w->DpiChanged(144, 96);
  EXPECT_EQ(Button(1)->iconSize(), QSize(32, 32));
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MainWindowTest, TheLogoIsDrawnFromItsVectorImageAtTheWindowsSize) {
  WriteButtons(1);
  TFrmFolio* w = Open();
  const QPixmap logo = w->SVGIconImage1->pixmap();
  ASSERT_FALSE(logo.isNull());
  const QImage image = logo.toImage();
  EXPECT_EQ(image.size(), QSize(100, 89));
  EXPECT_EQ(QColor(image.pixel(50, 30)), QColor(0xb2, 0x22, 0x22));  // the roof
  EXPECT_EQ(QColor(image.pixel(20, 60)), QColor(0x1f, 0x4e, 0x79));  // the wall
  EXPECT_EQ(QColor(image.pixel(50, 70)), QColor(Qt::white));         // the door
  EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);                           // beside the roof
}

}  // namespace
