/*
 * Runs once per menu run: the constructor completes any interrupted update, holds the program file
 * open, then sets up loggers, the dataset binding, news and the loader and check-kind registries;
 * the destructor frees those singletons and the lock.
 */
#include "menu/window/cMenuProcess.h"

#include "core/logging/cScribo.h"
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
#include "platform/path.h"
#include "platform/qt/application.h"

cMenuProcess::cMenuProcess() {
  // Before the program file is held: an interrupted update may replace it.
  cUplifter::finishInterruptedUpdate();
  // The file layer opens every handle close-on-exec: programs the menu starts
  // do not inherit the lock.
  FProgramLock = platform::CreateFile(platform::ProgramFilePath(), platform::kGenericRead, platform::kFileShareRead,
                                      platform::kOpenExisting, platform::kFileAttributeNormal);
  // Fetches each of the menu's three loggers from the logging root; when no root exists, none are
  // fetched.
  if (cScribo* scribo = cScribo::GetScribo())
    for (const char16_t* logger : {u"qel.winnt.processes.process", u"qel.install.progexecuter", u"qel.install.menu"})
      scribo->GetLogger(logger);
  vorx::UseFileUseBinding();
  cSetupNews::initialize();
  // Loaders are registered before check kinds, keeping the start-up order.
  registerStandardDataLoaders();
  registerStandardCheckKinds();
}

cMenuProcess::~cMenuProcess() {
  // Releases run in roughly the reverse of the constructor's start-up.
  cDataLoaderCachedFiles::freeInstance();
  cMenuMenuAndChecks::releaseInstance();
  cMenuTranslater::releaseInstance();
  cSetupInstallChecks::releaseMasterInstance();
  cSetupRuntimeData::releaseInstance();
  cDataLoader::freeDataLoaders();
  cDataLoaderOptions::setInstance(nullptr);
  platform::qt::ReleaseApplication();
  // A failed CreateFile leaves the invalid handle, so nothing is closed then.
  if (FProgramLock != platform::kInvalidFileHandle) platform::CloseHandle(FProgramLock);
}
