/*
 * Runs the self-update. It fetches the file list, compares versions, checks that the program
 * folder may be written, downloads the package into TMPUpdate, takes the updater out of it, and
 * starts that updater with the menu's own parameters. Each failing step shows a box and answers
 * false, so the caller goes on with the running version; failures in download and extraction also
 * delete the package. Logging goes to the "qel.setup.menu.updater" logger when a cScribo root
 * exists, and Warn writes to stderr in any case. finishInterruptedUpdate is separate: it passes
 * the journal folder and the resolved program folder to the platform layer.
 */
#include "menu/update/cUplifter.h"

#include <cstdio>
#include <memory>

#include "core/cmdline/cQELCommandLineV2.h"
#include "core/logging/cScribo.h"
#include "core/streams/TFileStream.h"
#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "menu/checks/cFileListFile.h"
#include "menu/loader/DataLoader.h"
#include "menu/loader/DataLoaderError.h"
#include "menu/loader/DataLoaderOptions.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/staged_file.h"
#include "platform/ui_hooks.h"
#include "updater/update_journal.h"
#include "platform/codec/zip_reader.h"

namespace {

cScriboLogger* UpdateLogger() {
  cScribo* root = cScribo::GetScribo();
  return root != nullptr ? root->GetLogger(u"qel.setup.menu.updater") : nullptr;
}

void LogDebug(const String& text) {
  if (cScriboLogger* logger = UpdateLogger()) logger->debug(text);
}

// A failure the user should know of that is no box of the update's own: the
// log at warning level, and stderr.
void Warn(const String& text) {
  if (cScriboLogger* logger = UpdateLogger()) logger->warn(text);
  std::fprintf(stderr, "menu: warning: %s\n", UnicodeToUtf8(text).c_str());
}

void InfoBox(const String& text) { platform::MessageBox(text, u"", platform::kMbOk | platform::kMbIconInformation); }

// A name from the server that names a file in "TMPUpdate" and nothing else.
bool IsPlainFileName(const String& name) {
  // Example: "pkg.zip" passes, while "", "..", "a/b.zip" and "C:x" fail, so the name cannot point
  // outside TMPUpdate.
  return !name.empty() && name != u"." && name != u".." && name.find_first_of(u"\\/:") == String::npos;
}

String QuotedPath(const String& path) {
  String quoted = u"\"";
  // Embedded quotes are doubled, so a"b becomes "a""b".
  for (char16_t c : path) {
    quoted += c;
    if (c == u'"') quoted += c;
  }
  return quoted + u"\"";
}

int64_t FileSizeOf(const String& path) {
  platform::FileAttributes attributes;
  // Gives -1 when the attributes cannot be read, which never equals the positive size that is
  // required.
  return platform::GetFileAttributes(UnicodeToUtf8(path), &attributes) ? attributes.size : -1;
}

// Fetches the package into the file; false (its box shown, naming the file
// `shown`) when it cannot.
bool DownloadPackage(const String& name, const String& localFile, int64_t expectedSize, const String& shown) {
  try {
    // The stream lives only inside the try block, so it is destroyed before the size is read
    // below.
    std::unique_ptr<TFileStream> target = TFileStream::Create(localFile);
    cDataLoader* loader = cDataLoader::getDataLoader();
    if (loader == nullptr) throw std::runtime_error("no data loader");
    const String remote = ConcatPath(cDataLoaderOptions::getInstance().FMapRoot, String(cUplifter::kUpdateFolder) + u"\\" + name);
    loader->loadFile(4, remote, *target);
  } catch (const EDataLoaderError& e) {
    Warn(u"the update package cannot be downloaded: " + e.Message());
    InfoBox(u"Cannot download file " + name);
    return false;
  } catch (const std::exception&) {
    InfoBox(u"Cannot download file " + shown);
    LogDebug(u"Cannot download zipfile");
    return false;
  }
  // Code fetched from a server runs only when it is what the list announced.
  if (expectedSize <= 0 || FileSizeOf(localFile) != expectedSize) {
    InfoBox(u"Cannot download file " + shown);
    LogDebug(u"Cannot download zipfile");
    return false;
  }
  return true;
}

bool IsUpdaterItem(const platform::ZipItem& item) {
  if (item.is_folder || item.is_link) return false;
  return platform::NamesEqualIgnoreCase(platform::MapModuleName(platform::ZipItemFileName(item.name)), "Tolvane");
}

enum class TakeOut { kDone, kNoUpdater, kDamaged };

// Writes the last updater item of the package to `updater`.
TakeOut TakeOutUpdater(const String& package, const std::string& updater) {
  platform::ZipReader zip;
  // CheckAll runs before any item is chosen, so a damaged archive is refused before anything is
  // written.
  if (!zip.Open(UnicodeToUtf8(package)) || !zip.CheckAll()) return TakeOut::kDamaged;
  int64_t found = -1;
  for (int64_t i = 0; i < zip.Count(); ++i) {
    platform::ZipItem item;
    // Items whose entry cannot be read are skipped.
    if (zip.Item(i, &item) && IsUpdaterItem(item)) found = i;  // a later one wins
  }
  if (found < 0) return TakeOut::kNoUpdater;
  platform::StagedFile staged;
  // The updater is written through a staged file and committed only after all data and the 0755
  // mode are in place. Any failed step reports kDamaged.
  if (!staged.Create(updater)) return TakeOut::kDamaged;
  const bool read = zip.ReadItem(found, [&](const char* data, size_t size) { return staged.Write(data, size); });
  if (!read || !staged.Finish(0755) || !staged.Commit()) return TakeOut::kDamaged;
  return TakeOut::kDone;
}

}  // namespace

