/*
 * Fills the process's setup queue from folders and runs it. The folder helpers list a folder's
 * files when they are called and queue one copy or erase action per file. doNextAction steps
 * through the queue with FIdx and FHasError. execWithProgress drives it to the end behind a
 * progress view and then clears it, which also resets the cursor for the next queue.
 */
#include "installer/actions/cSetupActions.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/logging/cScriboLogger.h"
#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "installer/actions/cSetupAction.h"
#include "installer/frame/ExportFrame.h"
#include "platform/file.h"
#include "platform/ui_hooks.h"

namespace tarnwick {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The files a folder's actions are queued for, as full names.
std::vector<String> FilesOfFolder(const String& folder) {
  std::vector<platform::FindData> found;
  platform::FindFiles(UnicodeToUtf8(ConcatPath(folder, u"*.*")), &found);
  std::vector<String> files;
  for (const platform::FindData& entry : found) {
    // Dot-names are skipped, which covers "." and ".." as well as hidden files.
    if (entry.attributes.is_directory || entry.name.empty() || entry.name[0] == '.') continue;
    files.push_back(ConcatPath(folder, Utf8ToUnicode(entry.name)));
  }
  return files;
}

// The folder that holds the folder (trailing separators ignored).
String FolderAbove(const String& folder) {
  String path = folder;
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
  return ExtractFilePath(path);
}

void LogRefusedFolder(const char16_t* what, const String& folder) {
  if (cScriboLogger* log = InstallerLogger())
    log->warn(String(what) + u": the folder \"" + folder + u"\" is not absolute; nothing queued");
}

}  // namespace

bool IsAbsoluteFolder(const String& folder) {
  if (folder.empty()) return false;
  // A leading separator covers "\\server\share", "\..." and "/...".
  if (IsSeparator(folder[0])) return true;
  // "C:foo" is relative to the drive's current folder, so a separator must follow the colon.
  return folder.size() >= 3 && folder[1] == u':' && IsSeparator(folder[2]) &&
         ((folder[0] >= u'A' && folder[0] <= u'Z') || (folder[0] >= u'a' && folder[0] <= u'z'));
}

cSetupActions& cSetupActions::getInstance() {
  static cSetupActions instance;
  return instance;
}

cSetupActions::~cSetupActions() { Clear(); }

void cSetupActions::Clear() {
  cNamedList::Clear();
  resetToFirstAction();
}

void cSetupActions::resetToFirstAction() {
  FIdx = 0;
  FHasError = false;
}

cSetupAction* cSetupActions::getItem(int32_t idx) const { return ItemAs<cSetupAction>(idx); }

void cSetupActions::addAction(cSetupAction* action) { Add(action); }

TActionResult cSetupActions::doNextAction() {
  if (FIdx >= Count()) return arEndOfList;
  cSetupAction* action = getItem(FIdx);
  TActionResult result = arSuccess;
  // After a failure, an action without DoOnError is skipped and answers arSuccess; with [copy
  // fails, erase, create with doOnError], the erase is skipped and the create runs.
  if (!FHasError || action->DoOnError()) {
    result = action->doAction();
    if (IsActionFailure(result)) FHasError = true;
  }
  // FIdx advances past skipped and failed actions alike, so no action ever runs twice in one pass.
  ++FIdx;
  return result;
}

bool cSetupActions::copyFilesInDir(const String& srcDir, uint8_t copyArt, uint8_t versCompArt,
                                   const String& destDir, bool createDestDir, bool doOnError, const String& below) {
  if (!IsAbsoluteFolder(srcDir)) {
    LogRefusedFolder(u"QELSetupAddCopyFileInDirAction", srcDir);
    return false;
  }
  // The files are listed now; files that appear later are not copied.
  const std::vector<String> files = FilesOfFolder(srcDir);
  if (createDestDir) addAction(new cSetupCreateDir(destDir, doOnError, below));
  for (const String& file : files)
    addAction(new cSetupCopyFile(file, doOnError, copyArt, versCompArt, destDir, below));
  return true;
}

bool cSetupActions::eraseFilesInDir(const String& srcDir, bool eraseSrcDir, bool doOnError, const String& below) {
  if (!IsAbsoluteFolder(srcDir)) {
    LogRefusedFolder(u"QELSetupAddEraseFilesInDir", srcDir);
    return false;
  }
  // By default the erase starts above srcDir, so a srcDir that is a link is removed as a link and
  // not followed.
  const String from = below.empty() ? FolderAbove(srcDir) : below;
  for (const String& file : FilesOfFolder(srcDir)) addAction(new cSetupEraseFile(file, doOnError, from));
  // The folder erase comes after the file erases because only an empty folder is removed.
  if (eraseSrcDir) addAction(new cSetupEraseDir(srcDir, doOnError, from));
  return true;
}

int32_t cSetupActions::execWithProgress(ISetupProgressView* view) {
  if (Count() == 0) return arEmptyList;
  if (view != nullptr) {
    view->SetMax(Count());
    view->SetPosition(FIdx);
    view->Show();
  }
  int32_t largest = arSuccess;
  for (;;) {
    if (view != nullptr) view->SetPosition(FIdx);
    platform::ProcessMessages();
    const TActionResult result = doNextAction();
    // With no failure the largest result is arEndOfList (3); a failure at 5 or 6 stays the
    // largest.
    largest = std::max<int32_t>(largest, result);
    if (result == arEndOfList) break;
  }
  Clear();
  return largest;
}

}  // namespace tarnwick
