// Downloads over HTTPS and FTP (the stand-in for the original platform's HTTP
// client with its TLS handler and its FTP client), through libcurl.
//
// One UrlTransfer is one client: one libcurl easy handle in a multi handle of
// its own, both kept for the client's life, so that a second request reuses
// the connection (for FTP also the login and the current server folder). A
// transfer runs on the caller's thread. Its loop waits for network activity at
// most 50 ms at a time and calls the observer after every wait, so that the
// caller's progress display and message pump keep running while the server
// sends nothing.
//
// Security rules, enforced here and not left to callers:
// - An HTTPS client speaks https only, on redirects too: at most 10 redirects,
//   and never one to http or any other scheme. An FTP client speaks ftp only.
// - TLS 1.2 or later; the server's certificate chain and host name are
//   verified against the system's CA store or the CA file of the settings.
// - An HTTP status of 400 or more fails the transfer (an error page is never
//   stored as the file).
// - The proxy comes from the settings on every transfer; an empty proxy means
//   none. The environment (https_proxy, ALL_PROXY, NO_PROXY ...) is never read.
// - Every socket is close-on-exec (libcurl 7.88 leaves its own sockets and
//   the multi handle's wake-up pair inheritable), so a program started after a
//   transfer holds none of them.
// - The password is never part of an error text.
//
// Size: a transfer whose body (a download, an FTP listing) would exceed
// max_bytes of the settings ends with an error as soon as the server
// announces a larger size or the bytes received pass it; nothing beyond the
// limit is written.
//
// Time-outs: the connect time-out bounds name lookup, TCP connect and TLS
// handshake; a transfer (FTP commands and replies included) that receives
// fewer than stall_bytes_per_second bytes per second for stall_seconds is
// aborted. Both are measured on the scaled clock (platform/clock.h), so tests
// can run them quickly.
//
// Not safe for use by several threads at once; one client serves one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class TransferProtocol { kHttps, kFtp };

struct TransferSettings {
  std::string ca_file;  // PEM file of trusted CAs, Windows or native path; empty: the system's store
  std::string proxy;    // "" none; "host:port" or "http://host:port" (an HTTP CONNECT relay)
  uint32_t connect_timeout_ms = 30000;
  uint32_t stall_seconds = 60;
  uint32_t stall_bytes_per_second = 1;
  std::string user;      // FTP login
  std::string password;  // FTP password; never logged, never in an error text
  bool ftp_passive = true;
  int64_t max_bytes = 0;  // the largest body accepted; 0: no limit
};

// What a transfer reports while it runs, always outside libcurl's own calls.
// Every transfer calls OnTransferBegin once and OnTransferEnd once, also when
// it fails; begin comes with the first bytes of the body (or at the end when
// none came), with the announced size (0 when unknown). Between them
// OnTransferProgress reports the bytes received so far, at least every 50 ms;
// before the begin OnTransferWait is called at the same rate. A handler may
// call Cancel of the client.
class TransferObserver {
 public:
  virtual ~TransferObserver() = default;
  virtual void OnTransferBegin(int64_t announced_size) = 0;
  virtual void OnTransferProgress(int64_t bytes_so_far) = 0;
  virtual void OnTransferEnd() = 0;
  virtual void OnTransferWait() = 0;
};

class UrlTransfer {
 public:
  explicit UrlTransfer(TransferProtocol protocol);
  ~UrlTransfer();
  UrlTransfer(const UrlTransfer&) = delete;
  UrlTransfer& operator=(const UrlTransfer&) = delete;

  // Settings for the following transfers.
  void SetSettings(const TransferSettings& settings);

  // GET (HTTPS) or RETR (FTP, binary) of the URL into the file (native path,
  // created or emptied). False with *error on any failure; the file may then
  // hold part of the body, and the caller deletes it. The observer may be
  // null.
  bool Download(const std::string& url, const std::string& native_file, TransferObserver* observer,
                std::string* error);

  // FTP: the listing of the folder URL (ending with "/"): LIST, or MLSD when
  // machine_listing is set, as the server sent it.
  bool ListFolder(const std::string& folder_url, bool machine_listing, std::string* listing,
                  TransferObserver* observer, std::string* error);

  // FTP: logs in (when not yet connected) at the URL of a folder, asks FEAT
  // and asks the server to send UTF-8 names (a refusal is ignored). The
  // feature lines of the FEAT answer, trimmed ("MLST type*;size*;...",
  // "UTF8"), go into *features.
  bool FtpConnect(const std::string& folder_url, std::vector<std::string>* features, std::string* error);

  // Ends the running transfer with an error and refuses every later one (the
  // client is about to be freed). Safe to call from an observer.
  void Cancel();

  bool running() const { return running_; }

 private:
  struct Handles;
  struct Request;
  bool Run(const Request& request, TransferObserver* observer, std::string* error);

  TransferProtocol protocol_;
  TransferSettings settings_;
  std::unique_ptr<Handles> handles_;
  bool running_ = false;
  bool cancelled_ = false;
};

// The percent-encoded form of one URL path segment: every byte but the
// unreserved ones (A-Z a-z 0-9 - . _ ~) as %XX.
std::string EncodeUrlSegment(const std::string& bytes);

}  // namespace platform
