// The run cache: every remote name that a source fetches gets one local file
// in the cache folder ("SETUPCACHE" of the program folder) for the rest of the
// run; when the registry is freed at the end of the process the files are
// deleted and the folder stays.
//
// Local names: the remote name with every "\" and "/" replaced by "_", in the
// letter case of the first request; the registry key is the remote name in
// upper case, so "\SETUP\SETUP.EXE" and "\setup\setup.exe" share
// "_SETUP_SETUP.EXE". Two remote names that flatten to one local name
// ("\A\B.EXE" and "\A_B.EXE") cannot both be cached: the second raises
// "Localname _A_B.EXE exists already!". A remote name whose local name would
// be empty, "." or "..", holds a NUL, or would not lie directly in the cache
// folder is refused with EDataLoaderError.
#pragma once

#include <memory>
#include <set>

#include "core/lists/cNamedList.h"

struct TDataLoaderCacheResult {
  String localName;        // full path of the local file in the cache folder
  bool doesExist = false;  // the remote name was asked for before in this run
};

class cDataLoaderCachedFile : public cNamedListEle {
 public:
  // name: the remote name in upper case.
  cDataLoaderCachedFile(const String& name, const String& localName) : cNamedListEle(name), FLocalName(localName) {}
  // Deletes the local file (failures ignored).
  void eraseLocalFile(const String& cacheDir) const;

  String FLocalName;  // inside the cache folder, without the folder
};

class cDataLoaderCachedFiles {
 public:
  // The process's registry, created on the first fetch into the cache with
  // the options' cache folder (which it creates with its parents).
  static cDataLoaderCachedFiles& getInstance();
  // Frees the process's registry (end of the run; tests), which erases the
  // files when the options' erase flag was on at its creation.
  static void freeInstance();

  cDataLoaderCachedFiles(const String& cacheDir, bool eraseAtEnd);
  ~cDataLoaderCachedFiles();
  cDataLoaderCachedFiles(const cDataLoaderCachedFiles&) = delete;
  cDataLoaderCachedFiles& operator=(const cDataLoaderCachedFiles&) = delete;

  // The local file of the remote name (see above).
  void getLocalFileName(const String& remoteName, TDataLoaderCacheResult& result);
  cDataLoaderCachedFile* getCachedFile(int32_t index) const;
  int32_t count() const { return FFiles.Count(); }
  // Forgets a name whose fetch failed and deletes its local file, so that the
  // next request fetches it again.
  void forgetFile(const String& remoteName);
  // Deletes every local file of this run and empties the registry.
  void eraseAll();

  const String& cacheDir() const { return FCacheDir; }

 private:
  cSortedNamedList FFiles;
  std::set<String> FLocalNames;
  String FCacheDir;
  bool FEraseAtEnd;
};
