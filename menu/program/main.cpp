// The setup menu `menu`: module start-up, the command-line suggestion mode
// and the end of the run.
//
// Start-up order (the registrations depend on it): the logging root with the
// menu's loggers; the dataset layer's engine table through the menu's
// run-time binding (the engine is loaded on the first call); the data
// loaders (cached local folder, direct local folder, HTTPS, FTP: the one of
// the configured kind "fileSystem" becomes current); one prototype of every
// install-check kind. Then the suggestion mode, when "vorschlagCheck=1"
// asks for it, which ends the run with its exit code (0 no suggestion, 1
// suggestions, 2 an error).
//
// End of the run, in the reverse order of the start-up: the cache registry
// (which erases the files fetched into the cache in this run), the loaded
// menu, the translator, the check prototypes, the run-time data, the
// loaders and their options; the logging root last (at the module's end).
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
#include "menu/visible/cMenuMenuAndChecks.h"
#include "menu/visible/cMenuVorschlagChecker.h"

QEL_SCRIBO_MODULE();

namespace {

void StartModules() {
  if (cScribo* scribo = cScribo::GetScribo())
    for (const char16_t* logger : {u"qel.winnt.processes.process", u"qel.install.progexecuter", u"qel.install.menu"})
      scribo->GetLogger(logger);
  vorx::UseFileUseBinding();
  registerStandardDataLoaders();
  registerStandardCheckKinds();
}

void EndOfRun() {
  cDataLoaderCachedFiles::freeInstance();
  cMenuMenuAndChecks::releaseInstance();
  cMenuTranslater::releaseInstance();
  cSetupInstallChecks::releaseMasterInstance();
  cSetupRuntimeData::releaseInstance();
  cDataLoader::freeDataLoaders();
  cDataLoaderOptions::setInstance(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  SetProcessArguments(argc, argv);
  StartModules();
  int exitCode = 0;
  cMenuVorschlagChecker::checkForVorschlaege(exitCode);
  EndOfRun();
  return exitCode;
}
