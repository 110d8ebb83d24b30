#include "test_servers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Handed to posix_spawn so the spawned servers inherit this process's environment.
extern char** environ;

namespace qeltest {

namespace {

// Address and port are stored in network byte order; port 0 lets bind choose a free port.
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A listening socket on a free port of 127.0.0.1.
int ListenLoopback(uint16_t* port) {
  // SOCK_CLOEXEC keeps this descriptor out of the servers spawned later by posix_spawn.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  // Binds to port 0, listens with a backlog of 16, then reads back the port the kernel chose; on
  // any failure the socket is closed and *port is left untouched.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// Waits up to timeout_ms for the descriptor to become readable.
bool Readable(int fd, int timeout_ms) {
  // poll returns 0 on timeout and -1 on error; both count as not readable.
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) > 0;
}

std::string ReadText(const std::string& path) {
  // A file that cannot be opened gives an empty string, which the log counters read as zero
  // matches.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Truncates, so writing over an existing path replaces the whole file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Continues searching after each inserted text, so a replacement that contains the pattern is not
// replaced again; e.g. "@PORT@ x @PORT@" with "8443" gives "8443 x 8443".
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

}  // namespace

// Binds an ephemeral port and closes it at once, returning its number; 0 when no listening socket
// could be made.
uint16_t FreeLoopbackPort() {
  uint16_t port = 0;
  int fd = ListenLoopback(&port);
  if (fd >= 0) ::close(fd);
  return port;
}

// Opens a fresh connection every 10 ms until the deadline; the first accepted connect shows the
// server is listening.
bool WaitForPort(uint16_t port, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Runs openssl in order: two self-signed CAs, then a key and request for each leaf, each signed
// with ca.key. The || chain stops at the first failure, and sign needs ca.pem, ca.key and the
// leaf's request, which the earlier calls made. The path members are set only when every step
// succeeded.
bool TestCertificates::Make(const std::string& folder) {
  const std::string openssl = "/usr/bin/openssl";
  auto key_and_request = [&](const std::string& name, const std::string& subject) {
    return RunQuiet({openssl, "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", folder + "/" + name + ".key", "-out", folder + "/" + name + ".csr", "-subj",
                     subject}) == 0;
  };
  // Marked CA:TRUE with keyCertSign so it can act as an issuer; valid for two days.
  auto self_signed_ca = [&](const std::string& name, const std::string& subject) {
    return RunQuiet({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", folder + "/" + name + ".key", "-out", folder + "/" + name + ".pem", "-days", "2",
                     "-subj", subject, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                     "keyUsage=critical,keyCertSign,cRLSign"}) == 0;
  };
  // The extension file gives the leaf its subjectAltName and marks it as no CA; -CAcreateserial
  // writes a serial file next to ca.pem on first use.
  auto sign = [&](const std::string& name, const std::string& alt_names) {
    WriteText(folder + "/" + name + ".ext", "subjectAltName=" + alt_names + "\nbasicConstraints=CA:FALSE\n");
    return RunQuiet({openssl, "x509", "-req", "-in", folder + "/" + name + ".csr", "-CA", folder + "/ca.pem",
                     "-CAkey", folder + "/ca.key", "-CAcreateserial", "-out", folder + "/" + name + ".pem", "-days",
                     "2", "-extfile", folder + "/" + name + ".ext"}) == 0;
  };
  if (!self_signed_ca("ca", "/CN=QEL Loader Test CA") || !self_signed_ca("foreign", "/CN=QEL Foreign CA") ||
      !key_and_request("server", "/CN=localhost") || !sign("server", "DNS:localhost,IP:127.0.0.1") ||
      !key_and_request("other", "/CN=other.example") || !sign("other", "DNS:other.example")) {
    return false;
  }
  ca = folder + "/ca.pem";
  foreign_ca = folder + "/foreign.pem";
  server_cert = folder + "/server.pem";
  server_key = folder + "/server.key";
  other_cert = folder + "/other.pem";
  other_key = folder + "/other.key";
  return true;
}

// args[0] is used as a path because posix_spawn does not search PATH. The c_str pointers stay
// valid because argv outlives the call. fd 0 reads /dev/null, fd 1 appends to the log and fd 2 is
// duplicated from fd 1, so both output streams land in one file. pid_ is reset to -1 on failure so
// Stop has nothing to end.
bool ServerProcess::Start(const std::vector<std::string>& argv, const std::string& log_file) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) pid_ = -1;
  return rc == 0;
}

// Checks waitpid without blocking every 5 ms; reaping the child leaves no zombie. With pid_ at -1
// or 0 it returns at once, so a second call after a stop does nothing.
void ServerProcess::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

NginxServer::NginxServer(const std::string& folder, const TestCertificates& certificates, const std::string& extra)
    : folder_(folder) {
  // Both ports are chosen before the configuration is written, so port() can be substituted into
  // the extra text.
  port_ = FreeLoopbackPort();
  other_port_ = FreeLoopbackPort();
  std::filesystem::create_directories(folder_ + "/www");
  std::filesystem::create_directories(folder_ + "/tmp");
  std::string config;
  // As root the workers must run as root too: they could not enter the
  // private temporary folders otherwise (403).
  if (::geteuid() == 0) config += "user root;\n";
  // The pid file, error log, access log and the temp paths below all point into folder_.
  config += "worker_processes 1;\npid " + folder_ + "/nginx.pid;\nerror_log " + folder_ + "/error.log;\n";
  config += "events { worker_connections 64; }\n";
  config += "http {\n";
  config += "  access_log " + folder_ + "/access.log;\n";
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    config += std::string("  ") + kind + "_temp_path " + folder_ + "/tmp/" + kind + ";\n";
  }
  config += "  default_type application/octet-stream;\n";
  // The first block answers on port() with the localhost certificate and holds the extra
  // locations. The second block serves the same docroot on other_port() with the other.example
  // certificate, whose names do not include 127.0.0.1.
  config += "  server {\n    listen 127.0.0.1:" + std::to_string(port_) + " ssl;\n";
  config += "    ssl_certificate " + certificates.server_cert + ";\n";
  config += "    ssl_certificate_key " + certificates.server_key + ";\n";
  config += "    root " + folder_ + "/www;\n";
  config += Replace(extra, "@PORT@", std::to_string(port_)) + "\n  }\n";
  config += "  server {\n    listen 127.0.0.1:" + std::to_string(other_port_) + " ssl;\n";
  config += "    ssl_certificate " + certificates.other_cert + ";\n";
  config += "    ssl_certificate_key " + certificates.other_key + ";\n";
  config += "    root " + folder_ + "/www;\n  }\n}\n";
  WriteText(folder_ + "/nginx.conf", config);
  // "daemon off;" keeps nginx in the foreground, so the spawned pid is the process Stop signals;
  // -e sends early startup errors to error.log.
  if (!process_.Start({"/usr/sbin/nginx", "-p", folder_, "-e", folder_ + "/error.log", "-c", folder_ + "/nginx.conf",
                       "-g", "daemon off;"},
                      folder_ + "/nginx.out")) {
    return;
  }
  // Stays false if spawning failed or if either port did not accept a connection within 10 s.
  started_ = WaitForPort(port_, 10000) && WaitForPort(other_port_, 10000);
}

