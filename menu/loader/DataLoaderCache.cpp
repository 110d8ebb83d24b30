/*
 * Maps each remote name to one file in the cache folder for the run. getLocalFileName reports a
 * name seen before as existing; otherwise it flattens the name, checks that the result lies
 * directly in the folder and is not taken in any letter case, and records it. forgetFile and
 * eraseAll drop entries and delete their files, and the lazily made singleton erases everything on
 * destruction when the options asked for it.
 */
#include "menu/loader/DataLoaderCache.h"

#include "core/config/QELInFGl.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoaderError.h"
#include "menu/loader/DataLoaderOptions.h"
#include "menu/loader/DataLoaderTempFiles.h"
#include "platform/file.h"
#include "platform/path.h"

namespace {

std::unique_ptr<cDataLoaderCachedFiles>& Instance() {
  static std::unique_ptr<cDataLoaderCachedFiles> instance;
  return instance;
}

// The remote name with every separator flattened to "_".
String FlatName(const String& remoteName) {
  String local = remoteName;
  for (char16_t& c : local) {
    if (c == u'\\' || c == u'/') c = u'_';
  }
  return local;
}

// Whether the local name can only name a file directly in the cache folder.
bool IsAcceptableLocalName(const String& local, const String& cacheDir) {
  // "." and ".." would name the folder or its parent, so they are refused before any path is
  // resolved.
  if (local.empty() || local == u"." || local == u".." || local.find(u'\0') != String::npos) return false;
  std::string folder, file;
  if (!platform::ResolvePath(UnicodeToUtf8(cacheDir), &folder) ||
      !platform::ResolvePath(UnicodeToUtf8(JoinConfigPath(cacheDir, local)), &file)) {
    return false;
  }
  const size_t slash = file.rfind('/');
  // Only a file whose resolved parent equals the resolved folder exactly is accepted.
  return slash != std::string::npos && file.substr(0, slash) == folder;
}

}  // namespace

void cDataLoaderCachedFile::eraseLocalFile(const String& cacheDir) const {
  platform::DeleteFile(UnicodeToUtf8(JoinConfigPath(cacheDir, FLocalName)));
}

cDataLoaderCachedFiles& cDataLoaderCachedFiles::getInstance() {
  std::unique_ptr<cDataLoaderCachedFiles>& instance = Instance();
  if (instance == nullptr) {
    const cDataLoaderOptions& options = cDataLoaderOptions::getInstance();
    instance = std::make_unique<cDataLoaderCachedFiles>(options.FCacheDir, options.FEraseCache);
  }
  return *instance;
}

void cDataLoaderCachedFiles::freeInstance() { Instance().reset(); }

cDataLoaderCachedFiles::cDataLoaderCachedFiles(const String& cacheDir, bool eraseAtEnd)
    : FCacheDir(cacheDir), FEraseAtEnd(eraseAtEnd) {
  // A folder that cannot be made shows in the first fetch's error.
  platform::ForceDirectories(UnicodeToUtf8(FCacheDir));
  std::string nativeDir;
  // Leftover temporary files are cleared only when the folder resolves; cached files are not
  // touched here.
  if (platform::ResolvePath(UnicodeToUtf8(FCacheDir), &nativeDir)) removeAbandonedTempFiles(nativeDir);
}

cDataLoaderCachedFiles::~cDataLoaderCachedFiles() {
  if (FEraseAtEnd) eraseAll();
}

void cDataLoaderCachedFiles::getLocalFileName(const String& remoteName, TDataLoaderCacheResult& result) {
  const String key = UpperCase(remoteName);
  // A hit reports doesExist without looking at the disk; after a failed fetch forgetFile removes
  // the entry, so the next request fetches again.
  auto* file = static_cast<cDataLoaderCachedFile*>(FFiles.Find(key));
  if (file != nullptr) {
    result.localName = JoinConfigPath(FCacheDir, file->FLocalName);
    result.doesExist = true;
    return;
  }
  const String local = FlatName(remoteName);
  if (!IsAcceptableLocalName(local, FCacheDir)) {
    throw EDataLoaderError(u"Unzulässiger Name für den Zwischenspeicher: " + remoteName);
  }
  // Local names are compared without regard to case: the file layer finds
  // files without regard to case, so "_A_B.EXE" and "_a_b.exe" would be one
  // file.
  if (!FLocalNames.insert(UpperCase(local)).second) {
    throw EDataLoaderError(u"Localname " + local + u" exists already!");
  }
  // The entry is recorded before any fetch, so a caller whose fetch fails must call forgetFile, or
  // the name stays reported as existing.
  FFiles.Add(new cDataLoaderCachedFile(key, local));
  result.localName = JoinConfigPath(FCacheDir, local);
  result.doesExist = false;
}

cDataLoaderCachedFile* cDataLoaderCachedFiles::getCachedFile(int32_t index) const {
  return FFiles.ItemAs<cDataLoaderCachedFile>(index);
}

void cDataLoaderCachedFiles::forgetFile(const String& remoteName) {
  const int32_t index = FFiles.IndexOf(UpperCase(remoteName));
  if (index < 0) return;
  cDataLoaderCachedFile* file = getCachedFile(index);
  file->eraseLocalFile(FCacheDir);
  // Both the entry and its reserved local name are released, so a later request may take the same
  // local name again.
  FLocalNames.erase(UpperCase(file->FLocalName));
  FFiles.Delete(index);
}

void cDataLoaderCachedFiles::eraseAll() {
  for (int32_t i = 0; i < FFiles.Count(); ++i) {
    cDataLoaderCachedFile* file = getCachedFile(i);
    FLocalNames.erase(UpperCase(file->FLocalName));
    // Failed deletions are ignored, so every entry is dropped by Clear even when its file remains.
    file->eraseLocalFile(FCacheDir);
  }
  FFiles.Clear();
}
