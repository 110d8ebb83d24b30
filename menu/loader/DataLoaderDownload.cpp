/*
 * Passes a URL transfer's progress to the progress display, downloads into the cache through a
 * temporary file, and checks server paths and host names. DownloadIntoCache replaces the local
 * file only after a complete download; on any failure it deletes the temporary file and makes the
 * cache forget the name before raising.
 */
#include "menu/loader/DataLoaderDownload.h"

#include "core/config/QELInFGl.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoaderCache.h"
#include "menu/loader/DataLoaderError.h"
#include "menu/loader/DataLoaderProgress.h"
#include "menu/loader/DataLoaderTempFiles.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/ui_hooks.h"
#include "platform/win/win_error.h"

void cDataLoaderTransferProgress::OnTransferBegin(int64_t announced_size) {
  cDataLoaderProgress::getProgress()->start(announced_size);
}

void cDataLoaderTransferProgress::OnTransferProgress(int64_t bytes_so_far) {
  cDataLoaderProgress::getProgress()->progress(bytes_so_far);
}

void cDataLoaderTransferProgress::OnTransferEnd() { cDataLoaderProgress::getProgress()->done(); }

// Running the message pump while waiting keeps the window responsive; a window closed here can
// release the loader and cancel this transfer.
void cDataLoaderTransferProgress::OnTransferWait() { platform::ProcessMessages(); }

void DownloadIntoCache(platform::UrlTransfer& transfer, const std::string& url, const String& remoteName,
                       const String& localName) {
  const String folder = ExtractFolder(localName);
  std::string nativeFolder;
  if (!platform::ResolvePath(UnicodeToUtf8(folder), &nativeFolder)) nativeFolder = UnicodeToUtf8(folder);
  // The temporary file is made in the target's own folder, so the final move stays inside one
  // folder; an empty path means it could not be made.
  const cDataLoaderTempFile held(nativeFolder);
  const std::string& temporary = held.path();
  std::string error;
  bool ok = !temporary.empty();
  if (!ok) error = "cannot create a file in " + UnicodeToUtf8(folder);
  if (ok) {
    cDataLoaderTransferProgress progress;
    ok = transfer.Download(url, temporary, &progress, &error);
  }
  if (ok) {
    const std::string local = UnicodeToUtf8(localName);
    platform::FileAttributes existing;
    // An older local file is deleted first, so the move finds no existing target.
    if (platform::GetFileAttributes(local, &existing)) platform::DeleteFile(local);
    ok = platform::MoveFile(temporary, local);
    if (!ok) error = "cannot rename the file to " + local + " (error " + std::to_string(platform::GetLastError()) + ")";
  }
  if (!ok) {
    if (!temporary.empty()) platform::DeleteFile(temporary);
    // Forgetting the name makes the next request fetch the file again instead of reporting it as
    // existing.
    cDataLoaderCachedFiles::getInstance().forgetFile(remoteName);
    throw EDataLoaderError(u"Fehler beim Laden von " + Utf8ToUnicode(url) + u": " + Utf8ToUnicode(error));
  }
}

std::vector<String> ServerPathParts(const String& path, bool refuseBadParts) {
  std::vector<String> parts;
  String part;
  auto finish = [&] {
    // Without refuseBadParts only empty parts are dropped, so "a\\b" gives "a" and "b"; with it, a
    // leading, doubled or trailing separator raises.
    if (part.empty() || part == u"..") {
      if (refuseBadParts) throw EDataLoaderError(u"Unzulässiger Name für den Server: " + path);
      if (part.empty()) return;
    }
    parts.push_back(part);
  };
  for (char16_t c : path) {
    if (c == u'\\' || c == u'/') {
      finish();
      part.clear();
    } else {
      part += c;
    }
  }
  finish();
  return parts;
}

namespace {

bool IsHostChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
         c == u'-' || c == u'_';
}

// The position of the port's ":" (npos when none): the last ":", unless it
// lies inside the brackets of an IPv6 address.
size_t PortColon(const String& host) {
  const size_t colon = host.rfind(u':');
  if (colon == String::npos) return colon;
  if (!host.empty() && host[0] == u'[') {
    const size_t bracket = host.find(u']');
    // A colon before the closing bracket, or with no bracket at all, belongs to the IPv6 address;
    // "[::1]:8080" yields the colon before 8080.
    if (bracket == String::npos || colon < bracket) return String::npos;
  }
  return colon;
}

}  // namespace

bool ServerHostHasPort(const String& host) { return PortColon(host) != String::npos; }

bool IsAcceptableServerHost(const String& host) {
  size_t end = host.size();
  const size_t colon = PortColon(host);
  if (colon != String::npos) {
    // A port of one to five decimal digits passes: "h:12345" gives 7 - 1 = 6 and passes, while
    // "h:123456" and "h:" are refused.
    if (colon + 1 == host.size() || host.size() - colon > 6) return false;
    for (size_t i = colon + 1; i < host.size(); ++i) {
      if (host[i] < u'0' || host[i] > u'9') return false;
    }
    end = colon;
  }
  if (end == 0) return false;
  if (host[0] == u'[') {
    // A bracketed host needs at least one character inside, made of hex digits, ":" and "."; "[]"
    // has end 2 and is refused.
    if (host[end - 1] != u']' || end < 3) return false;
    for (size_t i = 1; i + 1 < end; ++i) {
      const char16_t c = host[i];
      const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
      if (!hex && c != u':' && c != u'.') return false;
    }
    return true;
  }
  for (size_t i = 0; i < end; ++i) {
    if (!IsHostChar(host[i])) return false;
  }
  return true;
}