NginxServer::~NginxServer() { process_.Stop(); }

void NginxServer::Put(const std::string& path, const std::string& bytes) const {
  WriteText(docroot() + "/" + path, bytes);
}

int NginxServer::Requests(const std::string& method, const std::string& path) const {
  const std::string log = ReadText(folder_ + "/access.log");
  // The leading quote and trailing space anchor the request line, so "/a" does not also count
  // "/a.zip"; e.g. "GET /a " matches inside nginx's quoted "$request" field.
  const std::string needle = "\"" + method + " " + path + " ";
  int count = 0;
  for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++count;
  return count;
}

int NginxServer::Requests(const std::string& method, const std::string& path, int expected) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Requests(method, path) < expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return Requests(method, path);
}

std::string NginxServer::ErrorLog() const { return ReadText(folder_ + "/error.log"); }

FtpServer::FtpServer(const std::string& folder, const std::string& root, const std::string& user,
                     const std::string& password, FtpServerKind kind) {
  port_ = FreeLoopbackPort();
  log_ = folder + "/ftp.log";
  std::vector<std::string> argv = {"/usr/bin/python3"};
  // kMlsd runs pyftpdlib's own module with -D for command logging; the other kinds run the script
  // with port, root, user and password as positional arguments.
  if (kind != FtpServerKind::kMlsd) {
    argv.push_back(std::string(QEL_TEST_DATA_DIR) + "/ftp_list_only.py");
    argv.insert(argv.end(), {std::to_string(port_), root, user, password});
    if (kind == FtpServerKind::kGarbledList) argv.push_back("--garbled");
  } else {
    argv.insert(argv.end(), {"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port_), "-d", root, "-u",
                             user, "-P", password, "-D"});
  }
  if (!process_.Start(argv, log_)) return;
  started_ = WaitForPort(port_, 10000);
}

