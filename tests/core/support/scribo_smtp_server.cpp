/*
 * Runs the test SMTP server script as a python3 child process and talks to it over two pipes. The
 * constructor spawns the child with the chosen options and reads the port from its first line.
 * WaitForMail reads one MAIL line per message and decodes its hex fields. The destructor closes
 * the input pipe so the child stops, then reaps it. ReadLine buffers partial reads in pending_, so
 * a line split across reads, or several lines in one read, comes out whole.
 */
#include "scribo_smtp_server.h"

#include "tests/testsupport/run_quiet.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

extern char** environ;

namespace qeltest {

namespace {

// Turns each pair of hex digits into one byte; an odd last digit is ignored.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

}  // namespace

// On any failure port_ stays 0, so started() reports false.
ScriboSmtpServer::ScriboSmtpServer(const SmtpServerOptions& options) {
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(QEL_TEST_DATA_DIR) + "/scribo_smtp_server.py"};
  if (!options.cert_file.empty()) argv.insert(argv.end(), {"--tls", options.cert_file, options.key_file});
  if (!options.user.empty()) argv.insert(argv.end(), {"--auth", options.user, options.password});
  if (options.hang) argv.push_back("--hang");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int in_pipe[2], out_pipe[2];
  // O_CLOEXEC keeps the pipe ends out of the child, except the two duplicated onto its stdin and
  // stdout. Otherwise the child would also hold the write end of its own input and never see end
  // of input.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends at once. Closing to_server_ later then gives the child end
  // of input, and the child's exit gives ReadLine end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  to_server_ = in_pipe[1];
  from_server_ = out_pipe[0];
  // On spawn failure the parent's ends stay in the members and are closed by the destructor.
  if (rc != 0) {
    pid_ = -1;
    return;
  }
  std::string line;
  // Waits up to 20 s for a first line of the form PORT number; any other line leaves port_ at 0.
  if (ReadLine(&line, 20000) && line.rfind("PORT ", 0) == 0) port_ = static_cast<uint16_t>(std::stoi(line.substr(5)));
}

ScriboSmtpServer::~ScriboSmtpServer() {
  if (to_server_ >= 0) close(to_server_);  // end of input stops the server
  if (pid_ > 0) {
    int status = 0;
    // The child gets 5 s to exit, checked every 2 ms. After that it is killed and waited for, so
    // no zombie is left.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      usleep(2000);
    }
  }
  if (from_server_ >= 0) close(from_server_);
}

// Serves complete lines from pending_ first and reads more only when no newline is buffered. The
// timeout is one deadline for the whole call, not a fresh one per read.
bool ScriboSmtpServer::ReadLine(std::string* line, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      *line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || from_server_ < 0) return false;
    pollfd p{from_server_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    // A signal that interrupts poll leads to a retry with the time still left.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buffer[65536];
    ssize_t n = read(from_server_, buffer, sizeof buffer);
    // End of file or a read error ends the wait, and any partial line stays in pending_.
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

std::optional<ReceivedMail> ScriboSmtpServer::WaitForMail(int timeout_ms) {
  std::string line;
  // The line is consumed even when it is not a MAIL line, and then no mail is returned.
  if (!ReadLine(&line, timeout_ms) || line.rfind("MAIL ", 0) != 0) return std::nullopt;
  ReceivedMail mail;
  size_t pos = 5;
  // Fields are key=value pairs separated by blanks, as in MAIL from=61 rcpt=62,63 tls=1. Fields
  // without = and unknown keys are skipped.
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    std::string field = line.substr(pos, end - pos);
    pos = end + 1;
    size_t eq = field.find('=');
    if (eq == std::string::npos) continue;
    std::string key = field.substr(0, eq), value = field.substr(eq + 1);
    if (key == "from") mail.from = FromHex(value);
    else if (key == "tls") mail.tls = value == "1";
    else if (key == "auth") mail.auth_user = FromHex(value);
    else if (key == "raw") mail.raw = FromHex(value);
    else if (key == "content") mail.content = FromHex(value);
    else if (key == "rcpt") {
      size_t p = 0;
      // Each comma-separated hex piece adds one recipient; an empty value adds none.
      while (p <= value.size() && !value.empty()) {
        size_t c = value.find(',', p);
        if (c == std::string::npos) c = value.size();
        mail.recipients.push_back(FromHex(value.substr(p, c - p)));
        p = c + 1;
      }
    }
  }
  return mail;
}

bool MakeSelfSignedCertificate(const std::string& folder, std::string* cert_file, std::string* key_file) {
  *cert_file = folder + "/server-cert.pem";
  *key_file = folder + "/server-key.pem";
  return RunQuiet({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", *key_file, "-out", *cert_file, "-days",
                     "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}) == 0;
}

}  // namespace qeltest
