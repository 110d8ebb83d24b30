#include "menu/loader/DataLoaderForFile.h"

#include <cmath>

#include "core/config/QELInFGl.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoaderCache.h"
#include "menu/loader/DataLoaderError.h"
#include "platform/file.h"

namespace {

// Whether the cached copy may stand for the source: same size and write
// times at most 2 whole seconds apart (the tenth of a millisecond added
// absorbs the rounding of date-time values, which are days in a double).
bool IsCurrentCopy(const platform::FileAttributes& copy, const platform::FileAttributes& source) {
  const double seconds = std::fabs(copy.last_write_time - source.last_write_time) * 86400.0;
  return copy.size == source.size && std::floor(seconds + 1e-4) <= 2.0;
}

}  // namespace

String cDataLoaderForFileDirekt::doGetLocalFile(const String& relativeName) {
  return JoinConfigPath(cDataLoaderOptions::getInstance().FMapRoot, relativeName);
}

String cDataLoaderForFileCached::doGetLocalFile(const String& relativeName) {
  cDataLoaderCachedFiles& cache = cDataLoaderCachedFiles::getInstance();
  TDataLoaderCacheResult cached;
  cache.getLocalFileName(relativeName, cached);
  const String source = JoinConfigPath(cDataLoaderOptions::getInstance().FMapRoot, relativeName);
  const std::string localPath = UnicodeToUtf8(cached.localName);
  const std::string sourcePath = UnicodeToUtf8(source);

  platform::FileAttributes local, original;
  bool copy = true;
  if (platform::GetFileAttributes(localPath, &local) && !local.is_directory) {
    if (cached.doesExist) copy = false;
    else copy = !(platform::GetFileAttributes(sourcePath, &original) && IsCurrentCopy(local, original));
  }
  if (copy && !platform::CopyFile(sourcePath, localPath, false)) {
    cache.forgetFile(relativeName);
    throw EDataLoaderError(u"CopyFile-Error " + source + u" to " + cached.localName);
  }
  return cached.localName;
}
