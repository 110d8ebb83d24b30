/*
 * Runs HTTPS and FTP transfers through one libcurl easy handle inside a multi handle of its own.
 * Both are made on the first Run and kept, so later calls reuse the connection and, for FTP, the
 * login. Download, ListFolder and FtpConnect each fill a Request and pass it to Run. Run points
 * the shared Handles at the request's file or text and sets every option again, because the reused
 * easy handle keeps old ones. It then loops over curl_multi_perform, and after each round it
 * informs the observer, checks the cancel flag, watches the byte rate and waits up to 50 ms. Body
 * bytes arrive in Handles::Write and FTP replies in Handles::Reply; afterwards Run detaches the
 * sinks and builds one error text with the password masked.
 */
#include "platform/net/url_transfer.h"

#include "platform/clock.h"
#include "platform/path.h"

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// The longest single wait for network activity, which bounds how often the observer is called and
// Cancel is noticed while nothing arrives.
constexpr int kPollMs = 50;
constexpr long kMaxRedirects = 10;
// The receive buffer: as large as the curl command line's, so that a
// download through this client is as fast as "curl -o".
constexpr long kBufferSize = 256 * 1024;

// curl_global_init must come before any handle is made; call_once does it once per process, from
// whichever client runs first. Its result is not checked.
void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Marks every socket of the process that is still inheritable close-on-exec.
// libcurl 7.88 creates the multi handle's wake-up socket pair without
// SOCK_CLOEXEC and offers no hook for it; this runs right after the multi
// handle is made. Every other descriptor of this layer is close-on-exec
// already, so nothing that is meant to be inherited is touched.
void MarkInheritableSocketsCloseOnExec() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  // The stream's own descriptor is skipped below, as are 0 to 2 and the "." and ".." entries.
  int own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    int fd = std::atoi(entry->d_name);
    if (fd == own || fd <= 2) continue;
    char link[64];
    char target[128];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink writes no terminator, so one byte is kept free for it. A longer target is cut,
    // which leaves the "socket:" prefix test unchanged.
    ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (std::strncmp(target, "socket:", 7) != 0) continue;
    int flags = ::fcntl(fd, F_GETFD);
    // Only a socket still lacking the flag is changed; if fcntl fails, the socket is left as it
    // was.
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(dir);
}

// Sockets of libcurl's connections are created close-on-exec ...
curl_socket_t OpenSocket(void*, curlsocktype, struct curl_sockaddr* address) {
  // Adding SOCK_CLOEXEC to the type sets the flag at creation, leaving no moment in which an exec
  // could inherit the socket.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// ... and so are the sockets it accepts (FTP active mode).
int SocketOptions(void*, curl_socket_t fd, curlsocktype) {
  int flags = ::fcntl(fd, F_GETFD);
  // CURL_SOCKOPT_OK is returned even when fcntl fails, so the connection goes on.
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  return CURL_SOCKOPT_OK;
}

// Removes every occurrence of the secret from a text shown to anybody.
std::string WithoutSecret(std::string text, const std::string& secret) {
  // An empty secret would be found at every position and the loop would never end. Example: secret
  // "abc" turns "login abc failed" into "login *** failed". Stepping past the inserted "***" keeps
  // a secret such as "*" from matching its own replacement.
  if (secret.empty()) return text;
  size_t at = 0;
  while ((at = text.find(secret, at)) != std::string::npos) {
    text.replace(at, secret.size(), "***");
    at += 3;
  }
  return text;
}

// The multi-line answer to FEAT: the lines between "211-" and "211 ",
// trimmed.
std::vector<std::string> FeatureLines(const std::string& replies) {
  // Example: "220 hi\r\n211-Features:\r\n MLST type*;\r\n UTF8\r\n211 End\r\n" gives {"MLST
  // type*;", "UTF8"}. Lines up to and including "211-" are skipped and blank lines are dropped.
  // Without a closing "211" line, collecting goes on to the end of the text.
  std::vector<std::string> features;
  bool inside = false;
  size_t start = 0;
  while (start < replies.size()) {
    size_t end = replies.find('\n', start);
    if (end == std::string::npos) end = replies.size();
    std::string line = replies.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!inside) {
      inside = line.rfind("211-", 0) == 0;
      continue;
    }
    if (line.rfind("211 ", 0) == 0 || line == "211") break;
    size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) features.push_back(line.substr(first));
  }
  return features;
}

}  // namespace

