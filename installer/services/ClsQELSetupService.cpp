/*
 * Implements the service exports on top of the helper calls and the platform's service layer. The
 * QEL forms first resolve program paths under root\BRELLOCK through QELProgramFile, then hand them
 * to InstallService. The Ext forms add the registry values only after the service was created.
 * StopQELService releases the engine handle before querying, and only running or pending states
 * lead to a stop request.
 */
#include "installer/services/ClsQELSetupService.h"

#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "installer/engine/ClsQELSetupVornixs.h"
#include "installer/frame/ExportFrame.h"
#include "installer/services/ClsServiceHelper.h"
#include "installer/setup/ClsInnoSetupInitialisation.h"
#include "platform/qt/wait_cursor.h"
#include "platform/win/registry.h"
#include "platform/win/service.h"

namespace tarnwick {

namespace {

const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";
const char kEventLogKey[] = "SYSTEM\\CurrentControlSet\\Services\\eventlog\\Application\\";
constexpr uint32_t kTypesSupported = 7;

// Splits at both backslash and slash and compares each whole component with "..". So "a\..\b" and
// "../x" are refused, while "a..b" passes. The loop runs while start equals the size, so an empty
// path or an empty last component is still compared.
bool HasParentComponent(const String& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"\\/", start);
    if (end == String::npos) end = path.size();
    if (path.compare(start, end - start, u"..") == 0) return true;
    start = end + 1;
  }
  return false;
}

void WriteExtValues(const String& name, const String& description, const String& eventMessageFile) {
  using platform::RegHive;
  const std::string service = UnicodeToUtf8(name);
  const std::string serviceKey = kServicesKey + service;
  // Description only goes to an existing service key, while the event-log values are written
  // either way. None of these results is looked at, so InstallServiceExt answers true once the
  // service was created.
  if (platform::RegKeyExists(RegHive::kLocalMachine, serviceKey))
    platform::RegSetString(RegHive::kLocalMachine, serviceKey, "Description", UnicodeToUtf8(description), false);
  const std::string eventKey = kEventLogKey + service;
  platform::RegSetString(RegHive::kLocalMachine, eventKey, "EventMessageFile", UnicodeToUtf8(eventMessageFile));
  platform::RegSetDword(RegHive::kLocalMachine, eventKey, "TypesSupported", kTypesSupported);
}

}  // namespace

String QELProgramFolder() { return ConcatPath(InstallationState().RootDir, u"BRELLOCK"); }

bool QELProgramFile(const String& relative, String* path) {
  if (HasParentComponent(relative)) return false;
  *path = ConcatPath(QELProgramFolder(), relative);
  return true;
}

bool StopQELService(const String& name) {
  // Whatever the release meets, the stop goes on.
  GuardProc("QELSetupVorxReleaseHandle", [] { VorxReleaseHandle(); });
  platform::qt::ScopedWaitCursor hourglass;
  uint32_t state = 0;
  bool notInstalled = false;
  // A failed query answers true only when the service does not exist; any other query failure
  // answers false.
  if (!QueryServiceState(name, &state, &notInstalled)) return notInstalled;
  switch (state) {
    case platform::kServiceStartPending:
    case platform::kServiceStopPending:
    case platform::kServiceRunning:
    case platform::kServiceContinuePending:
    case platform::kServicePausePending:
      return StopServiceAndWait(name);
    default:  // stopped, paused: nothing to do
      return true;
  }
}

bool StartQELService(const String& name) {
  platform::qt::ScopedWaitCursor hourglass;
  // State 0 stands for a missing service or a failed query, so neither reaches a start request.
  if (GetServiceState(name) == 0) return false;
  return StartServiceAndWait(name);
}

bool InstallService(const String& name, const String& binPath) {
  platform::qt::ScopedWaitCursor hourglass;
  return platform::CreateService(UnicodeToUtf8(name), UnicodeToUtf8(binPath));
}

bool InstallServiceExt(const String& name, const String& binPath, const String& description,
                       const String& eventMessageFile) {
  if (!InstallService(name, binPath)) return false;
  WriteExtValues(name, description, eventMessageFile);
  return true;
}

// Both steps must succeed; a refused path never reaches InstallService.
bool InstallQELService(const String& name, const String& exeRel) {
  String program;
  return QELProgramFile(exeRel, &program) && InstallService(name, program);
}

bool InstallQELServiceExt(const String& name, const String& exeRel, const String& description,
                          const String& msgFileRel) {
  String program;
  if (!QELProgramFile(exeRel, &program)) return false;
  // The message file is only named in the registry; it is not run.
  const String messageFile = ConcatPath(QELProgramFolder(), msgFileRel);
  return InstallServiceExt(name, program, description, messageFile);
}

}  // namespace tarnwick
