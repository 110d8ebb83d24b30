/*
 * Implements a process object that either starts a program from an argument vector or looks up a
 * running one. The two factories fill only one of FId and FFullName; GetId and GetFullName fill in
 * the other from the platform and keep it. Execute records the started child in both FId and
 * FStartHProcess, and CloseHandles gives that child up before each new start and on destruction.
 */
#include "menu/exec/cProcess.h"

#include "core/logging/cScribo.h"
#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "platform/win/win_error.h"

namespace {

// Returns null when there is no logging root, so every log call below checks FLogger first.
cScriboLogger* ProcessLogger() {
  cScribo* root = cScribo::GetScribo();
  return root != nullptr ? root->GetLogger(u"qel.winnt.processes.process") : nullptr;
}

}  // namespace

cProcess::cProcess() : FLogger(ProcessLogger()) {}

cProcess::~cProcess() { CloseHandles(); }

std::unique_ptr<cProcess> cProcess::CreateByName(const String& FullName) {
  std::unique_ptr<cProcess> process(new cProcess());
  process->FFullName = FullName;
  return process;
}

std::unique_ptr<cProcess> cProcess::CreateById(int32_t Id) {
  std::unique_ptr<cProcess> process(new cProcess());
  process->FId = Id;
  return process;
}

void cProcess::CloseHandles() {
  if (FStartHProcess > 0) platform::ReleaseProcess(FStartHProcess);
  FStartHProcess = 0;
}

void cProcess::Execute(const String& Parameters, const String& CurrentFolder, const String& /*Title*/,
                       int32_t /*ShowMode*/) {
  CloseHandles();
  if (FFullName.empty()) {
    if (FLogger != nullptr) FLogger->warn(u"Cannot execute process. No processname given");
    throw EProcessError(u"No processname given");
  }
  // The quoted command line is built only for the log messages; the program itself receives the
  // argument vector split from Parameters.
  const String commandLine = u"\"" + FFullName + u"\" " + Parameters;
  std::vector<std::string> arguments = platform::SplitParameters(UnicodeToUtf8(Parameters));
  platform::ProcessId started = 0;
  if (!platform::StartProcess(UnicodeToUtf8(FFullName), arguments, UnicodeToUtf8(CurrentFolder), &started)) {
    const uint32_t error = platform::GetLastError();
    if (FLogger != nullptr) FLogger->Win32Error(u"CreateProcess " + commandLine + u" failed", error);
    // The start's error is set again after logging, so a caller that catches the exception still
    // reads that error whatever the logger did meanwhile.
    platform::SetLastError(error);
    throw EProcessError(u"Cannot create process");
  }
  FId = started;
  FStartHProcess = started;
  if (FLogger != nullptr)
    FLogger->debug(u"CreateProcess " + commandLine + u" succeded. Id " + IntToString(started));
}

int32_t cProcess::GetId() {
  // A known id is reused only while that process still runs; otherwise it is reset to -1 before
  // the search by name, so a failed search leaves no stale id.
  if (FId > 0 && platform::ProcessIsRunning(FId)) return FId;
  FId = -1;
  const platform::ProcessId found =
      FFullName.empty() ? 0 : platform::ProcessIdByFullName(UnicodeToUtf8(FFullName));
  if (found <= 0) throw EProcessError(u"Process ist not active");
  FId = found;
  return FId;
}

String cProcess::GetFullName() {
  if (!FFullName.empty()) return FFullName;
  std::string name;
  if (!platform::ProcessFullName(FId, &name)) {
    // A running process without a program file (a kernel thread) is open
    // but has no module to name.
    const bool running = platform::GetLastError() != platform::kErrorAccessDenied && platform::ProcessIsRunning(FId);
    throw EProcessError(running ? u"Cannot EnumProcessModules" : u"Cannot open process");
  }
  if (name.empty()) throw EProcessError(u"Cannot get fullname");
  FFullName = Utf8ToUnicode(name);
  return FFullName;
}

String cProcess::GetName() { return ExtractFileName(GetFullName()); }
