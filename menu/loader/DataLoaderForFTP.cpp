/*
 * Fetches program files over FTP. needConnection logs in once, and the server's FEAT reply decides
 * UTF-8 or ANSI names and MLSD listings. doGetLocalFile splits the name, then walkTo goes down
 * from the remote folder one part at a time. On the way, readCurrentListing reads each folder's
 * listing at most once, and FCurUrl grows by each part's listed spelling. FCurFiles and FCurUrl
 * are the state of that walk; any failure resets FCurFiles to null, so the next walk starts again
 * at the remote folder. The file is transferred into the cache unless it was already fetched in
 * this run and its cache file is still there.
 */
#include "menu/loader/DataLoaderForFTP.h"

#include "core/config/QELInFGl.h"
#include "core/strings/TextEdit.h"
#include "core/system/DateHelpers.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoaderCache.h"
#include "menu/loader/DataLoaderDownload.h"
#include "menu/loader/DataLoaderError.h"
#include "menu/loader/DataLoaderProgress.h"
#include "menu/loader/FtpListing.h"
#include "platform/ui_hooks.h"

namespace {

constexpr const char16_t* kBoxCaption = u"cDataLoaderForFTP.needConnection";

String Flag(bool value) { return value ? u"TRUE" : u"FALSE"; }

}  // namespace

// FUtf8 is set only by connect, so names are converted as ANSI until a login has seen UTF8 among
// the features.
std::string cDataLoaderForFTP::serverBytes(const String& name) const {
  return FUtf8 ? UnicodeToUtf8(name) : UnicodeToAnsi(name);
}

String cDataLoaderForFTP::serverName(const std::string& bytes) const {
  return FUtf8 ? Utf8ToUnicode(bytes) : AnsiToUnicode(bytes);
}

std::string cDataLoaderForFTP::remoteFolderUrl() const {
  const cDataLoaderOptions& options = cDataLoaderOptions::getInstance();
  if (!IsAcceptableServerHost(options.FHost)) throw EDataLoaderError(u"Unzulässiger Servername: " + options.FHost);
  std::string url = "ftp://" + UnicodeToUtf8(options.FHost);
  if (!ServerHostHasPort(options.FHost)) {
    if (options.FPort < 1 || options.FPort > 65535) {
      throw EDataLoaderError(u"Unzulässiger FTP-Port: " + Utf8ToUnicode(std::to_string(options.FPort)));
    }
    url += ":" + std::to_string(options.FPort);
  }
  // A leading "/" makes the folder absolute: "%2F" is the root folder
  // itself, since a plain URL path is taken from the login folder.
  const String& remoteDir = options.FRemoteDir;
  url += (!remoteDir.empty() && (remoteDir[0] == u'/' || remoteDir[0] == u'\\')) ? "/%2F" : "/";
  for (const String& part : ServerPathParts(remoteDir, false)) {
    url += platform::EncodeUrlSegment(serverBytes(part)) + "/";
  }
  return url;
}

void cDataLoaderForFTP::needConnection() {
  // A failed connect leaves FConnected false, so the next request tries to log in again.
  if (FConnected) return;
  try {
    connect();
  } catch (const EFTPListParseError& e) {
    // Without a current listing, the next walkTo cannot return early on a stale folder.
    FCurFiles = nullptr;
    if (!cancelled()) {
      platform::MessageBox(Utf8ToUnicode(e.ClassName()) + u": " + e.Message() + u"\r\n" + serverName(FLastListing) +
                               u"\r\ndetails=" + Flag(true) + u"\r\nusedMLS=" + Flag(FUseMLSD),
                           kBoxCaption, platform::kMbOk | platform::kMbIconError);
    }
    throw;
  } catch (const Exception& e) {
    FCurFiles = nullptr;
    if (!cancelled()) {
      platform::MessageBox(Utf8ToUnicode(e.ClassName()) + u": " + e.Message(), kBoxCaption,
                           platform::kMbOk | platform::kMbIconError);
    }
    throw;
  }
}

void cDataLoaderForFTP::connect() {
  const cDataLoaderOptions& options = cDataLoaderOptions::getInstance();
  if (!options.FPasswordError.empty()) {
    throw EDataLoaderError(u"Das FTP-Kennwort kann nicht gelesen werden: " + options.FPasswordError);
  }
  const std::string url = remoteFolderUrl();
  std::vector<std::string> features;
  std::string error;
  if (!client().FtpConnect(url, &features, &error)) {
    throw EDataLoaderError(u"Keine Verbindung zum FTP-Server " + options.FHost + u": " + Utf8ToUnicode(error));
  }
  // Reset before the features are read, so a new login reflects only this server's reply. A
  // feature such as "MLST type*;size*;" matches by its upper-case prefix.
  FUtf8 = false;
  FUseMLSD = false;
  for (const std::string& feature : features) {
    const String name = UpperCase(Utf8ToUnicode(feature));
    if (name == u"UTF8") FUtf8 = true;
    if (name.rfind(u"MLST", 0) == 0) FUseMLSD = true;
  }
  // Clearing FCurFiles makes walkTo("") read the root listing instead of returning early.
  FCurFiles = nullptr;
  walkTo(u"");
  // Set only after the root listing was read, so an unreadable listing counts as a failed connect.
  FConnected = true;
}

