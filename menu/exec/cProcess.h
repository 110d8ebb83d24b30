// A process of the system: one started by the menu, or one found by its id
// or by the full name of its program.
//
// Starting (Execute) goes through platform::StartProcess with an argument
// vector: the parameter text is split by platform::SplitParameters, and no
// shell ever sees it, so ";", "|" or "$(...)" are plain characters of an
// argument. The show mode is taken and ignored (the platform has none); the
// started program keeps the menu's environment. The process is not watched:
// freeing the object (or starting again) gives up its handle, and the
// platform reaps the program when it ends.
//
// Output capture, which the menu does not use, is not offered.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/Exception.h"
#include "core/lists/cUrLstElement.h"
#include "core/text/text.h"
#include "platform/process.h"

class cScriboLogger;

// The errors of cProcess: "No processname given", "Cannot create process",
// "Process ist not active", "Cannot open process", "Cannot EnumProcessModules",
// "Cannot get fullname".
class EProcessError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EProcessError"; }
};

// Show modes of a started window (SW_...), kept for the callers.
constexpr int32_t kSwShowNormal = 1;

class cProcess : public cUrLstElement {
 public:
  // A process of the program with that full path (Windows or native form),
  // id unknown.
  static std::unique_ptr<cProcess> CreateByName(const String& FullName);
  // The process of that id, full name unknown.
  static std::unique_ptr<cProcess> CreateById(int32_t Id);
  ~cProcess() override;

  // Starts the full name with the parameters in the current folder ("" keeps
  // the menu's own); the title is not used. Logs "CreateProcess <command
  // line> succeded. Id <id>" at debug level. Raises EProcessError "No
  // processname given" (with a warning in the log) or "Cannot create
  // process" (the platform's last error is logged and kept).
  void Execute(const String& Parameters, const String& CurrentFolder, const String& Title, int32_t ShowMode);

  // The id of the running process: the known one while it runs, else the
  // running process of the full name (compared without regard to case).
  // Raises EProcessError "Process ist not active" when none runs.
  int32_t GetId();
  // The full path of the program (read from the process when unknown;
  // "Cannot open process" when it is gone or not ours to read, "Cannot
  // EnumProcessModules" when it runs without a program file), and its file
  // name.
  String GetFullName();
  String GetName();

  // The id of the last start (-1 before one).
  int32_t StartedId() const { return FStartHProcess > 0 ? FStartHProcess : -1; }

 private:
  cProcess();
  void CloseHandles();

  cScriboLogger* FLogger;
  int32_t FId = -1;
  String FFullName;
  platform::ProcessId FStartHProcess = 0;  // the child of the last start, 0 none
};
