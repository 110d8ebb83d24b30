// The two sources on the local disk: the program folder itself
// (dltFileDirekt: the file is used in place) and the program folder through
// the run cache (dltFileCached: the file is copied into the cache unless the
// copy there is current).
#pragma once

#include "menu/loader/DataLoader.h"

class cDataLoaderForFileDirekt : public cDataLoader {
 public:
  cDataLoaderForFileDirekt() : cDataLoader(dltFileDirekt) {}

 protected:
  // The options' FMapRoot joined with the name.
  String doGetLocalFile(const String& relativeName) override;
  cDataLoader* doClone() const override { return new cDataLoaderForFileDirekt(); }
};

class cDataLoaderForFileCached : public cDataLoader {
 public:
  cDataLoaderForFileCached() : cDataLoader(dltFileCached) {}

 protected:
  // The cache file of the name. The source file is copied (keeping its write
  // time) when the cache file does not exist; not when it exists and the name
  // was asked for before in this run; otherwise unless both have the same
  // size and write times at most 2 whole seconds apart. A failed copy raises
  // "CopyFile-Error <source> to <local file>" and forgets the name.
  String doGetLocalFile(const String& relativeName) override;
  cDataLoader* doClone() const override { return new cDataLoaderForFileCached(); }
};
