// The exports of the services (ClsQELSetupService.h).
#include "include/tarnwick.h"
#include "installer/frame/ExportFrame.h"
#include "installer/services/ClsQELSetupService.h"

using namespace tarnwick;

namespace {

// Every service export answers 1 for success. It answers 0 both for a false answer and for a
// thrown failure, so only the log tells the two apart.
int32_t Flag(bool value) { return value ? 1 : 0; }

}  // namespace

extern "C" {

int32_t QELSetupStopService(const char* name) {
  // The name arrives as Windows-1252 and is converted to UTF-16 before the service call.
  return Guard("QELSetupStopService", 0, [&] { return Flag(StopQELService(ArgText(name))); });
}

int32_t QELSetupStartService(const char* name) {
  return Guard("QELSetupStartService", 0, [&] { return Flag(StartQELService(ArgText(name))); });
}

int32_t QELSetupInstallService(const char* name, const char* binPath) {
  return Guard("QELSetupInstallService", 0, [&] { return Flag(InstallService(ArgText(name), ArgText(binPath))); });
}

int32_t QELSetupInstallServiceExt(const char* name, const char* binPath, const char* description,
                                  const char* eventMessageFile) {
  return Guard("QELSetupInstallServiceExt", 0, [&] {
    return Flag(InstallServiceExt(ArgText(name), ArgText(binPath), ArgText(description), ArgText(eventMessageFile)));
  });
}

int32_t QELSetupInstallQELService(const char* name, const char* exeRel) {
  // Unlike QELSetupInstallService, this passes exeRel rather than binPath, and it goes to
  // InstallQELService. The Ext variant below adds a description and a message file.
  return Guard("QELSetupInstallQELService", 0,
               [&] { return Flag(InstallQELService(ArgText(name), ArgText(exeRel))); });
}

int32_t QELSetupInstallQELServiceExt(const char* name, const char* exeRel, const char* description,
                                     const char* msgFileRel) {
  // All four arguments are converted inside the guarded body, with null becoming empty text, so a
  // conversion failure is also caught and answers 0.
  return Guard("QELSetupInstallQELServiceExt", 0, [&] {
    return Flag(InstallQELServiceExt(ArgText(name), ArgText(exeRel), ArgText(description), ArgText(msgFileRel)));
  });
}

}  // extern "C"
