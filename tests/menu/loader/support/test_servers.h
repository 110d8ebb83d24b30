// Real servers on 127.0.0.1 for the loader tests and the download benchmark:
// nginx-light over HTTPS with a test CA, pyftpdlib under Debian's python3, and
// small in-process listeners (a silent one, one that records connections, an
// HTTP CONNECT relay). Every server takes a free port, runs until its object
// goes, and is stopped by its own process id. Nothing here uses GoogleTest,
// so the benchmark can link it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/testsupport/run_quiet.h"

namespace qeltest {

// A port of 127.0.0.1 that was free a moment ago.
uint16_t FreeLoopbackPort();
// Whether 127.0.0.1:port accepts a connection within timeout_ms.
bool WaitForPort(uint16_t port, int timeout_ms);

// The certificates of the HTTPS tests, made by the openssl command: a test CA,
// a server certificate for localhost and 127.0.0.1 signed by it, one for
// "other.example" signed by it, and a second CA that signed nothing.
struct TestCertificates {
  std::string ca;  // PEM of the test CA
  std::string server_cert, server_key;
  std::string other_cert, other_key;
  std::string foreign_ca;
  // Makes them in the folder; false when openssl failed.
  bool Make(const std::string& folder);
};

// A program started with its output in a log file, ended by its pid.
class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  bool Start(const std::vector<std::string>& argv, const std::string& log_file);
  // SIGTERM, then SIGKILL when it has not ended after 5 s; waits for it.
  void Stop();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// nginx-light serving folder/www over HTTPS on 127.0.0.1: port() with the
// localhost certificate, other_port() with the "other.example" one. The
// extra text goes into the first server block (locations for redirects and
// rate limits); "@PORT@" in it stands for port().
class NginxServer {
 public:
  NginxServer(const std::string& folder, const TestCertificates& certificates, const std::string& extra = "");
  ~NginxServer();
  bool started() const { return started_; }
  uint16_t port() const { return port_; }
  uint16_t other_port() const { return other_port_; }
  std::string docroot() const { return folder_ + "/www"; }
  // Writes a file under the docroot (folders made).
  void Put(const std::string& path, const std::string& bytes) const;
  // The requests of the access log whose request line is "METHOD path ...".
  // nginx logs a request after its answer is sent, so with `expected` the
  // count is awaited (up to 5 s) until it reaches that number, and then a
  // moment longer to see a request too many.
  int Requests(const std::string& method, const std::string& path) const;
  int Requests(const std::string& method, const std::string& path, int expected) const;
  std::string ErrorLog() const;

 private:
  std::string folder_;
  uint16_t port_ = 0;
  uint16_t other_port_ = 0;
  bool started_ = false;
  ServerProcess process_;
};

// pyftpdlib with one account, serving root on 127.0.0.1, logging every
// command (-D). The other kinds run it through data/ftp_list_only.py, whose
// server offers no MLSD/MLST (and, garbled, starts every listing with a line
// that is none).
enum class FtpServerKind { kMlsd, kListOnly, kGarbledList };

class FtpServer {
 public:
  FtpServer(const std::string& folder, const std::string& root, const std::string& user, const std::string& password,
            FtpServerKind kind = FtpServerKind::kMlsd);
  bool started() const { return started_; }
  uint16_t port() const { return port_; }
  // How often the client sent the command (with this argument, when given),
  // as the server's log shows it ("<- LIST", "<- RETR x.Zip").
  int Commands(const std::string& command, const std::string& argument = "") const;
  std::string Log() const;

 private:
  std::string log_;
  uint16_t port_ = 0;
  bool started_ = false;
  ServerProcess process_;
};

// Accepts connections on 127.0.0.1 and never answers; counts them.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  uint16_t port() const { return port_; }
  int connections() const { return connections_; }

 private:
  void Run();
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<bool> stop_{false};
  std::vector<int> accepted_;
  std::thread thread_;
};

// An HTTP CONNECT relay on 127.0.0.1 that only relays to 127.0.0.1 and
// localhost; remembers the CONNECT targets it served.
class ConnectRelay {
 public:
  ConnectRelay();
  ~ConnectRelay();
  uint16_t port() const { return port_; }
  std::vector<std::string> targets() const;

 private:
  void Run();
  void Serve(int client);
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  std::vector<std::thread> workers_;
  std::thread thread_;
};

// The descriptors of this process that are sockets ("7 socket:[1234]").
std::vector<std::string> OpenSockets();

}  // namespace qeltest
