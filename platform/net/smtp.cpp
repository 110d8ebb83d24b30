/*
 * Builds a plain-text mail message from an SmtpRequest and sends it through libcurl to the
 * request's SMTP server. Sender and receiver addresses and the host are checked first. The subject
 * goes out plain or as UTF-8 encoded words, and the body as 7bit or quoted-printable.
 * BuildSmtpMessage makes the text, and SendSmtpMail streams it to curl through ReadCallback.
 * ReadOwnerOnlySecretFile reads a password file only when it belongs to the user alone.
 */
#include "platform/net/smtp.h"

#include "platform/path.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

namespace platform {

namespace {

// curl_global_init must run once per process before any easy handle exists; call_once also makes
// concurrent first sends wait for it.
void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A host name, an IPv4 address or a bracketed IPv6 address; nothing that
// could change the URL built from it.
bool IsAcceptableHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  if (host.front() == '[') {
    if (host.back() != ']' || host.size() < 3) return false;
    for (size_t i = 1; i + 1 < host.size(); ++i) {
      char c = host[i];
      // Dots are allowed inside the brackets for an IPv6 address with an embedded IPv4 part.
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    }
    return true;
  }
  for (char c : host) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
  }
  return true;
}

// An address as it goes into MAIL FROM / RCPT TO and the headers: no
// control characters, blanks, angle brackets or commas, and one "@".
bool IsAcceptableAddress(const std::string& address) {
  if (address.empty() || address.size() > 320) return false;
  size_t at = 0;
  for (unsigned char c : address) {
    // These characters would break the <...> envelope or the comma-separated To list. With exactly
    // one '@', "a@b" passes while "@b" and "a@b@c" do not.
    if (c < 0x21 || c == 0x7F || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || c == '\\') return false;
    if (c == '@') ++at;
  }
  return at == 1 && address.front() != '@' && address.back() != '@';
}

// A header value on one line: CR and LF become blanks, other control
// characters are dropped.
std::string OneLine(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // Replacing CR and LF keeps caller text from starting a header line of its own.
    if (c == '\r' || c == '\n') out += ' ';
    else if (c >= 0x20 || c == '\t') out += static_cast<char>(c);
  }
  return out;
}

bool IsAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::string Base64(const std::string& data) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Each 3 bytes become 4 characters. A remaining 1 byte becomes 2 characters plus "==", and 2
  // bytes become 3 characters plus "="; so 4 input bytes give 8 characters.
  while (i + 2 < data.size()) {
    uint32_t v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                 static_cast<unsigned char>(data[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
    i += 3;
  }
  if (i + 1 == data.size()) {
    uint32_t v = static_cast<unsigned char>(data[i]) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    uint32_t v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// The subject as it goes into the header: plain when ASCII, else as UTF-8
// encoded words of at most 45 bytes each (so no header line grows too long),
// never cutting a UTF-8 sequence.
std::string EncodeSubject(const std::string& subject) {
  std::string text = OneLine(subject);
  if (IsAscii(text)) return text;
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = std::min(text.size(), pos + 45);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // Every encoded word after the first starts a folded header line (CR LF plus a blank).
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(text.substr(pos, end - pos)) + "?=";
    pos = end;
  }
  return out;
}

// The body with CR LF line ends.
std::vector<std::string> BodyLines(const std::string& body) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    // CR, LF and CR LF each end one line: "a\r\n\r\nb" gives "a", "", "b". A final newline adds no
    // empty line, and an empty body gives no lines.
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Quoted-printable (RFC 2045) of one line, soft breaks at 76 characters.
std::string QuotedPrintableLine(const std::string& line) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t width = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    bool last = i + 1 == line.size();
    std::string piece;
    // Printable ASCII other than '=' goes as it is. A blank or tab goes as it is only when it does
    // not end the line. Everything else becomes "=XX", e.g. 0xC3 gives "=C3".
    if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
      piece = std::string(1, static_cast<char>(c));
    } else {
      piece = std::string("=") + kHex[c >> 4] + kHex[c & 15];
    }
    // The limit of 75 leaves room for the soft-break '=' so no line passes 76. A three-character
    // "=XX" piece is never split.
    if (width + piece.size() > 75) {
      out += "=\r\n";
      width = 0;
    }
    out += piece;
    width += piece.size();
  }
  return out;
}

std::string DateHeader() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  // RFC 5322 wants English day and month names whatever the locale.
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // tm_gmtoff is in seconds east of UTC: 7200 gives 120 minutes and "+0200", and -16200 gives
  // "-0430".
  long offset = local.tm_gmtoff / 60;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday],
                local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec, sign, offset / 60, offset % 60);
  return buffer;
}

std::string MessageId(const std::string& from) {
  std::random_device random;
  char buffer[48];
  // Two random 32-bit values in hex plus the current time make the left part. The domain is the
  // sender's part after its single '@', which BuildSmtpMessage has checked.
  std::snprintf(buffer, sizeof buffer, "%08x%08x.%lld", random(), random(), static_cast<long long>(std::time(nullptr)));
  std::string domain = from.substr(from.find('@') + 1);
  return "<" + std::string(buffer) + "@" + domain + ">";
}

