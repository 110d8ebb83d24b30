/*
 * Keeps the FTP source's folder listings. Each file entry is keyed by its name in upper case but
 * keeps the spelling the server listed. Each folder's listing is created on its first request and
 * held inside the directory entry that owns it.
 */
#include "menu/loader/DataLoaderFileStruct.h"

#include "core/text/case_map.h"

cDataLoaderFile::cDataLoaderFile(const String& effectiveName, bool directory, int64_t size, TDateTime date)
    : cNamedListEle(UpperCase(effectiveName)),
      FEffectiveName(effectiveName),
      FDate(date),
      FSize(size),
      FDirectory(directory) {}

void cDataLoaderFiles::addFile(const String& name, bool directory, int64_t size, TDateTime date) {
  // Neither name is added, so looking up "." or ".." in a listing finds nothing.
  if (name == u"." || name == u"..") return;
  Add(new cDataLoaderFile(name, directory, size, date));
}

cDataLoaderFile* cDataLoaderFiles::getItem(const String& name) {
  return static_cast<cDataLoaderFile*>(Find(UpperCase(name)));
}

String cDataLoaderFiles::getEffectiveName(const String& name) {
  cDataLoaderFile* item = getItem(name);
  return item != nullptr ? item->FEffectiveName : name;
}

cDataLoaderFiles* cDataLoadersDirs::get(const String& dirName) {
  // Keying by upper case lets "Setup\Data" and "SETUP\DATA" share one listing, which keeps the
  // spelling of its first request as FDirName.
  const String key = UpperCase(dirName);
  auto* dir = static_cast<cDataLoaderDir*>(Find(key));
  if (dir == nullptr) {
    dir = new cDataLoaderDir(key, dirName);
    Add(dir);
  }
  return &dir->FFiles;
}
