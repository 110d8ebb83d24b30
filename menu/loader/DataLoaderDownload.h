// What the two network sources share: the bridge from a transfer's events to
// the current progress sink, the transfer into the cache (a temporary file
// renamed on success), and the percent-encoded segments of a server path.
#pragma once

#include <string>
#include <vector>

#include "core/text/text.h"
#include "platform/net/url_transfer.h"

// Hands a transfer's begin, progress and end to the current progress sink
// (looked up at every event, so a sink replaced meanwhile is respected), and
// processes pending window messages while the transfer waits for its first
// bytes.
class cDataLoaderTransferProgress : public platform::TransferObserver {
 public:
  void OnTransferBegin(int64_t announced_size) override;
  void OnTransferProgress(int64_t bytes_so_far) override;
  void OnTransferEnd() override;
  void OnTransferWait() override;
};

// Transfers the URL into a temporary file of the cache folder
// (DataLoaderTempFiles.h) and renames it
// to the cache file of the remote name (replacing an older one) when the
// transfer succeeded. On failure the temporary file is deleted, the cache
// forgets the remote name (so that the next request transfers it again) and
// EDataLoaderError "Fehler beim Laden von <url>: <reason>" is raised.
void DownloadIntoCache(platform::UrlTransfer& transfer, const std::string& url, const String& remoteName,
                       const String& localName);

// The parts of a server path: split at "\" and "/". With refuseBadParts an
// empty part or ".." raises EDataLoaderError naming the path; otherwise empty
// parts are skipped.
std::vector<String> ServerPathParts(const String& path, bool refuseBadParts);

// A host name or IPv4 address, or an IPv6 address in brackets, each with an
// optional ":port": nothing that could change an address built from it.
bool IsAcceptableServerHost(const String& host);
// Whether the (acceptable) host carries a ":port".
bool ServerHostHasPort(const String& host);