// Where curl's reads have got to in the finished message.
struct Upload {
  const std::string* data;
  size_t offset = 0;
};

size_t ReadCallback(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  size_t room = size * count;
  size_t left = upload->data->size() - upload->offset;
  // Copies at most the room curl offers. Returning 0 once the offset reaches the end tells curl
  // the upload is done.
  size_t n = left < room ? left : room;
  std::memcpy(buffer, upload->data->data() + upload->offset, n);
  upload->offset += n;
  return n;
}

}  // namespace

bool BuildSmtpMessage(const SmtpRequest& request, std::string* message, std::string* error) {
  // Every address is checked before any text is built. The error quotes the offending address on
  // one line.
  if (!IsAcceptableAddress(request.from)) {
    *error = "unacceptable sender address \"" + OneLine(request.from) + "\"";
    return false;
  }
  if (request.recipients.empty()) {
    *error = "no receiver address";
    return false;
  }
  std::string to;
  for (const std::string& r : request.recipients) {
    if (!IsAcceptableAddress(r)) {
      *error = "unacceptable receiver address \"" + OneLine(r) + "\"";
      return false;
    }
    if (!to.empty()) to += ", ";
    to += r;
  }
  std::vector<std::string> lines = BodyLines(request.body);
  // 7bit is used only when the whole body is ASCII and no line exceeds 900 bytes, which stays
  // under SMTP's 1000-byte line limit. Otherwise every line is quoted-printable.
  bool plain = IsAscii(request.body);
  for (const std::string& line : lines) {
    if (line.size() > 900) plain = false;
  }
  std::string m;
  m += "Date: " + DateHeader() + "\r\n";
  m += "From: " + request.from + "\r\n";
  m += "To: " + to + "\r\n";
  m += "Subject: " + EncodeSubject(request.subject) + "\r\n";
  m += "Message-ID: " + MessageId(request.from) + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += std::string("Content-Transfer-Encoding: ") + (plain ? "7bit" : "quoted-printable") + "\r\n";
  // The empty line ends the headers.
  m += "\r\n";
  for (const std::string& line : lines) {
    m += plain ? line : QuotedPrintableLine(line);
    m += "\r\n";
  }
  *message = std::move(m);
  return true;
}

bool SendSmtpMail(const SmtpRequest& request, std::string* error) {
  if (!IsAcceptableHost(request.host)) {
    *error = "unacceptable mail server name \"" + OneLine(request.host) + "\"";
    return false;
  }
  std::string message;
  if (!BuildSmtpMessage(request, &message, error)) return false;

  GlobalInitOnce();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    *error = "cannot start the SMTP client";
    return false;
  }
  char error_buffer[CURL_ERROR_SIZE] = {0};
  // Only a host that passed IsAcceptableHost reaches the URL.
  std::string url = "smtp://" + request.host + ":" + std::to_string(request.port);
  std::string from = "<" + request.from + ">";
  curl_slist* recipients = nullptr;
  for (const std::string& r : request.recipients) recipients = curl_slist_append(recipients, ("<" + r + ">").c_str());
  Upload upload{&message, 0};

  // A login forces TLS whatever the request allows.
  const bool require_tls = !request.allow_plain || !request.user.empty();
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Limits curl to plain smtp URLs.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // CURLUSESSL_ALL fails the send without TLS; CURLUSESSL_TRY uses TLS only when the server offers
  // it.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(require_tls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string ca_file;
  // A CA file path that cannot be resolved is handed to curl as given.
  if (!request.ca_file.empty() && !ResolvePath(request.ca_file, &ca_file)) ca_file = request.ca_file;
  if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  if (!request.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, request.password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadCallback);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout_ms));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout_ms));

  CURLcode result = curl_easy_perform(curl);
  // The message joins curl's text for the code with the detail curl wrote into the error buffer,
  // when there is any.
  if (result != CURLE_OK) {
    *error = curl_easy_strerror(result);
    if (error_buffer[0] != '\0') *error += std::string(": ") + error_buffer;
  }
  // The receiver list and the handle are freed whether the send worked or not.
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  return result == CURLE_OK;
}

bool ReadOwnerOnlySecretFile(const std::string& given_path, std::string* secret, std::string* error) {
  std::string path;
  if (!ResolvePath(given_path, &path)) {
    *error = "cannot find the password file " + given_path;
    return false;
  }
  // O_NOFOLLOW refuses a symbolic link as the last component. The checks below use this
  // descriptor, so the file checked is the file read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    *error = "cannot open the password file " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = "the password file " + path + " is not a regular file";
    return false;
  }
  // The owner must be the effective user with no group or other bits: 0600 and 0400 pass, 0640
  // does not.
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    *error = "the password file " + path + " must belong to the user and be readable by nobody else (mode 600)";
    return false;
  }
  std::string data;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
    // Reading stops once more than 65536 bytes are held; what was read is kept.
    if (data.size() > 65536) break;
  }
  ::close(fd);
  // Strips one trailing LF and then one CR, so "secret\r\n" gives "secret".
  if (!data.empty() && data.back() == '\n') data.pop_back();
  if (!data.empty() && data.back() == '\r') data.pop_back();
  *secret = std::move(data);
  return true;
}

}  // namespace platform
