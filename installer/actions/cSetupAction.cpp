#include "installer/actions/cSetupAction.h"

#include <exception>
#include <filesystem>

#include "core/logging/cScriboLogger.h"
#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/system/FileHelpers.h"
#include "core/text/codec.h"
#include "installer/actions/cQELFVRList.h"
#include "installer/frame/ExportFrame.h"
#include "installer/frame/InstallerWindow.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

namespace tarnwick {

namespace {

std::string Native(const String& name) { return UnicodeToUtf8(name); }

TActionResult Outcome(bool ok) { return ok ? arSuccess : arFailed; }

// A path as the failure box names it: its native form where it resolves.
String Shown(const String& name) {
  std::string native;
  return platform::ResolvePath(Native(name), &native) ? Utf8ToUnicode(native) : name;
}

// The folder that holds the entry (the path without trailing separators up
// to its last separator); empty for a bare name.
String FolderAbove(const String& entry) {
  String path = entry;
  while (path.size() > 1 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  return ExtractFilePath(path);
}

// The folder an erase takes its step in, and the entry's path there: the
// folder given, else the one above the entry, else (a bare name) the
// current folder. Empty when the current folder cannot be told.
String EraseFolder(const String& below, const String& name, String* entry) {
  *entry = name;
  if (!below.empty()) return below;
  const String above = FolderAbove(name);
  if (!above.empty()) return above;
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  if (error) return String();
  const String folder = Utf8ToUnicode(here.string());
  *entry = ConcatPath(folder, name);
  return folder;
}

// The outcome of an erase that did not follow a link: stopping at one is
// success, the entry behind it is not in the folder cleaned.
TActionResult EraseOutcome(bool ok, const String& entry) {
  if (ok || platform::GetLastError() != platform::kErrorStoppedOnSymlink) return Outcome(ok);
  if (cScriboLogger* log = InstallerLogger())
    log->warn(u"\"" + entry + u"\" is reached through a symbolic link: not erased, nothing behind the link touched");
  return arSuccess;
}

}  // namespace

TActionResult cSetupAction::doAction() {
  TActionResult result;
  try {
    result = execute();
  } catch (const std::exception& e) {
    LogExportFailure("cSetupAction.doAction", &e);
    result = arFailed;
  }
  if (!IsActionFailure(result)) return result;
  const uint32_t lastError = platform::GetLastError();
  ShowInstallerBox(u"Classname: " + String(className()) + u"\r\nResult: " + IntToString(result) +
                       u"\r\nLastErr: " + CardinalToString(lastError) + u"\r\nName: " + getActionText(),
                   u"", platform::kMbOk | platform::kMbIconInformation);
  return result;
}

String cSetupAction::getActionText() const { return Shown(FName); }

TActionResult cSetupCreateDir::execute() {
  if (FBelow.empty()) return Outcome(platform::MakeFolders(Native(FName)));
  return Outcome(platform::ForceDirectoriesBelow(Native(FBelow), Native(FName)));
}

TActionResult cSetupEraseDir::execute() {
  if (!DirectoryExistsReconnect(FName)) return arSuccess;
  String entry;
  const String below = EraseFolder(FBelow, FName, &entry);
  if (below.empty()) return Outcome(false);
  return EraseOutcome(platform::RemoveDirectoryBelow(Native(below), Native(entry)), FName);
}

TActionResult cSetupEraseFile::execute() {
  if (!FileExistsReconnect(FName)) return arSuccess;
  String entry;
  const String below = EraseFolder(FBelow, FName, &entry);
  if (below.empty()) return Outcome(false);
  return EraseOutcome(platform::DeleteFileBelow(Native(below), Native(entry)), FName);
}

String cSetupCopyFile::getActionText() const { return Shown(FName) + u"=>" + Shown(FDestDir); }

String cSetupCopyFile::targetName() const { return ConcatPath(FDestDir, ExtractFileName(FName)); }

int cSetupCopyFile::compareWithTarget(platform::FileHandle source, const String& target, bool targetExists) const {
  if (!targetExists) return 1;
  cQELFileVersion fromSource, existing;
  cQELFVRList::getInstance().readVersion(FName, source, fromSource);
  // The target through its folder too: a link there that is not trusted,
  // a FIFO or a device is never read (it has no version; the copy replaces
  // it).
  cQELFVRList::getInstance().readVersion(target, existing);
  return fromSource.compare(existing, FVersCompArt);
}

TActionResult cSetupCopyFile::execute() {
  // The source first, through its folder: a link a user of a folder others
  // may write put among the sources, or a FIFO or device there, is refused
  // before anything reads it (its version either).
  const platform::FileHandle source =
      platform::OpenFileInFolder(Native(FName), platform::kGenericRead,
                                 platform::kFileShareRead | platform::kFileShareWrite, platform::kOpenExisting,
                                 platform::kFileAttributeNormal);
  if (source == platform::kInvalidFileHandle) return arFailed;
  const TActionResult result = copyFrom(source);
  const uint32_t error = platform::GetLastError();
  platform::CloseHandle(source);
  platform::SetLastError(error);
  return result;
}

TActionResult cSetupCopyFile::copyFrom(platform::FileHandle source) {
  const String target = targetName();
  const bool targetExists = FileExistsReconnect(target);
  bool copy;
  switch (FCopyArt) {
    case sfcaIfNewer:
      copy = compareWithTarget(source, target, targetExists) > 0;
      break;
    case sfcaIfNewerOrEqual:
      copy = compareWithTarget(source, target, targetExists) >= 0;
      break;
    case sfcaNever:
      copy = !targetExists;
      break;
    default:
      copy = true;
      break;
  }
  if (!copy) return arDestToNew;
  // The copy keeps the source's mode and last-write time, so that a later
  // run compares the same dates; a target without write permission fails
  // with 5 (access denied). It never writes through a link (see the header).
  const String below = FBelow.empty() ? FDestDir : FBelow;
  if (platform::CopyOpenFileBelow(source, Native(below), Native(target))) return arSuccess;
  return platform::GetLastError() == platform::kErrorAccessDenied ? arFailedDestReadOnly : arFailed;
}

}  // namespace tarnwick
