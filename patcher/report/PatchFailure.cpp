#include "patcher/report/PatchFailure.h"

#include <string>
#include <vector>

#include "core/base/FormatDateTime.h"
#include "core/files/cFolderFile.h"
#include "core/logging/cScribo.h"
#include "core/strings/Conversions.h"
#include "core/system/DateHelpers.h"
#include "dataset/names/cNameServer.h"
#include "platform/ui_hooks.h"
#include "platform/win/win_error.h"

namespace {

constexpr char16_t kFailureLogName[] = u"patchfai.txt";

// The request to the user, in the three languages of the family's
// customers, and where the support is reached.
constexpr char16_t kSupportRequest[] =
    u"Bitte informieren Sie den Support.\r\n"
    u"Veuillez informer le support.\r\n"
    u"Si prega di informare il supporto.\r\n"
    u"Support: Tel. +49 (0) 000 000000\r\n";

// Keeps the thread's last Windows error and sets it again at the end of the
// scope.
class KeepLastError {
 public:
  KeepLastError() : FError(platform::GetLastError()) {}
  ~KeepLastError() { platform::SetLastError(FError); }

 private:
  uint32_t FError;
};

}  // namespace

cScriboLogger* PatchLogger() {
  cScribo* root = cScribo::GetScribo();
  return root != nullptr ? root->GetLogger(u"qel.patchtool.patch") : nullptr;
}

String PatchFailureBoxText(const String& line) {
  return String(u"Patch failed!\r\n") + kSupportRequest + u"\r\n" + line;
}

void WritePatchFailureLog(const String& line) {
  try {
    const String name = cNameServer::NameServer()->MakeExeName(kFailureLogName);
    // Through its folder: the program folder of a group's installation
    // may be written by its other members.
    cFolderFile file;
    file.OpenOrCreateWrite(name, 0);
    file.AppendAnsi(line + u" " + FormatDateTime(u"dd.mm.yyyy hh:nn:ss", Now()) + u"\r\n");
    file.Close();
  } catch (...) {
    platform::MessageBox(u"Fatal: Write to patchfai.txt failed", u"", platform::kMbOk);
  }
}

void ShowPatchFailure(const String& patchName, const String& text, uint32_t code) {
  KeepLastError keep;
  const String line = patchName + u" " + text + u" " + CardinalToString(code);
  WritePatchFailureLog(line);
  platform::MessageBox(PatchFailureBoxText(line), u"", platform::kMbOk | platform::kMbIconQuestion);
}

void ReportFieldPositions(const String& patchName, std::initializer_list<int64_t> numbers) {
  String listed;
  std::vector<TVarRec> params;
  for (int64_t n : numbers) {
    if (!listed.empty()) listed += u", ";
    listed += Int64ToString(n);
    params.emplace_back(n);
  }
  const uint32_t code = platform::GetLastError();
  ShowPatchFailure(patchName, u"Feldpositionen stimmen nicht: " + listed, code);
  try {
    if (cScriboLogger* logger = PatchLogger()) logger->warn(u"Feldpositionen stimmen nicht", params);
  } catch (...) {
    // Logging never stops a patch.
  }
}
