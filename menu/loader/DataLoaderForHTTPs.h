// The HTTPS source: fetches the files of the program folder from the download
// server into the run cache, each at most once per run.
//
// The address of "\MENUDATA\QELFOLIO.TXT" with the host "h" and the remote
// folder "setups/2022/kv" is "https://h/setups/2022/kv/menudata/qelfolio.txt":
// all in lower case, every segment percent-encoded as UTF-8. An empty segment
// or ".." in the name is refused, as is a host that is no host name, IPv4 or
// bracketed IPv6 address with an optional ":port".
//
// A file is transferred when its name is asked for the first time in the run
// or its cache file is missing; the body goes into a temporary file renamed
// on success (see DataLoaderDownload.h). Certificates and host names are
// verified, redirects stay on https (platform/net/url_transfer.h).
#pragma once

#include <string>

#include "menu/loader/DataLoaderRemote.h"

class cDataLoaderForHTTPs : public cDataLoaderRemote {
 public:
  cDataLoaderForHTTPs() : cDataLoaderRemote(dltHTTPS, platform::TransferProtocol::kHttps) {}

  // The address of a relative name (see above); raises EDataLoaderError for
  // a refused host or name.
  static std::string addressOf(const String& host, const String& remoteDir, const String& relativeName);

 protected:
  String doGetLocalFile(const String& relativeName) override;
  cDataLoader* doClone() const override { return new cDataLoaderForHTTPs(); }
};
