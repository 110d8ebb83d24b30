// The temporary files of network fetches: "~dlXXXXXX.tmp" in the cache
// folder, renamed to the cache name when the transfer succeeded and deleted
// when it failed. A run that ends abruptly (killed, a crash) leaves its
// temporary file behind, so the next run removes the ones that no run uses
// any more.
//
// Which run uses a file: while its transfer runs, the run holds its
// temporary file open denying writers (platform/abandoned_files.h); a
// temporary file that can be opened for writing is one of a run that no
// longer lives.
#pragma once

#include <string>

#include "platform/file.h"

class cDataLoaderTempFile {
 public:
  // A new temporary file in the native cache folder, held while this object
  // lives; path() is empty when none could be made.
  explicit cDataLoaderTempFile(const std::string& nativeFolder);
  ~cDataLoaderTempFile();
  cDataLoaderTempFile(const cDataLoaderTempFile&) = delete;
  cDataLoaderTempFile& operator=(const cDataLoaderTempFile&) = delete;

  const std::string& path() const { return FPath; }

 private:
  std::string FPath;
  platform::FileHandle FHold = platform::kInvalidFileHandle;
};

// Deletes the temporary files of the folder that no living run holds
// (failures ignored).
void removeAbandonedTempFiles(const std::string& nativeFolder);
