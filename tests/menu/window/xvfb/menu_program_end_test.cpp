// The built program `menu` on the suite's X server, with real input
// (xdotool): the mouse over a menu button shows "Setup-News" in a window of
// its own; a click on "Beenden" then ends the program, with exit code 0,
// within a second, though the news window is still open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPoint>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "menu/visible/cMenuMenuAndChecks.h"
#include "menu/window/TFrmFolio.h"
#include "platform/process.h"
#include "tests/menu/visible/support/menu_fixture.h"
#include "tests/menu/window/xvfb/x_session.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

using namespace visibletest;

namespace {

constexpr const char* kXdotool = "/usr/bin/xdotool";

// The X window of that title, once xdotool sees it visible (within 10 s);
// "" when it did not appear.
std::string WindowOf(const std::string& title) {
  const qeltest::ShellOutcome found = qeltest::RunShell("timeout 10 " + std::string(kXdotool) +
                                                        " search --sync --onlyvisible --name '" + title + "'");
  if (found.exit_code != 0) return "";
  return found.output.substr(0, found.output.find('\n'));
}

// The position of the window on the screen (no window manager runs: its
// client area's origin).
QPoint Origin(const std::string& window) {
  const qeltest::ShellOutcome geometry =
      qeltest::RunShell(std::string(kXdotool) + " getwindowgeometry --shell " + window);
  QPoint at;
  for (const char* key : {"X=", "Y="}) {
    const size_t where = geometry.output.find(std::string("\n") + key);
    const size_t start = where == std::string::npos ? 0 : where + 3;
    const int value = std::atoi(geometry.output.c_str() + start);
    if (key[0] == 'X') at.setX(value);
    else at.setY(value);
  }
  return at;
}

bool MoveTo(const QPoint& p) {
  return qeltest::RunQuiet({kXdotool, "mousemove", "--sync", std::to_string(p.x()), std::to_string(p.y())}) == 0;
}

class MenuProgramEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xtest::SessionError().empty()) GTEST_SKIP() << xtest::SessionError();
    Entry setups, tools;  // two buttons of the top level
    setups.id = 1;
    setups.caption = u"Setups";
    tools.id = 2;
    tools.caption = u"Werkzeuge";
    folder_.WriteMenu({setups, tools});
    std::filesystem::create_directories(folder_.progDir() + "/NEWS");
    qeltest::WriteFileBytes(folder_.progDir() + "/NEWS/QELNEWS.TXT", "Neu im Men\xFC.\r\n");
    std::filesystem::copy_file(QEL_MENU_PROGRAM, folder_.progDir() + "/menu");
  }
  void TearDown() override {
    if (menu_ != 0) {
      platform::TerminateProcess(menu_);
      uint32_t code = 0;
      platform::WaitForProcess(menu_, 10000, &code);
    }
  }

  // Where the first menu button and "Beenden" are in the window: as this
  // program lays out the same window for the same menu.
  void Layout() {
    TFrmFolio* w = platform::qt::CreateForm<TFrmFolio>();
    w->show();
    QApplication::processEvents();
    button_ = w->RaisingButtons[0]->mapTo(w, w->RaisingButtons[0]->rect().center());
    ende_ = w->ButEnde->mapTo(w, w->ButEnde->rect().center());
    EXPECT_EQ(w->RaisingButtons[0]->text(), QStringLiteral("Setups"));
    delete w;
    cMenuMenuAndChecks::releaseInstance();
  }

  qeltest::ScopedPlatformRoot root_;
  MenuFolder folder_;
  QPoint button_, ende_;
  platform::ProcessId menu_ = 0;
};

TEST_F(MenuProgramEnd, BeendenEndsTheProgramWhileTheNewsWindowIsOpen) {
  Layout();
  ASSERT_TRUE(platform::StartProcess(folder_.progDir() + "/menu", {"doUpdate=0", "fileSystem=local"},
                                     folder_.progDir(), &menu_));
  const std::string window = WindowOf("^FTP-Setup");
  ASSERT_NE(window, "") << "the main window did not appear";
  const QPoint origin = Origin(window);

  ASSERT_TRUE(MoveTo(origin + button_));
  EXPECT_NE(WindowOf("^Setup-News$"), "") << "the news of the button under the mouse";
  ASSERT_TRUE(MoveTo(origin + ende_));
  ASSERT_EQ(qeltest::RunQuiet({kXdotool, "click", "1"}), 0);

  uint32_t code = 255;
  const auto clicked = std::chrono::steady_clock::now();
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() - clicked < std::chrono::seconds(1)) {
    ended = platform::WaitForProcess(menu_, 0, &code);
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ended) << "the menu still runs a second after \"Beenden\"";
  menu_ = 0;
  EXPECT_EQ(code, 0u);
}

}  // namespace
