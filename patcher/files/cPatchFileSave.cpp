// Backup copies of a patch file (action 12) in the folder "PATCHSAVE".
//
// SAVE FOLDER: "PATCHSAVE" in the folder of the file's current name by the
// save path type (with the file's sub path), created with its parents.
//
// COPIES: the current file's bare name and the same name with the
// extension "idx", each when it exists beside the file, in this order, are
// copied (never over an existing file; the source opened through its
// folder, so a stranger's link, a FIFO or a device is refused, and the
// copy made in the save folder without following a link there) to
//
//   <TestVal>_<yyyymmdd_hhmmsszzz>_<bare name>
//
// with one local time stamp for all; a stamp for which one of the copy
// names exists is replaced by a later one.
//
// OVERVIEW: "FileNameOverview.txt" in the save folder, Windows-1252 text
// with CR LF, appended; one line per copy: "<copy name>=<full source name>".
#include <vector>

#include "core/base/Exception.h"
#include "core/base/FormatDateTime.h"
#include "core/files/cFolderFile.h"
#include "core/logging/cScriboLogger.h"
#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/system/DateHelpers.h"
#include "core/text/codec.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/report/PatchFailure.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

namespace {

constexpr char16_t kOverviewName[] = u"FileNameOverview.txt";

cPatchFile::SaveClock& SaveClockSlot() {
  static cPatchFile::SaveClock clock;
  return clock;
}

TDateTime SaveNow() {
  const cPatchFile::SaveClock& clock = SaveClockSlot();
  return clock ? clock() : Now();
}

bool Exists(const String& name) {
  platform::FileAttributes attributes;
  return platform::GetFileAttributes(UnicodeToUtf8(name), &attributes);
}

// The patch logger's error (with parameters), and a Windows error entry.
void LogError(const String& message, std::vector<TVarRec> params) {
  try {
    if (cScriboLogger* logger = PatchLogger()) logger->error(message, std::move(params));
  } catch (...) {
  }
}

void LogWin32Error(const String& message, std::vector<TVarRec> params, uint32_t code) {
  params.emplace_back(u"Lasterror=" + CardinalToString(code));
  LogError(u"Win32Error: " + message, std::move(params));
}

}  // namespace

cPatchFile::SaveClock cPatchFile::SetSaveClock(SaveClock clock) {
  SaveClock previous = std::move(SaveClockSlot());
  SaveClockSlot() = std::move(clock);
  return previous;
}

bool cPatchFile::createSaveFile(const String& patchName, TQELPatchPathes savePathType) {
  // 1. The save folder.
  const String dir = GetfileNames().makeSaveDirName(savePathType);
  if (dir.empty()) {
    const String text = u"cPatchFileNames.makeSaveDirName: SaveDirName ist leer";
    ShowPatchFailure(patchName, text, platform::GetLastError());
    LogError(text, {});
    return false;
  }
  // Made, or found, by the folder toolkit's walk: a link on the way (the
  // save folder itself included) is followed only when root's or its
  // folder owner's.
  if (!platform::MakeFolders(UnicodeToUtf8(dir))) {
    const uint32_t code = platform::GetLastError();
    ShowPatchFailure(patchName, u"cPatchFileNames.makeSaveDirName: SaveDir konnte nicht erzeugt werden: " + dir, code);
    LogWin32Error(u"cPatchFileNames.makeSaveDirName: SaveDir konnte nicht erzeugt werden", {u"dirName=" + dir}, code);
    return false;
  }

  // 2., 3. The files to copy.
  const String fullName = makeFullFileName();
  const String folder = ExtractFilePath(fullName);
  const String bare = ExtractFileName(fullName);
  std::vector<String> names;
  for (const String& name : {bare, SetFileExt(bare, u"idx")})
    if (!name.empty() && Exists(folder + name)) names.push_back(name);
  if (names.empty()) {
    ShowPatchFailure(patchName, u"cPatchFile.createSaveFile: Keine Dateien zum Sichern gefunden: " + fullName,
                     platform::GetLastError());
    LogError(u"cPatchFile.createSaveFile: Keine Dateien zum Sichern gefunden", {u"Dateiname=" + fullName});
    return false;
  }

  // 4. A prefix under which no copy exists yet.
  const String saveDir = dir + u"\\";
  String prefix;
  for (;;) {
    prefix = patchName + u"_" + FormatDateTime(u"yyyymmdd_hhmmsszzz", SaveNow()) + u"_";
    bool taken = false;
    for (const String& name : names) taken = taken || Exists(saveDir + prefix + name);
    if (!taken) break;
    platform::PauseBetweenAttempts();
  }

  // 5., 6. The copies, each noted in the overview.
  try {
    // Through the save folder, which lies in a folder others may write.
    cFolderFile overview;
    overview.OpenOrCreateWrite(saveDir + kOverviewName, 0);
    for (const String& name : names) {
      const String source = folder + name;
      const String dest = saveDir + prefix + name;
      // The source opened through its folder (a stranger's link, FIFO or
      // device refused), the copy made in the save folder without
      // following a link there and without set-id bits.
      if (!platform::CopyFileBelow(UnicodeToUtf8(source), UnicodeToUtf8(dir), UnicodeToUtf8(dest))) {
        const uint32_t code = platform::GetLastError();
        ShowPatchFailure(patchName, u"cPatchFile.createSaveFile: copyFile failed: " + source + u"=>" + dest, code);
        LogWin32Error(u"cPatchFile.createSaveFile: copyFile failed", {u"QuellName=" + source, u"DestName=" + dest},
                      code);
        return false;
      }
      overview.AppendAnsi(prefix + name + u"=" + source + u"\r\n");
    }
    overview.Close();
  } catch (const Exception& e) {
    ShowPatchFailure(patchName, u"cPatchFile.createSaveFile failed: " + e.Message(), platform::GetLastError());
    try {
      if (cScriboLogger* logger = PatchLogger()) logger->error(u"cPatchFile.createSaveFile failed", e);
    } catch (...) {
    }
    return false;
  }
  return true;
}
