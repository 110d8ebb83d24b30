/*
 * Builds a lower-case, percent-encoded HTTPS address from the host, the remote folder and the
 * relative name. The file is then transferred into the cache when the name is new in this run or
 * its cache file is gone.
 */
#include "menu/loader/DataLoaderForHTTPs.h"

#include "core/config/QELInFGl.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoaderCache.h"
#include "menu/loader/DataLoaderDownload.h"
#include "menu/loader/DataLoaderError.h"
#include "menu/loader/DataLoaderProgress.h"


std::string cDataLoaderForHTTPs::addressOf(const String& host, const String& remoteDir, const String& relativeName) {
  if (!IsAcceptableServerHost(host)) throw EDataLoaderError(u"Unzulässiger Servername: " + host);
  // Lower-casing the host and every segment gives a name a single address, whatever case it is
  // asked in. Empty parts of the remote folder are skipped, while the name's parts are checked
  // strictly.
  std::string address = "https://" + UnicodeToUtf8(LowerCase(host));
  for (const String& part : ServerPathParts(remoteDir, false)) {
    address += "/" + platform::EncodeUrlSegment(UnicodeToUtf8(LowerCase(part)));
  }
  String name = relativeName;
  // Only one leading separator is dropped: "\MENUDATA\X" passes the strict split, but "\\X" still
  // starts with an empty part and is refused.
  if (!name.empty() && (name[0] == u'\\' || name[0] == u'/')) name.erase(0, 1);
  for (const String& part : ServerPathParts(name, true)) {
    address += "/" + platform::EncodeUrlSegment(UnicodeToUtf8(LowerCase(part)));
  }
  return address;
}

String cDataLoaderForHTTPs::doGetLocalFile(const String& relativeName) {
  const cDataLoaderOptions& options = cDataLoaderOptions::getInstance();
  const std::string address = addressOf(options.FHost, options.FRemoteDir, relativeName);
  TDataLoaderCacheResult cached;
  cDataLoaderCachedFiles::getInstance().getLocalFileName(relativeName, cached);
  if (!cached.doesExist || !ConfigFileExists(cached.localName)) {
    // The size is not known before the transfer, so 0 is passed.
    cDataLoaderProgress::getProgress()->setFileName(relativeName, 0);
    DownloadIntoCache(client(), address, relativeName, cached.localName);
  }
  return cached.localName;
}
