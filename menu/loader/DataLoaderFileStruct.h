// The FTP source's listings of the server folders it has entered: one
// cDataLoaderFiles per folder path (keyed in upper case), each item keyed by
// its listed name in upper case and keeping the name as the server writes it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/DateUtils.h"
#include "core/lists/cNamedList.h"

class cDataLoaderFile : public cNamedListEle {
 public:
  cDataLoaderFile(const String& effectiveName, bool directory, int64_t size, TDateTime date);

  String FEffectiveName;  // as the server lists it
  TDateTime FDate;        // modification date-time as listed
  int64_t FSize;
  bool FDirectory;
};

class cDataLoaderFiles : public cSortedNamedList {
 public:
  explicit cDataLoaderFiles(const String& dirName) : FDirName(dirName) {}

  // Adds an item; "." and ".." are not added.
  void addFile(const String& name, bool directory, int64_t size, TDateTime date);
  // The item of that name, compared in upper case; null when absent.
  cDataLoaderFile* getItem(const String& name);
  // The name as the listing writes it, or the name unchanged when absent.
  String getEffectiveName(const String& name);

  String FDirName;  // the folder path, letter case as first asked
  bool FLoaded = false;
};

class cDataLoaderDir : public cNamedListEle {
 public:
  cDataLoaderDir(const String& key, const String& dirName) : cNamedListEle(key), FFiles(dirName) {}
  cDataLoaderFiles FFiles;
};

class cDataLoadersDirs : public cSortedNamedList {
 public:
  // The listing of the folder path, created empty on the first request.
  cDataLoaderFiles* get(const String& dirName);
};
