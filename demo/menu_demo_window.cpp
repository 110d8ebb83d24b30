// The demo's picture of the menu's main window (scripts/run-demo runs it
// from the demo installation, beside the menu): starts the menu's modules as
// the menu does, creates the main window for the menu file and the
// parameters given, and saves the window as a PNG file. Without a display
// that answers it renders offscreen. It ends by itself, before the suggestion window's timer.
//
// Usage: qel_menu_demo_window <picture.png> [menu parameters...]
#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/cmdline/cQELCommandLineV2.h"
#include "core/logging/cScriboModule.h"
#include "menu/window/TFrmFolio.h"
#include "menu/window/cMenuProcess.h"
#include "platform/qt/application.h"

QEL_SCRIBO_MODULE();

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <picture.png> [menu parameters...]\n", argv[0]);
    return 2;
  }
  // Offscreen where no display answers (none, or one nobody serves).
  if (!platform::qt::ApplicationPossible()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const char* picture = argv[1];
  std::vector<const char*> menuArgs = {argv[0]};
  for (int i = 2; i < argc; ++i) menuArgs.push_back(argv[i]);
  SetProcessArguments(static_cast<int>(menuArgs.size()), menuArgs.data());
  cMenuProcess run;
  QApplication* app = platform::qt::EnsureApplication();
  if (app == nullptr) return 2;
  TFrmFolio* window = platform::qt::CreateForm<TFrmFolio>();
  window->Timer1->stop();  // no suggestion window in the picture
  window->show();
  QApplication::processEvents();
  const bool saved = window->grab().save(QString::fromLocal8Bit(picture), "PNG");
  window->Timer1->stop();
  delete window;
  if (!saved) {
    std::fprintf(stderr, "cannot save %s\n", picture);
    return 1;
  }
  return 0;
}
