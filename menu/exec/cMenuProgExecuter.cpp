/*
 * Starts the program of a menu entry. The program text is split into a program part and
 * parameters, and the program is joined to the data loader's source folder, where a relayx.exe
 * part is replaced by the program named in its parameter. The result is mapped to the platform's
 * file and resolved through the data loader to a local file. Unless the menu was started with
 * "/oldload", cProcess is tried first; when it raises, or with "/oldload", a shell open follows,
 * and its failures other than cancellation are logged and shown in a message box.
 */
#include "menu/exec/cMenuProgExecuter.h"

#include "core/cmdline/cQELCommandLineV2.h"
#include "core/logging/cScribo.h"
#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/strings/TextEdit.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "menu/exec/cProcess.h"
#include "menu/loader/DataLoader.h"
#include "menu/loader/DataLoaderOptions.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/win/win_error.h"

namespace {

constexpr uint32_t kErrorCancelled = 1223;

cScriboLogger* ExecLogger() {
  cScribo* root = cScribo::GetScribo();
  return root != nullptr ? root->GetLogger(u"qel.install.progexecuter") : nullptr;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

String TrimTrailing(String text, StringView chars) {
  while (!text.empty() && chars.find(text.back()) != StringView::npos) text.pop_back();
  return text;
}

// The folder and the name with exactly one backslash between them.
String JoinFolder(const String& folder, const String& name) {
  String trimmedFolder = folder;
  while (trimmedFolder.size() > 1 && IsSeparator(trimmedFolder.back())) trimmedFolder.pop_back();
  size_t start = 0;
  while (start < name.size() && IsSeparator(name[start])) ++start;
  // With an empty folder the name is answered without its leading separators.
  if (trimmedFolder.empty()) return name.substr(start);
  if (IsSeparator(trimmedFolder.back())) return trimmedFolder + name.substr(start);
  return trimmedFolder + u"\\" + name.substr(start);
}

// Whether the menu's own first parameter is "/oldload".
bool StartedWithOldLoad() {
  const std::vector<String> arguments = ProcessArguments();
  // The first argument is the menu program itself; the match is exact and case-sensitive.
  return arguments.size() > 1 && arguments[1] == u"/oldload";
}

}  // namespace

cMenuProgExecuter::TProgramCall cMenuProgExecuter::splitProgramText(const String& ProgText) {
  // Trailing blanks are removed first, so a blank at the end is never taken as the split point.
  const String text = TrimTrailing(ProgText, u" ");
  TProgramCall call;
  // The first slash takes precedence over the last blank. "PROG.EXE /a /b" gives "PROG.EXE" and
  // "/a /b" with the slash kept; "RELAYX.EXE TOOL.EXE" gives "RELAYX.EXE" and "TOOL.EXE".
  const size_t slash = text.find(u'/');
  const size_t blank = text.rfind(u' ');
  if (slash != String::npos) {
    call.programPart = text.substr(0, slash);
    call.parameters = text.substr(slash);
  } else if (blank != String::npos) {
    call.programPart = text.substr(0, blank);
    call.parameters = text.substr(blank + 1);
  } else {
    call.programPart = text;
  }
  // Trailing blanks and dots go, so "PROG. " becomes "PROG".
  call.programPart = TrimTrailing(call.programPart, u" .");
  return call;
}

cMenuProgExecuter::TProgramCall cMenuProgExecuter::resolveProgramFile(const String& SourceDir,
                                                                      const String& ProgText) {
  TProgramCall call = splitProgramText(ProgText);
  call.programPart = JoinFolder(SourceDir, call.programPart);
  // Compared in lower case. Example: "src\RELAYX.EXE" with parameter "TOOL.EXE" becomes
  // "src\TOOL.EXE" with no parameters.
  if (!call.parameters.empty() && LowerCase(ExtractFileName(call.programPart)) == u"relayx.exe") {
    call.programPart = JoinFolder(ExtractFilePath(call.programPart), call.parameters);
    call.parameters.clear();
  }
  return call;
}

int32_t cMenuProgExecuter::shellResultOfError(uint32_t Error) {
  switch (Error) {
    case platform::kErrorBadExeFormat: return 11;
    case platform::kErrorNoAssociation: return 31;
    case platform::kErrorSharingViolation: return 26;
    // Errors below 32 pass through unchanged and any other error not listed gives 0: error 5 gives
    // 5, error 1000 gives 0.
    default: return Error < 32 ? static_cast<int32_t>(Error) : 0;
  }
}

void cMenuProgExecuter::executeProgram(platform::WindowHandle Owner, const String& ProgText) {
  cScriboLogger* log = ExecLogger();
  const TProgramCall call = resolveProgramFile(cDataLoaderOptions::getInstance().getSourceDir(), ProgText);
  const String& file = call.programPart;
  const String& parameters = call.parameters;
  if (log != nullptr) log->debug(u"CallProgramm " + file + u" " + parameters);

  // The platform's file of the program ("X.EXE" is "X" here).
  const String programFile = Utf8ToUnicode(platform::MapModulePath(UnicodeToUtf8(file)));
  cDataLoader* loader = cDataLoader::getDataLoader();
  // Without a data loader, the mapped name is used as it stands.
  const String localFile = loader != nullptr ? loader->resolveFileName(programFile) : programFile;
  // A program fetched into the cache lacks execute permission; files
  // elsewhere are never changed.
  platform::AllowOwnerToRun(UnicodeToUtf8(localFile), UnicodeToUtf8(cDataLoaderOptions::getInstance().FCacheDir));

  if (!StartedWithOldLoad()) {
    if (log != nullptr) log->debug(u"DoLoad32 " + localFile);
    try {
      std::unique_ptr<cProcess> process = cProcess::CreateByName(localFile);
      process->Execute(parameters, String(), String(), kSwShowNormal);
      // A started process returns here; any std::exception from cProcess falls through to the
      // shell start.
      return;
    } catch (const std::exception&) {
      // The shell start follows.
    }
  }

  platform::ProcessId opened = 0;
  if (platform::ShellOpen(UnicodeToUtf8(localFile), UnicodeToUtf8(parameters), std::string(), &opened)) {
    // The handle of the opened process is released, and the process is not waited for.
    platform::ReleaseProcess(opened);
    return;
  }
  const uint32_t error = platform::GetLastError();
  // A cancelled open, error 1223, ends silently with neither log entry nor message box.
  if (error == kErrorCancelled) return;
  if (log != nullptr) log->Win32Error(u"CallProgramm: " + file, error);
  // The box names the joined file and parameters, the mapped shell result and the raw error, with
  // the original program text as its caption.
  platform::MessageBox(Owner,
                       file + u" " + parameters + u"\r\nProgrammloaderror: " +
                           IntToString(shellResultOfError(error)) + u"\r\nLastError: " + CardinalToString(error),
                       ProgText, platform::kMbOk);
}
