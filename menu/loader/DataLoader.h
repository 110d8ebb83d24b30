// The base of the data loaders, the registry of loaders and the current one.
//
// Everything the menu reads from its program folder is fetched through the
// current loader: resolveFileName maps a path under the program folder (the
// options' FMapRoot) to a name relative to it ("\MENUDATA\QELFOLIO.TXT") and
// asks the source for a local file; any other path is used as it is. The
// prefix is compared without regard to case and must be followed by "\", "/"
// or the end of the name, so that "C:\MENU2\X.TXT" is not taken for a file of
// "C:\MENU". The relative name handed to a source uses "\" only.
//
// Registration: every registered loader is owned by the registry; the current
// loader is a clone of one of them, owned by the registry too. A new loader
// becomes current (as a clone) when none is current, or when the current one
// is not of the configured kind and the new one is.
//
// Releasing the current loader while one of its operations runs (the window
// closes in the message pump of a transfer's progress) cancels its transfer:
// the operation ends with an error, and the loader is freed when it returns.
#pragma once

#include <cstdint>
#include <memory>

#include "core/lists/cList.h"
#include "core/streams/TStream.h"
#include "menu/loader/DataLoaderOptions.h"

class cDataLoader : public cUrLstElement {
 public:
  // FRoot is the options' FMapRoot in upper case.
  explicit cDataLoader(TDataLoaderTypes type);
  ~cDataLoader() override = default;

  // Registers the loader (taking ownership; null: nothing) and makes a clone
  // of it current by the rule above.
  static void registerDataLoader(cDataLoader* loader);
  // The current loader; null when none is registered or it was released.
  static cDataLoader* getDataLoader();
  // Frees the current loader (later, when one of its operations runs).
  static void releaseDataLoader();
  // End of the run: frees the current loader and every registered one.
  static void freeDataLoaders();
  // The registered loaders.
  static cList& registeredLoaders();

  // Loads the whole file (fetched through resolveFileName) into the target
  // from its current position, in blocks of 1 MiB. The mode says what the
  // caller loads (0 menu description, 1 images, 2 check list, 3 file lists,
  // 4 update package) and so how large the file may be
  // (cDataLoaderOptions::fetchLimit). A missing local file raises the file
  // layer's error; a failed fetch, and a file larger than its limit, raise
  // EDataLoaderError (a fetch stops at the limit and keeps nothing).
  void loadFile(int32_t mode, const String& fullName, TStream& target);
  // The same file (fetched and bounded as by loadFile) opened for reading
  // from its start, for a caller that reads it piece by piece instead of
  // holding it whole. Raises as loadFile does.
  std::unique_ptr<TStream> openFile(int32_t mode, const String& fullName);
  // The local file of the name (see above); a fetch is bounded by the
  // package limit.
  String resolveFileName(const String& fullName);
  // A new loader of the same kind and root, with a client of its own.
  cDataLoader* clone() const { return doClone(); }

  TDataLoaderTypes FType;
  String FRoot;

 protected:
  virtual void doLoadFile(int32_t mode, const String& fullName, TStream& target);
  // The local file of the name opened for reading, refused when it is larger
  // than fetchLimit().
  std::unique_ptr<TStream> openLocalFile(const String& fullName);
  // The local file of a name relative to the program folder (begins with "\").
  virtual String doGetLocalFile(const String& relativeName) = 0;
  virtual cDataLoader* doClone() const = 0;
  // The loader is being released while an operation runs: end its transfer.
  virtual void doCancel() {}
  // The largest file the running operation may fetch.
  int64_t fetchLimit() const;

 private:
  friend class cDataLoaderBusy;
  int32_t FBusy = 0;
  bool FReleased = false;
  int32_t FMode = cDataLoaderOptions::kNoMode;  // of the running loadFile
};

// Keeps a loader alive while one of its operations runs: a loader released
// meanwhile is freed when the outermost operation returns.
class cDataLoaderBusy {
 public:
  explicit cDataLoaderBusy(cDataLoader* loader) : FLoader(loader) { ++FLoader->FBusy; }
  ~cDataLoaderBusy();
  cDataLoaderBusy(const cDataLoaderBusy&) = delete;
  cDataLoaderBusy& operator=(const cDataLoaderBusy&) = delete;

 private:
  cDataLoader* FLoader;
};