// Holds the handles and the sink of the running transfer. libcurl's callbacks receive its address
// as user data, so it stays at one place for the client's life, behind handles_.
struct UrlTransfer::Handles {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  // libcurl's detailed message for the last failure; Run clears it before each transfer so that no
  // stale text is appended.
  char error_buffer[CURL_ERROR_SIZE] = {0};
  // Where the body of the running transfer goes: a file or a text.
  int fd = -1;
  std::string* text = nullptr;
  int write_errno = 0;
  int64_t bytes = 0;
  int64_t max_bytes = 0;  // 0: no limit
  bool too_large = false;
  // The server's replies (FTP control connection), when asked for.
  bool keep_replies = false;
  std::string replies;

  ~Handles() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* h = static_cast<Handles*>(user);
    size_t total = size * count;
    // The sum is compared unsigned. Example: max_bytes 1000, bytes 900 and a chunk of 200 gives
    // 1100 > 1000, so none of the chunk is written.
    if (h->max_bytes > 0 && static_cast<uint64_t>(h->bytes) + total > static_cast<uint64_t>(h->max_bytes)) {
      h->too_large = true;
      return 0;  // libcurl ends the transfer with a write error
    }
    if (h->text != nullptr) {
      h->text->append(data, total);
    } else {
      size_t done = 0;
      // write may take only part of the data, so the loop goes on until all of it is written.
      // EINTR is retried, and a return of 0 is recorded as EIO.
      while (done < total) {
        ssize_t n = ::write(h->fd, data + done, total - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          h->write_errno = n < 0 ? errno : EIO;
          return 0;  // libcurl ends the transfer with a write error
        }
        done += static_cast<size_t>(n);
      }
    }
    h->bytes += static_cast<int64_t>(total);
    return total;
  }

  // Receives header data, which for FTP are the server's reply lines. They are stored only while
  // FtpConnect's commands run, and the full count is always returned so libcurl goes on.
  static size_t Reply(char* data, size_t size, size_t count, void* user) {
    auto* h = static_cast<Handles*>(user);
    if (h->keep_replies) h->replies.append(data, size * count);
    return size * count;
  }
};

// The parameters of one Run. The text pointer must stay valid until Run returns.
struct UrlTransfer::Request {
  std::string url;
  const char* list_command = nullptr;  // "MLSD"; null: LIST for a folder URL, RETR for a file
  bool no_body = false;                // FTP: log in and change folder only
  std::vector<std::string> quote;      // FTP commands sent after the login
  int fd = -1;                         // the body into this file ...
  std::string* text = nullptr;         // ... or into this text
};

UrlTransfer::UrlTransfer(TransferProtocol protocol) : protocol_(protocol) {}

UrlTransfer::~UrlTransfer() = default;

void UrlTransfer::SetSettings(const TransferSettings& settings) { settings_ = settings; }

// Only sets a flag, which Run checks after each round, so a running transfer ends within about one
// poll. The flag is never reset.
void UrlTransfer::Cancel() { cancelled_ = true; }

