// Setup news: the file of the entry under the mouse, once per level, in the
// window created hidden at the start; "News nicht anzeigen".
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "core/text/codec.h"
#include "menu/translate/TQELTranslate.h"
#include "menu/ui/TFrmSetupNews.h"
#include "platform/qt/form.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using platform::qt::TForm;

// cSetupNews is reached only through static calls, so its window and state outlive a single test.
// For that reason SetUp calls initialize, and TearDown deletes whatever window is left.
class SetupNews : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.file("NEWS"));
    old_ = std::filesystem::current_path();
    // The current folder and the program folder both point at the temporary folder, and TearDown
    // puts both back so that later tests are unaffected.
    std::filesystem::current_path(dir_.path());
    TQELTranslate::SetProgramFolder(Utf8ToUnicode(dir_.path()));
    cSetupNews::initialize();
  }
  void TearDown() override {
    delete cSetupNews::window();
    std::filesystem::current_path(old_);
    TQELTranslate::SetProgramFolder(String());
  }
  void News(const std::string& name, const std::string& text) {
    qeltest::WriteFileBytes(dir_.file("NEWS/" + name), text);
  }
  String Shown() const { return cSetupNews::window()->MemNews->toPlainText().toStdU16String(); }
  // Counts the news windows among the top-level widgets, which shows that news never opens a
  // second window and that a closed window is really gone.
  static int NewsWindows() {
    int n = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) n += dynamic_cast<TFrmSetupNews*>(widget) ? 1 : 0;
    return n;
  }

  qeltest::TempDir dir_;
  std::filesystem::path old_;
  TForm main_;
};

TEST_F(SetupNews, TheHiddenWindowOfTheStartShowsTheFirstNewsAt5And5) {
  TFrmSetupNews* window = cSetupNews::createWindow(&main_);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(cSetupNews::windowFlag());
  // Byte C4 is Ä in Windows-1252. The shown text has plain line breaks and no trailing break.
  News("QELNEWS.TXT", "Neu: \xC4nderungen\r\nZeile 2\r\n");  // Windows-1252
  // An empty name shows QELNEWS.TXT in the window created hidden at the start, placed at 5,5,
  // owned by main_ and not modal.
  cSetupNews::showNews(&main_, u"");
  EXPECT_EQ(cSetupNews::window(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isModal());
  EXPECT_EQ(window->Left(), 5);
  EXPECT_EQ(window->Top(), 5);
  EXPECT_EQ(Shown(), u"Neu: Änderungen\nZeile 2");
  EXPECT_EQ(window->Owner(), &main_);
}

TEST_F(SetupNews, OneButtonTwiceLoadsOnceAnotherFileShows) {
  cSetupNews::createWindow(&main_);
  News("A.TXT", "A one");
  News("B.TXT", "B one");
  // Trailing spaces are dropped, so the next call for A.TXT counts as the same file and is not
  // read again even though its content changed. Only showing B.TXT in between makes A.TXT load
  // again.
  cSetupNews::showNews(&main_, u"A.TXT  ");
  EXPECT_EQ(Shown(), u"A one");
  News("A.TXT", "A two");
  cSetupNews::showNews(&main_, u"A.TXT");
  EXPECT_EQ(Shown(), u"A one");  // not loaded again
  cSetupNews::showNews(&main_, u"B.TXT");
  EXPECT_EQ(Shown(), u"B one");
  cSetupNews::showNews(&main_, u"A.TXT");
  EXPECT_EQ(Shown(), u"A two");
  EXPECT_EQ(cSetupNews::history(), (std::vector<String>{u"QELNEWS.TXT", u"A.TXT"}));
  // No news, or a file that does not exist, change nothing.
  cSetupNews::showNews(&main_, u"   ");
  cSetupNews::showNews(&main_, u"MISSING.TXT");
  EXPECT_EQ(Shown(), u"A two");
  EXPECT_EQ(NewsWindows(), 1);
}

TEST_F(SetupNews, LevelsKeepTheirOwnNews) {
  cSetupNews::createWindow(&main_);
  News("QELNEWS.TXT", "top");
  News("A.TXT", "entry A");
  cSetupNews::showNews(&main_, u"A.TXT");  // mouse over the entry
  // Starting the hovered entry raises the level to 1 and appends A.TXT again. levelUp returns to
  // level 0 and shows that level's "top" news, and it never goes below 0.
  cSetupNews::levelDown(&main_);            // the entry was started
  EXPECT_EQ(cSetupNews::level(), 1);
  EXPECT_EQ(cSetupNews::history(), (std::vector<String>{u"QELNEWS.TXT", u"A.TXT", u"A.TXT"}));
  cSetupNews::levelUp(&main_);
  EXPECT_EQ(cSetupNews::level(), 0);
  EXPECT_EQ(Shown(), u"top");
  cSetupNews::levelUp(&main_);
  EXPECT_EQ(cSetupNews::level(), 0);
}

TEST_F(SetupNews, DontShowWithTheWindowClosedEndsNewsForTheRun) {
  TFrmSetupNews* window = cSetupNews::createWindow(&main_);
  News("A.TXT", "A");
  News("B.TXT", "B");
  cSetupNews::showNews(&main_, u"A.TXT");
  // Checking the box clears showFlag at once, but news still go into the open window until it
  // closes.
  window->ChkDontShowNews->setChecked(true);
  EXPECT_FALSE(cSetupNews::showFlag());
  // While the window is open, news still go into it.
  cSetupNews::showNews(&main_, u"B.TXT");
  EXPECT_EQ(Shown(), u"B");
  // Events and deferred deletes are processed so the closed window is destroyed. After that, news
  // no longer create a window.
  window->ButClose->click();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(cSetupNews::windowFlag());
  cSetupNews::showNews(&main_, u"A.TXT");
  EXPECT_EQ(cSetupNews::window(), nullptr);
  EXPECT_EQ(NewsWindows(), 0);
}

TEST_F(SetupNews, AClosedWindowComesBackWithTheNextNews) {
  TFrmSetupNews* window = cSetupNews::createWindow(&main_);
  // When the window is closed without the box checked, the next news create a new visible window
  // at 5,5 again.
  window->Close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(cSetupNews::windowFlag());
  News("A.TXT", "A");
  cSetupNews::showNews(&main_, u"A.TXT");
  ASSERT_NE(cSetupNews::window(), nullptr);
  EXPECT_TRUE(cSetupNews::window()->isVisible());
  EXPECT_EQ(cSetupNews::window()->Left(), 5);
  EXPECT_EQ(Shown(), u"A");
}

}  // namespace
