// What the service exports do (unit ClsQELSetupService): stop, start and
// install services of the family's programs on this machine. Each shows the
// hourglass while it works (platform/qt/wait_cursor.h) and shows nothing
// else; every failure answers false.
//
// Installation: the service runs the program as root (the LocalSystem
// account), started automatically (platform/win/service.h). The program path
// must be absolute; a service that exists is never replaced (false: the
// script then starts or stops the existing one). The "Ext" form also
// writes, under the local machine,
//   SYSTEM\CurrentControlSet\Services\<name>          "Description" (text),
//                                                     only when the key exists
//   SYSTEM\CurrentControlSet\Services\eventlog\Application\<name>
//                                                     "EventMessageFile" (text),
//                                                     "TypesSupported" (dword 7)
// The "QEL" forms take paths relative to root\BRELLOCK; a program path
// holding a ".." component is refused (it would leave the program folder).
#pragma once

#include "core/text/text.h"

namespace tarnwick {

// Releases the library's engine task first, so that it holds no engine file
// when the service ends. True when the service is stopped afterwards or is
// not installed; a stop pending is waited for; a failed query is false.
bool StopQELService(const String& name);
// True when the service runs afterwards (false for one that does not exist).
bool StartQELService(const String& name);
bool InstallService(const String& name, const String& binPath);
bool InstallServiceExt(const String& name, const String& binPath, const String& description,
                       const String& eventMessageFile);
bool InstallQELService(const String& name, const String& exeRel);
bool InstallQELServiceExt(const String& name, const String& exeRel, const String& description,
                          const String& msgFileRel);

// root\BRELLOCK, and root\BRELLOCK\relative (false for a relative path with
// a ".." component).
String QELProgramFolder();
bool QELProgramFile(const String& relative, String* path);

}  // namespace tarnwick
