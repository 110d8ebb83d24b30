#include "menu/loader/DataLoaderTempFiles.h"

#include "platform/abandoned_files.h"

namespace {

constexpr char kPrefix[] = "~dl";
constexpr char kSuffix[] = ".tmp";
// A file swept away (or opened by a sweep) between its creation and its
// hold: take another name.
constexpr int kAttempts = 10;

bool IsTempFileName(const std::string& name) {
  const std::string prefix = kPrefix, suffix = kSuffix;
  return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

cDataLoaderTempFile::cDataLoaderTempFile(const std::string& nativeFolder) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string path = platform::CreateUniqueSharedFile(nativeFolder, kPrefix);
    if (path.empty()) return;
    // The transfer and the rename need no access through this handle; it
    // only keeps writers, and so the sweep, away.
    FHold = platform::HoldFileForThisRun(path);
    if (FHold != platform::kInvalidFileHandle) {
      FPath = path;
      return;
    }
  }
}

cDataLoaderTempFile::~cDataLoaderTempFile() {
  if (FHold != platform::kInvalidFileHandle) platform::CloseHandle(FHold);
}

void removeAbandonedTempFiles(const std::string& nativeFolder) {
  platform::DeleteAbandonedFiles(nativeFolder, IsTempFileName);
}
