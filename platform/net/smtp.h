// Sending one mail over SMTP (the stand-in for the original platform's SMTP
// client and its quick-send operation), through libcurl.
//
// Security rules, enforced here and not left to callers:
// - STARTTLS is required and the server's certificate and host name are
//   verified against the system's CA store (or the CA file given). A server
//   that offers no STARTTLS is refused, unless the request explicitly allows
//   plain SMTP.
// - A login (AUTH) is only ever sent over TLS: a request with a user name
//   requires TLS even when plain SMTP is allowed.
// - Every header value is stripped of CR and LF, and addresses are refused
//   when they hold control characters, blanks or angle brackets, so that
//   nothing from a log message or a setting can add headers or commands.
// - The body is sent with CR LF line ends; libcurl dot-stuffs it (a line that
//   begins with "." goes out as ".."), so a line "." cannot end the mail.
// - The password is never part of an error text.
//
// One send is one blocking call on the caller's thread. Its duration is bounded
// by the connect time-out (name lookup, TCP connect, greeting, EHLO, STARTTLS,
// TLS handshake and login) and the overall time-out. These are real-time
// network time-outs and are not scaled by the test clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct SmtpRequest {
  std::string host;  // host name or IPv4 address; IPv6 in brackets
  uint16_t port = 25;
  std::string from;                     // envelope and header sender address
  std::vector<std::string> recipients;  // envelope and header receivers
  std::string subject;                  // UTF-8
  std::string body;                     // UTF-8; lines end with CR LF, LF or CR
  bool allow_plain = false;   // send without TLS when the server offers no STARTTLS
  std::string ca_file;        // a CA file to trust, Windows or native path (empty: the system's CA store)
  std::string user;           // login name; empty: no login
  std::string password;       // login password (never logged, never in error texts)
  uint32_t connect_timeout_ms = 10000;
  uint32_t timeout_ms = 60000;  // the whole send
};

// Sends the mail. False with a readable reason in *error (English, from the
// client library) on any failure: refused address, no STARTTLS, certificate,
// login, time-out, a refused receiver.
bool SendSmtpMail(const SmtpRequest& request, std::string* error);

// The whole message as it is handed to the server (header lines, an empty
// line, the body; CR LF line ends; before dot-stuffing). Exposed for tests.
// False with *error when an address is not acceptable.
bool BuildSmtpMessage(const SmtpRequest& request, std::string* message, std::string* error);

// Reads a secret (a password) from a file (Windows or native path) that must
// be a regular file, not a symbolic link, owned by the user the process runs
// as, and readable or writable by nobody else (no group or other permission
// bits). One trailing line end is removed. False with *error (which never
// holds the secret) otherwise.
bool ReadOwnerOnlySecretFile(const std::string& path, std::string* secret, std::string* error);

}  // namespace platform
