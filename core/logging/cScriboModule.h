// The logging root's life in a module: every deliverable (program or
// library) puts one line in one of its own source files,
//
//   QEL_SCRIBO_MODULE();
//
// which defines a static object. When the module is loaded (program start,
// or the library being loaded) it creates the module's root, configures it
// from the properties file beside the module file and logs on "qel.modules"
//   Module [<file> (Version a.b.c.d)] loaded von Benutzer <user> auf Computer <host>
// (" (Datum dd.mm.yyyy hh:mm:ss)" for a file without a version), followed by
// a debug event with the system's status. When the module is unloaded
// (program end, or the library being unloaded) it logs
//   Module [<file> (...)] unloaded von Benutzer <user> auf Computer <host>
// and closes the root: pending mail is sent, later events are dropped, and
// loggers handed out stay valid.
#pragma once

#include "core/logging/cScribo.h"

class cScriboModule {
 public:
  cScriboModule() { cScribo::GetScribo(); }
  ~cScriboModule() { cScribo::FinalizeModule(); }
  cScriboModule(const cScriboModule&) = delete;
  cScriboModule& operator=(const cScriboModule&) = delete;
};

#define QEL_SCRIBO_MODULE() static cScriboModule qel_scribo_module_instance
