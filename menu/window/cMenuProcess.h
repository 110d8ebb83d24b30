// The process objects of one run of the menu, started in their fixed order
// by the constructor and released in reverse by the destructor, whichever
// way the run ends.
//
// Start-up order (the registrations depend on it): the menu's lock on its own
// program file (read access, read sharing only, so that the updater waits
// until the menu has ended); the logging root with the menu's loggers; the
// dataset layer's engine table through the menu's run-time binding (the
// engine is loaded on the first call); the news history; the data loaders
// (cached local folder, direct local folder, HTTPS, FTP: the one of the
// configured kind "fileSystem" becomes current); one prototype of every
// install-check kind.
//
// End of the run: the cache registry (which erases the files fetched into the
// cache in this run), the loaded menu, the translator, the check prototypes,
// the run-time data, the loaders and their options, the QApplication when
// this module made it, the lock. The logging root goes last, at the module's
// end.
#pragma once

#include "platform/file.h"

class cMenuProcess {
 public:
  cMenuProcess();
  ~cMenuProcess();
  cMenuProcess(const cMenuProcess&) = delete;
  cMenuProcess& operator=(const cMenuProcess&) = delete;

 private:
  platform::FileHandle FProgramLock = platform::kInvalidFileHandle;
};
