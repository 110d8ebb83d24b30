// The setup menu `menu`: module start-up, the self-update, the command-line
// suggestion mode, the main window, and the end of the run.
//
// Start-up order (the registrations depend on it): the logging root with the
// menu's loggers; the dataset layer's engine table through the menu's
// run-time binding (the engine is loaded on the first call); the news
// history; the data loaders (cached local folder, direct local folder, HTTPS,
// FTP: the one of the configured kind "fileSystem" becomes current); one
// prototype of every install-check kind.
//
// Then, in this order, each of which may end the run:
//   - the self-update (menu/update/cUplifter.h): when it started the updater
//     the run ends with 0;
//   - the suggestion mode, when "vorschlagCheck=1" asks for it, ends the run
//     with its exit code (0 no suggestion, 1 suggestions, 2 an error);
//   - the main window and the hidden news window; the run ends with 0 when
//     the main window closes. Without a screen (no DISPLAY, WAYLAND_DISPLAY
//     or QT_QPA_PLATFORM) the menu says so on stderr and ends with 2.
// For the whole run the menu holds its own program file (read access, read
// sharing only), so that the updater waits until the menu has ended.
//
// End of the run, on every way out, in the reverse order of the start-up
// (MenuRun's destructor): the cache registry (which erases the files fetched
// into the cache in this run), the loaded menu, the translator, the check
// prototypes, the run-time data, the loaders and their options; the logging
// root last (at the module's end). A QApplication exists only for the window
// and for the boxes of the self-update.
#include <QApplication>
#include <cstdio>

#include "core/cmdline/cQELCommandLineV2.h"
#include "core/logging/cScribo.h"
#include "core/logging/cScriboModule.h"
#include "dataset/engine/VornixEntries.h"
#include "menu/checks/SetupCheckRegistration.h"
#include "menu/checks/cSetupInstallChecks.h"
#include "menu/checks/cSetupRuntimeData.h"
#include "menu/loader/DataLoader.h"
#include "menu/loader/DataLoaderCache.h"
#include "menu/loader/DataLoaderOptions.h"
#include "menu/loader/DataLoaderRegistration.h"
#include "menu/translate/cMenuTranslater.h"
#include "menu/ui/TFrmSetupNews.h"
#include "menu/update/cUplifter.h"
#include "menu/visible/cMenuMenuAndChecks.h"
#include "menu/visible/cMenuVorschlagChecker.h"
#include "menu/window/TFrmFolio.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/qt/application.h"
#include "platform/qt/message_box.h"
#include "platform/ui_hooks.h"

QEL_SCRIBO_MODULE();

namespace {

// The process objects of one run: started by the constructor, released in
// reverse by the destructor, whichever way the run ends.
class MenuRun {
 public:
  MenuRun() {
    // The menu's lock on its own program file (close-on-exec, like every
    // handle of the file layer).
    FProgramLock = platform::CreateFile(platform::ProgramFilePath(), platform::kGenericRead, platform::kFileShareRead,
                                        platform::kOpenExisting, platform::kFileAttributeNormal);
    if (cScribo* scribo = cScribo::GetScribo())
      for (const char16_t* logger : {u"qel.winnt.processes.process", u"qel.install.progexecuter", u"qel.install.menu"})
        scribo->GetLogger(logger);
    vorx::UseFileUseBinding();
    cSetupNews::initialize();
    registerStandardDataLoaders();
    registerStandardCheckKinds();
  }
  ~MenuRun() {
    cDataLoaderCachedFiles::freeInstance();
    cMenuMenuAndChecks::releaseInstance();
    cMenuTranslater::releaseInstance();
    cSetupInstallChecks::releaseMasterInstance();
    cSetupRuntimeData::releaseInstance();
    cDataLoader::freeDataLoaders();
    cDataLoaderOptions::setInstance(nullptr);
    platform::qt::ReleaseApplication();
    if (FProgramLock != platform::kInvalidFileHandle) platform::CloseHandle(FProgramLock);
  }
  MenuRun(const MenuRun&) = delete;
  MenuRun& operator=(const MenuRun&) = delete;

 private:
  platform::FileHandle FProgramLock = platform::kInvalidFileHandle;
};

// The self-update's boxes: the QApplication is made for the first one.
bool SelfUpdate() {
  platform::MessageBoxHandler previous =
      platform::SetMessageBoxHandler([](const std::u16string& text, const std::u16string& caption, uint32_t flags) {
        platform::SetMessageBoxHandler({});
        platform::qt::EnsureApplication();  // registers the Qt box handler
        return platform::MessageBox(text, caption, flags);
      });
  const bool handedOver = cUplifter::checkForUpdate();
  if (!platform::qt::ApplicationHooksRegistered()) platform::SetMessageBoxHandler(previous);
  return handedOver;
}

// Whether Qt has a screen to open the window on: a display, or a platform
// chosen by hand (QT_QPA_PLATFORM, e.g. offscreen).
bool HasScreen() {
  return !platform::EnvironmentValue("DISPLAY").empty() || !platform::EnvironmentValue("WAYLAND_DISPLAY").empty() ||
         !platform::EnvironmentValue("QT_QPA_PLATFORM").empty();
}

int RunWindow() {
  // Without a screen Qt would abort the process; the menu says why instead.
  if (!HasScreen()) {
    std::fputs("menu: no display for the main window (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n", stderr);
    return cMenuVorschlagChecker::kExitError;
  }
  QApplication* app = platform::qt::EnsureApplication();
  if (app == nullptr) return cMenuVorschlagChecker::kExitError;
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
  SetProcessArguments(argc, argv);
  MenuRun run;
  if (SelfUpdate()) return 0;
  int exitCode = 0;
  if (cMenuVorschlagChecker::checkForVorschlaege(exitCode)) return exitCode;
  return RunWindow();
}
