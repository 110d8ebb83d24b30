// The setup menu `menu`: module start-up, the self-update, the command-line
// suggestion mode, the main window, and the end of the run.
//
// "-h" or "--help" prints the command line and ends with 0 before anything
// else. Module start-up in its fixed order (menu/window/cMenuProcess.h), then, in
// this order, each of which may end the run:
//   - the self-update (menu/update/cUplifter.h): when it started the updater
//     the run ends with 0;
//   - the suggestion mode, when "vorschlagCheck=1" asks for it, ends the run
//     with its exit code (0 no suggestion, 1 suggestions, 2 an error);
//   - the main window and the hidden news window; the run ends with 0 when
//     the main window closes, whatever other windows are open. Without a
//     screen (no QT_QPA_PLATFORM, and no X display that answers) the menu
//     says so on stderr, names what it does without one (the suggestion
//     mode, --help), and ends with 2. The self-update's boxes then go to
//     stderr and the log.
//
// The end of the run is the same on every way out, in the reverse order of
// the start-up (menu/window/cMenuProcess.h). A QApplication exists only for
// the window and for the boxes of the self-update.
#include <QApplication>
#include <cstdio>

#include "core/cmdline/ProgramHelp.h"
#include "core/cmdline/cQELCommandLineV2.h"
#include "core/logging/cScriboModule.h"
#include "menu/ui/TFrmSetupNews.h"
#include "menu/update/cUplifter.h"
#include "menu/visible/cMenuHeadlessBoxes.h"
#include "menu/visible/cMenuVorschlagChecker.h"
#include "menu/window/TFrmFolio.h"
#include "menu/window/cMenuProcess.h"
#include "platform/qt/application.h"
#include "platform/qt/display.h"
#include "platform/qt/message_box.h"
#include "platform/ui_hooks.h"

QEL_SCRIBO_MODULE();

namespace {

constexpr const char* kHelp =
    "Usage: menu [/oldload] [<source folder> [<menu file>]] [name=value ...]\n"
    "The setup menu: checks for an update of itself, then shows the menu of setups.\n"
    "\n"
    "  /oldload                      as the first word: the two words after it are the\n"
    "                                source folder and the menu file, and the menu's\n"
    "                                entries are opened through the shell only\n"
    "  <source folder>               folder the menu entries' programs are taken from\n"
    "                                (used when it exists; default: the program folder)\n"
    "  <menu file>                   the menu description (used when it exists; default:\n"
    "                                MENUDATA\\QELFOLIO.TXT of the program folder)\n"
    "  doUpdate=0                    no check for an update of the menu\n"
    "  vorschlagCheck=1              suggestion mode: no window; lists the setups to\n"
    "                                install and ends with 0 (none), 1 (some) or 2 (error)\n"
    "  vorschlagCheckFileName=<file> where the suggestion mode writes its list\n"
    "  fileSystem=local              read the setups from the program folder in place\n"
    "  fileSystem=ftp                fetch them over FTP; anything else: HTTPS\n"
    "  -h, --help                    this text\n"
    "\n"
    "Names and values are compared with regard to case; the first of a name wins.\n"
    "Exit codes: 0 the window was closed or the updater started; 2 no display.\n";

// The self-update's boxes: the QApplication is made for the first one. Where
// none can be made (no display answers) they go to stderr and the log.
bool SelfUpdate() {
  platform::MessageBoxHandler previous =
      platform::SetMessageBoxHandler([](const std::u16string& text, const std::u16string& caption, uint32_t flags) {
        platform::SetMessageBoxHandler({});
        // Registers the Qt box handler, or nothing when there is no screen.
        if (platform::qt::EnsureApplication() == nullptr) platform::SetMessageBoxHandler(&MenuHeadlessBox);
        return platform::MessageBox(text, caption, flags);
      });
  const bool handedOver = cUplifter::checkForUpdate();
  if (!platform::qt::ApplicationHooksRegistered()) platform::SetMessageBoxHandler(previous);
  return handedOver;
}

// Why there is no screen for the window, and what the menu does without one:
// the suggestion mode and the help. (Not QT_QPA_PLATFORM=offscreen: that
// opens the window where nobody can close it.)
void SayNoScreen() {
  const std::string display = platform::qt::DisplayName();
  const char* without = "without a screen the menu runs its suggestion mode (vorschlagCheck=1) and --help";
  if (display.empty())
    std::fprintf(stderr, "menu: no display for the main window (DISPLAY is not set); %s\n", without);
  else
    std::fprintf(stderr, "menu: the display \"%s\" does not answer: no main window; %s\n", display.c_str(), without);
}

int RunWindow() {
  // Without a screen Qt would abort the process; the menu says why instead.
  QApplication* app = platform::qt::EnsureApplication();
  if (app == nullptr) {
    SayNoScreen();
    return cMenuVorschlagChecker::kExitError;
  }
  TFrmFolio* window = platform::qt::CreateForm<TFrmFolio>();
  platform::qt::TForm::SetMainForm(window);
  cSetupNews::createWindow(window);
  window->show();
  app->exec();
  delete window;  // its news window with it
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintHelpWhenAsked(argc, argv, kHelp)) return 0;
  SetProcessArguments(argc, argv);
  cMenuProcess run;
  if (SelfUpdate()) return 0;
  int exitCode = 0;
  if (cMenuVorschlagChecker::checkForVorschlaege(exitCode)) return exitCode;
  return RunWindow();
}