std::string cUplifter::localUpdateFolder() {
  const String folder = ConcatPath(cDataLoaderOptions::getInstance().FProgDir, kLocalFolder);
  std::string native;
  // When the path cannot be resolved, the joined path is returned as UTF-8.
  return platform::ResolvePath(UnicodeToUtf8(folder), &native) ? native : UnicodeToUtf8(folder);
}

void cUplifter::finishInterruptedUpdate() {
  const cDataLoaderOptions& options = cDataLoaderOptions::getInstance();
  std::string dest;
  // When the program folder cannot be resolved, the function returns without touching the journal
  // and without a warning.
  if (!platform::ResolvePath(UnicodeToUtf8(options.FProgDir), &dest)) return;
  const platform::InterruptedUpdate done =
      platform::FinishInterruptedUpdate(localUpdateFolder(), dest, options.FMaxPackageBytes);
  if (!done.message.empty()) Warn(Utf8ToUnicode(done.message));
}

String cUplifter::updaterCommandLine(const String& zipFile, const String& destDir, cQELCmdLineParaList& params) {
  String own;
  // Starts at 1 to leave out the program path. For example, parameters "menu", "a=1", "b=2" give
  // "a=1 b=2" before encoding.
  for (int32_t i = 1; i < params.Count(); ++i) {
    if (!own.empty()) own += u' ';
    own += params.getItems(i)->getAsString();
  }
  return u"runas zipFile=" + QuotedPath(zipFile) + u" destDir=" + QuotedPath(destDir) + u" embedded=" +
         EncodeCmdLineText(own);
}

bool cUplifter::checkForUpdate() {
  cFileVersion own;
  own.Read(Utf8ToUnicode(platform::ProgramFilePath()));
  return checkForUpdate(cQELCommandLineV2::getInstance().Params(), own);
}

bool cUplifter::checkForUpdate(cQELCmdLineParaList& params, const cFileVersion& ownVersion) {
  // Both modes are checked before the list is fetched, so neither contacts the server.
  if (params.getTheValue(u"doUpdate", u"") == u"0") return false;
  if (params.getTheValue(u"vorschlagCheck", u"") == u"1") return false;

  const cDataLoaderOptions& options = cDataLoaderOptions::getInstance();
  const String listName = String(kUpdateFolder) + u"\\FILELIST.TXT";
  cFileListFile list;
  list.loadFromFile(ConcatPath(options.FMapRoot, listName), listName);
  // A list the server could not send (no connection, a refused certificate)
  // is no answer, not "no update".
  if (!list.FLoadError.empty()) Warn(u"no update check: " + list.FLoadError);
  // An equal version counts as no update, as does an older one.
  if (list.FFileVersion.compare(&ownVersion) <= 0) {
    LogDebug(u"Don't need an update");
    return false;
  }
  // The updater replaces the program files in their folder: a user who may
  // not write it gets the update from an administrator.
  if (!cDataLoaderOptions::programFolderWritable(options.FProgDir)) {
    const String text = u"Das Menü kann sich nicht auf die Version " + list.FFileVersion.GetAsString() +
                        u" aktualisieren: Dieser Benutzer darf im Ordner " + options.FProgDir +
                        u" nicht schreiben. Das Menü läuft mit seiner bisherigen Version weiter.";
    if (cScriboLogger* logger = UpdateLogger()) logger->warn(text);
    InfoBox(text);
    return false;
  }

  const String name = list.FPrefix;
  const String localDir = ConcatPath(options.FProgDir, kLocalFolder);
  // The name check short-circuits, so a bad name creates no folder.
  if (!IsPlainFileName(name) || !platform::ForceDirectories(UnicodeToUtf8(localDir))) {
    InfoBox(u"Cannot download file " + name);
    LogDebug(u"Cannot download zipfile");
    return false;
  }
  const String package = ConcatPath(localDir, name);
  const std::string nativePackage = UnicodeToUtf8(package);
  // The boxes name the package by its native path.
  std::string resolvedPackage;
  // When the path cannot be resolved, the joined path is shown instead.
  const String shown = platform::ResolvePath(nativePackage, &resolvedPackage) ? Utf8ToUnicode(resolvedPackage) : package;
  if (!DownloadPackage(name, package, list.FFileSize, shown)) {
    // A failed or wrong-sized download is removed.
    platform::DeleteFile(nativePackage);
    return false;
  }

  // The updater path goes through MapModulePath and is then resolved, and that native path is
  // where the extraction writes.
  const std::string updater = platform::MapModulePath(UnicodeToUtf8(ConcatPath(localDir, u"Tolvane.exe")));
  std::string nativeUpdater;
  platform::ResolvePath(updater, &nativeUpdater);
  switch (TakeOutUpdater(package, nativeUpdater)) {
    case TakeOut::kDone:
      break;
    case TakeOut::kDamaged:
      InfoBox(u"Cannot open zipfile " + shown);
      platform::DeleteFile(nativePackage);
      return false;
    case TakeOut::kNoUpdater:
      InfoBox(u"Program Tolvane.exe not found in file " + shown);
      platform::DeleteFile(nativePackage);
      return false;
  }

  // On success the package stays in TMPUpdate for the updater to read. destDir is the program
  // folder as configured, not resolved.
  const String commandLine = updaterCommandLine(package, options.FProgDir, params);
  LogDebug(u"Execute updater progName=" + Utf8ToUnicode(nativeUpdater) + u" param=" + commandLine);
  platform::ProcessId process = 0;
  if (!platform::ShellOpen(nativeUpdater, UnicodeToUtf8(commandLine), "", &process)) {
    InfoBox(u"Error on executing Program Tolvane.exe");
    return false;
  }
  // The process is released without waiting for it, and true tells the caller that the menu should
  // end.
  platform::ReleaseProcess(process);
  return true;
}