void cDataLoaderForFTP::walkTo(const String& folderPath) {
  if (FCurFiles != nullptr && FCurFiles->FDirName == UpperCase(folderPath)) return;
  cDataLoaderProgress* sink = cDataLoaderProgress::getProgress();
  try {
    // Every walk restarts at the remote folder, and only FCurUrl is rebuilt. Listings read before
    // are not fetched again because readCurrentListing checks FLoaded.
    FCurFiles = FDirs.get(u"");
    FCurUrl = remoteFolderUrl();
    sink->setFileName(cDataLoaderOptions::getInstance().FRemoteDir, 0);
    readCurrentListing();
    if (folderPath.empty()) return;
    String pathSoFar;
    for (const String& part : ServerPathParts(folderPath, true)) {
      // Builds the FDirs key of each level: parts "Setup" and "Data" give "Setup", then
      // "Setup\Data".
      pathSoFar = pathSoFar.empty() ? part : pathSoFar + u"\\" + part;
      // The lookup ignores letter case, while the URL takes FEffectiveName, the server's own
      // spelling.
      cDataLoaderFile* item = FCurFiles->getItem(part);
      if (item == nullptr) throw EDataLoaderError(u"Der Ordner " + pathSoFar + u" fehlt auf dem FTP-Server");
      cDataLoaderProgress::getProgress()->setFileName(pathSoFar, 0);
      FCurUrl += platform::EncodeUrlSegment(serverBytes(item->FEffectiveName)) + "/";
      FCurFiles = FDirs.get(pathSoFar);
      readCurrentListing();
    }
  } catch (...) {
    // No half-built FCurUrl survives a failure, since the next walk starts from the root.
    FCurFiles = nullptr;
    throw;
  }
}

void cDataLoaderForFTP::readCurrentListing() {
  if (FCurFiles->FLoaded) return;
  // Set before the transfer and cleared on each failure path, so a listing that failed is read
  // again by the next walk.
  FCurFiles->FLoaded = true;
  std::string listing, error;
  cDataLoaderTransferProgress progress;
  // A listing is text held in memory: bounded like the lists.
  if (!client(cDataLoaderOptions::getInstance().FMaxListBytes).ListFolder(FCurUrl, FUseMLSD, &listing, &progress,
                                                                          &error)) {
    FCurFiles->FLoaded = false;
    throw EDataLoaderError(u"Fehler beim Lesen des Ordners " + Utf8ToUnicode(FCurUrl) + u": " + Utf8ToUnicode(error));
  }
  // Kept for the message box that needConnection shows when parsing fails.
  FLastListing = listing;
  std::vector<TFtpListItem> items;
  std::string badLine;
  if (!ParseFtpListing(listing, FUseMLSD, Now(), &items, &badLine)) {
    FCurFiles->FLoaded = false;
    throw EFTPListParseError(u"Unbekannte Zeile im Verzeichnis " + Utf8ToUnicode(FCurUrl) + u": " +
                             serverName(badLine));
  }
  // Names are decoded with the codec chosen from FEAT; addFile drops "." and "..".
  for (const TFtpListItem& item : items) FCurFiles->addFile(serverName(item.name), item.directory, item.size, item.date);
}

String cDataLoaderForFTP::doGetLocalFile(const String& relativeName) {
  needConnection();
  TDataLoaderCacheResult cached;
  // Looked up first: doesExist and localName decide below whether a transfer is needed.
  cDataLoaderCachedFiles::getInstance().getLocalFileName(relativeName, cached);

  String name = relativeName;
  // Example: "\Setup\Data\X.ZIP" gives folder "Setup\Data" and file "X.ZIP"; "X.ZIP" alone gives
  // folder "", the remote folder itself. Trailing blanks of the file name are trimmed.
  if (!name.empty() && name[0] == u'\\') name.erase(0, 1);
  const size_t slash = name.rfind(u'\\');
  const String folder = slash == String::npos ? String() : name.substr(0, slash);
  const String file = TrimBlanksRight(slash == String::npos ? name : name.substr(slash + 1));
  if (file.empty() || file == u"..") throw EDataLoaderError(u"Unzulässiger Name für den Server: " + relativeName);

  walkTo(folder);
  cDataLoaderFile* item = FCurFiles->getItem(file);
  // A folder with that name counts as missing, because only files are transferred.
  if (item == nullptr || item->FDirectory) {
    throw EDataLoaderError(u"Die Datei " + relativeName + u" fehlt auf dem FTP-Server");
  }
  // The listed size is passed to the progress sink, so the progress can be shown against it.
  if (!cached.doesExist || !ConfigFileExists(cached.localName)) {
    cDataLoaderProgress::getProgress()->setFileName(relativeName, item->FSize);
    DownloadIntoCache(client(), FCurUrl + platform::EncodeUrlSegment(serverBytes(item->FEffectiveName)),
                      relativeName, cached.localName);
  }
  return cached.localName;
}
