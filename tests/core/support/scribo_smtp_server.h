// A real SMTP server for the mail tests: Debian's aiosmtpd, run by
// data/scribo_smtp_server.py with /usr/bin/python3 on 127.0.0.1 and a free
// port, started by the test and stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qeltest {

struct ReceivedMail {
  std::string from;
  std::vector<std::string> recipients;
  bool tls = false;
  std::string auth_user;
  std::string raw;      // the DATA part as sent over the wire (dot-stuffed)
  std::string content;  // the message after un-stuffing
};

struct SmtpServerOptions {
  std::string cert_file;  // with key_file: offer STARTTLS
  std::string key_file;
  std::string user;  // with password: accept this login (after STARTTLS only)
  std::string password;
  bool hang = false;  // accept connections and never greet
};

class ScriboSmtpServer {
 public:
  explicit ScriboSmtpServer(const SmtpServerOptions& options);
  ~ScriboSmtpServer();
  ScriboSmtpServer(const ScriboSmtpServer&) = delete;
  ScriboSmtpServer& operator=(const ScriboSmtpServer&) = delete;

  bool started() const { return port_ != 0; }
  uint16_t port() const { return port_; }

  // The next mail the server received, waiting up to timeout_ms of real time.
  std::optional<ReceivedMail> WaitForMail(int timeout_ms);

 private:
  bool ReadLine(std::string* line, int timeout_ms);

  pid_t pid_ = -1;
  int to_server_ = -1;
  int from_server_ = -1;
  uint16_t port_ = 0;
  std::string pending_;
};

// Creates a self-signed certificate for 127.0.0.1 with the openssl command.
bool MakeSelfSignedCertificate(const std::string& folder, std::string* cert_file, std::string* key_file);

}  // namespace qeltest