int FtpServer::Commands(const std::string& command, const std::string& argument) const {
  const std::string log = ReadText(log_);
  // E.g. ("RETR", "x.Zip") looks for "<- RETR x.Zip" and counts a line only if nothing follows it.
  // With no argument, "<- LIST" counts when the line ends there or a space follows, so "<- LISTX"
  // is not counted.
  const std::string needle = "<- " + command + (argument.empty() ? "" : " " + argument);
  int count = 0;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    // Skips the newline; after the last line end equals log.size() and the loop ends.
    start = end + 1;
    const size_t at = line.find(needle);
    if (at == std::string::npos) continue;
    const std::string rest = line.substr(at + needle.size());
    // The whole command (and the whole argument when one is given).
    if (rest.empty() || (argument.empty() && rest[0] == ' ')) ++count;
  }
  return count;
}

std::string FtpServer::Log() const { return ReadText(log_); }

// The listening socket exists before the thread starts, so port() is valid as soon as the
// constructor returns.
SilentListener::SilentListener() {
  listen_fd_ = ListenLoopback(&port_);
  thread_ = std::thread([this] { Run(); });
}

// Run sees stop_ within one 20 ms poll. The accepted sockets are closed only after join, because
// Run appends to accepted_ without a lock.
SilentListener::~SilentListener() {
  stop_ = true;
  thread_.join();
  for (int fd : accepted_) ::close(fd);
  ::close(listen_fd_);
}

// Accepted connections are kept open and never read or written, so a client waits for an answer
// until its own timeout.
void SilentListener::Run() {
  while (!stop_) {
    if (!Readable(listen_fd_, 20)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    accepted_.push_back(fd);
    ++connections_;
  }
}

ConnectRelay::ConnectRelay() {
  listen_fd_ = ListenLoopback(&port_);
  thread_ = std::thread([this] { Run(); });
}

// Workers are joined only after the accept thread, so workers_ gets no new thread while it is
// being walked; a tunnel loop sees stop_ within its 50 ms poll.
ConnectRelay::~ConnectRelay() {
  stop_ = true;
  thread_.join();
  for (std::thread& worker : workers_) worker.join();
  ::close(listen_fd_);
}

// Returns a copy under the lock because Serve threads append to targets_ concurrently.
std::vector<std::string> ConnectRelay::targets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return targets_;
}

void ConnectRelay::Run() {
  while (!stop_) {
    if (!Readable(listen_fd_, 20)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void ConnectRelay::Serve(int client) {
  std::string request;
  char buffer[16384];
  // Reads until the blank line that ends the request head or until 8192 bytes, waiting at most 5 s
  // for each read.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
    if (!Readable(client, 5000)) break;
    ssize_t n = ::read(client, buffer, sizeof buffer);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  // "CONNECT host:port HTTP/1.1"
  int upstream = -1;
  if (request.rfind("CONNECT ", 0) == 0) {
    const std::string target = request.substr(8, request.find(' ', 8) - 8);
    const size_t colon = target.rfind(':');
    const std::string host = target.substr(0, colon);
    if (colon != std::string::npos && (host == "127.0.0.1" || host == "localhost")) {
      upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address = Loopback(static_cast<uint16_t>(std::stoi(target.substr(colon + 1))));
      if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(upstream);
        upstream = -1;
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    targets_.push_back(target);
  }
  if (upstream < 0) {
    const char refusal[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    (void)!::write(client, refusal, sizeof refusal - 1);
    ::close(client);
    return;
  }
  const char established[] = "HTTP/1.1 200 Connection established\r\n\r\n";
  (void)!::write(client, established, sizeof established - 1);
  // Bytes that came after the request head belong to the tunnel.
  const size_t head = request.find("\r\n\r\n") + 4;
  if (head < request.size()) (void)!::write(upstream, request.data() + head, request.size() - head);
  // Copies whichever side is readable to the other, writing in a loop because write may be
  // partial. End of stream, a read error or a failed write on either side ends both directions,
  // and both sockets are closed.
  pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
  while (!stop_) {
    if (::poll(fds, 2, 50) <= 0) continue;
    bool closed = false;
    for (int i = 0; i < 2 && !closed; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        closed = true;
        break;
      }
      ssize_t done = 0;
      while (done < n) {
        ssize_t w = ::write(fds[1 - i].fd, buffer + done, static_cast<size_t>(n - done));
        if (w <= 0) {
          closed = true;
          break;
        }
        done += w;
      }
    }
    if (closed) break;
  }
  ::close(client);
  ::close(upstream);
}

std::vector<std::string> OpenSockets() {
  std::vector<std::string> sockets;
  // Returns an empty list where /proc/self/fd cannot be opened.
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return sockets;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    char target[256];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    // Each hit is "fd target", e.g. "7 socket:[1234]"; comparing the list before and after a call
    // shows sockets it left open.
    if (std::strncmp(target, "socket:", 7) == 0) sockets.push_back(std::string(entry->d_name) + " " + target);
  }
  ::closedir(dir);
  return sockets;
}

}  // namespace qeltest