bool UrlTransfer::Download(const std::string& url, const std::string& native_file, TransferObserver* observer,
                           std::string* error) {
  // O_TRUNC empties an existing file; the mode is reduced by the umask.
  int fd = ::open(native_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "cannot write " + native_file + ": " + std::strerror(errno);
    return false;
  }
  Request request;
  request.url = url;
  request.fd = fd;
  bool ok = Run(request, observer, error);
  // The file is closed on every path. A close error is reported only after a successful transfer,
  // so the transfer's own error text is kept.
  if (::close(fd) != 0 && ok) {
    *error = "cannot write " + native_file + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

bool UrlTransfer::ListFolder(const std::string& folder_url, bool machine_listing, std::string* listing,
                             TransferObserver* observer, std::string* error) {
  listing->clear();
  Request request;
  request.url = folder_url;
  // Null leaves libcurl's default command: LIST for a folder URL.
  request.list_command = machine_listing ? "MLSD" : nullptr;
  request.text = listing;
  return Run(request, observer, error);
}

bool UrlTransfer::FtpConnect(const std::string& folder_url, std::vector<std::string>* features,
                             std::string* error) {
  Request request;
  request.url = folder_url;
  request.no_body = true;
  // "*": a server that refuses UTF-8 names is no error.
  request.quote = {"FEAT", "*OPTS UTF8 ON"};
  // A text sink keeps any body bytes away from the descriptor -1.
  std::string unused;
  request.text = &unused;
  // Run never clears replies, so old replies would otherwise stay in front of the new ones. A new
  // Handles starts empty.
  if (handles_ != nullptr) handles_->replies.clear();
  bool ok = Run(request, nullptr, error);
  // After a successful Run, handles_ exists.
  if (ok) *features = FeatureLines(handles_->replies);
  return ok;
}

bool UrlTransfer::Run(const Request& request, TransferObserver* observer, std::string* error) {
  if (cancelled_) {
    *error = "the transfer was cancelled";
    return false;
  }
  // Stops re-entry, for example an observer starting another transfer from inside a progress call.
  if (running_) {
    *error = "a transfer of this client is still running";
    return false;
  }
  GlobalInitOnce();
  if (handles_ == nullptr) {
    auto handles = std::make_unique<Handles>();
    handles->multi = curl_multi_init();
    handles->easy = curl_easy_init();
    if (handles->multi == nullptr || handles->easy == nullptr) {
      *error = "cannot start the transfer client";
      return false;
    }
    // Run right after the multi handle is made, whose wake-up sockets libcurl leaves inheritable.
    MarkInheritableSocketsCloseOnExec();
    handles_ = std::move(handles);
  }
  Handles& h = *handles_;
  CURL* easy = h.easy;
  // Handles outlives transfers, so every per-transfer field is reset here.
  h.error_buffer[0] = '\0';
  h.fd = request.fd;
  h.text = request.text;
  h.write_errno = 0;
  h.bytes = 0;
  h.max_bytes = settings_.max_bytes;
  h.too_large = false;
  h.keep_replies = !request.quote.empty();

  const bool https = protocol_ == TransferProtocol::kHttps;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, https ? "https" : "ftp");
  // Redirects may go to https only, and they are followed only by an HTTPS client.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, https ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, h.error_buffer);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBufferSize);
  // A larger size announced by the server ends the transfer before its body.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings_.max_bytes));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Handles::Write);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &h);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Handles::Reply);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &h);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &SocketOptions);
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string ca_file;
  // When ResolvePath fails, the setting is used as given.
  if (!settings_.ca_file.empty() && !ResolvePath(settings_.ca_file, &ca_file)) ca_file = settings_.ca_file;
  // Null restores the system's store; otherwise a CA file from earlier settings would stay on the
  // reused handle.
  curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.empty() ? nullptr : ca_file.c_str());
  // Set on every transfer, also when empty: "" switches libcurl's reading of
  // the proxy variables of the environment off.
  curl_easy_setopt(easy, CURLOPT_PROXY, settings_.proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, settings_.proxy.empty() ? 0L : 1L);
  double scale = TimeScale();
  // Example: 30000 ms at scale 0.01 gives 300 ms. A result below 1 is raised to 1, because 0 would
  // mean libcurl's default.
  long connect_ms = static_cast<long>(settings_.connect_timeout_ms * scale);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connect_ms < 1 ? 1L : connect_ms);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "QEL-Menu");
  if (!https) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, settings_.password.c_str());
    // "-" selects active mode on the default address; null selects passive.
    curl_easy_setopt(easy, CURLOPT_FTPPORT, settings_.ftp_passive ? nullptr : "-");
    curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.list_command);
    curl_easy_setopt(easy, CURLOPT_NOBODY, request.no_body ? 1L : 0L);
  }
  curl_slist* quote = nullptr;
  for (const std::string& command : request.quote) quote = curl_slist_append(quote, command.c_str());
  // The list must live until the transfer ends; it is detached before being freed.
  curl_easy_setopt(easy, CURLOPT_QUOTE, quote);

  running_ = true;
  bool begun = false;
  bool stalled = false;
  CURLcode result = CURLE_OK;
  curl_multi_add_handle(h.multi, easy);
  // Stall watch on the scaled clock: the rate over each second of it.
  uint64_t sample_tick = TickCount64();
  int64_t sample_bytes = 0;
  uint64_t slow_since = 0;
  for (;;) {
    int still_running = 0;
    CURLMcode mc = curl_multi_perform(h.multi, &still_running);
    if (mc != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      std::snprintf(h.error_buffer, sizeof h.error_buffer, "%s", curl_multi_strerror(mc));
      break;
    }
    if (still_running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(h.multi, &left)) {
        // Only the message for this client's easy handle supplies the result.
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
      }
      break;
    }
    if (observer != nullptr) {
      // The begin is reported with the first body bytes. An unknown size (-1) is reported as 0.
      if (!begun && h.bytes > 0) {
        begun = true;
        curl_off_t size = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
        observer->OnTransferBegin(size > 0 ? size : 0);
      }
      if (begun) observer->OnTransferProgress(h.bytes);
      else observer->OnTransferWait();
    }
    if (cancelled_) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    uint64_t now = TickCount64();
    // Each sample spans at least 1000 ticks. With 1 byte/s and 60 s, the transfer stops once every
    // sample since the first slow one is below the rate for 60 s; any faster sample resets the
    // watch.
    if (now - sample_tick >= 1000) {
      double rate = static_cast<double>(h.bytes - sample_bytes) * 1000.0 / static_cast<double>(now - sample_tick);
      if (rate < settings_.stall_bytes_per_second) {
        if (slow_since == 0) slow_since = sample_tick;
        if (now - slow_since >= uint64_t{settings_.stall_seconds} * 1000) {
          stalled = true;
          break;
        }
      } else {
        slow_since = 0;
      }
      sample_tick = now;
      sample_bytes = h.bytes;
    }
    curl_multi_poll(h.multi, nullptr, 0, kPollMs, nullptr);
  }
  curl_multi_remove_handle(h.multi, easy);
  // Detached before the list is freed, so the handle keeps no pointer to freed memory.
  curl_easy_setopt(easy, CURLOPT_QUOTE, nullptr);
  curl_slist_free_all(quote);
  running_ = false;
  // The sinks are detached so that nothing points at the caller's file or text after Run returns;
  // replies stay for FtpConnect.
  h.fd = -1;
  h.text = nullptr;
  h.keep_replies = false;

  bool ok = result == CURLE_OK && !stalled && h.write_errno == 0 && !h.too_large;
  if (!ok) {
    // When several causes apply, the size limit wins, then the stall, the cancel, a write error,
    // and last libcurl's own text.
    if (h.too_large || result == CURLE_FILESIZE_EXCEEDED) {
      *error = "the file is larger than the limit of " + std::to_string(settings_.max_bytes) + " bytes";
    } else if (stalled) {
      *error = "the transfer stalled: fewer than " + std::to_string(settings_.stall_bytes_per_second) +
               " bytes per second for " + std::to_string(settings_.stall_seconds) + " s";
    } else if (cancelled_) {
      *error = "the transfer was cancelled";
    } else if (h.write_errno != 0) {
      *error = std::string("cannot write the file: ") + std::strerror(h.write_errno);
    } else {
      *error = curl_easy_strerror(result);
      if (h.error_buffer[0] != '\0') *error += std::string(": ") + h.error_buffer;
    }
    *error = WithoutSecret(*error, settings_.password);
  }
  if (observer != nullptr) {
    // So that OnTransferBegin comes exactly once, also when no body arrived.
    if (!begun) {
      curl_off_t size = -1;
      curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
      observer->OnTransferBegin(size > 0 ? size : 0);
    }
    observer->OnTransferProgress(h.bytes);
    observer->OnTransferEnd();
  }
  return ok;
}

// Example: "a b/ä" in UTF-8 becomes "a%20b%2F%C3%A4".
std::string EncodeUrlSegment(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace platform
