/*
 * Starts a helper program with its standard input and output on pipes and talks to it in lines:
 * Send writes one command line, Receive collects output until a whole line has come or the time is
 * up, and the destructor asks the program to end before killing it. The process id and both pipe
 * ends are members; a pid of -1 or less means no live child is left to wait for. Receive keeps any
 * text after the first newline, so answers are never lost when two arrive in one read.
 */
#include "tests/engine/support/async_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace enginetest {

AsyncPeer::AsyncPeer(const std::string& program) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  // Both pipes were made close-on-exec; the copies that dup2 makes as fds 0 and 1 do not carry
  // that flag, so only these two ends reach the child.
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string path = program;
  std::vector<char*> argv{path.data(), nullptr};
  int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  to_peer_ = in[1];
  from_peer_ = out[0];
  // The pipe ends are stored before this check, so they are set even when the start fails.
  if (rc != 0) throw std::runtime_error("cannot start " + path);
}

AsyncPeer::~AsyncPeer() {
  if (pid_ > 0) {
    // The peer is asked to end by itself and then gets up to 300 rounds of 10 ms, about 3 s; Kill
    // below only acts if it was not reaped in that time.
    const char kExit[] = "exit\n";
    // A failed write, for instance to a peer that has already gone, is ignored; closing and
    // waiting still happen.
    if (::write(to_peer_, kExit, sizeof kExit - 1) < 0) {
    }
    ::close(to_peer_);
    to_peer_ = -1;
    for (int i = 0; i < 300 && pid_ > 0; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
      else usleep(10000);
    }
    Kill();
  }
  if (to_peer_ >= 0) ::close(to_peer_);
  if (from_peer_ >= 0) ::close(from_peer_);
}

void AsyncPeer::Send(const std::string& command) {
  std::string line = command + "\n";
  if (::write(to_peer_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("peer: cannot send " + command);
}

std::string AsyncPeer::Receive(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string answer = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return answer;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // An empty string means no whole line came before the deadline.
    if (left.count() <= 0) return std::string();
    struct pollfd p = {from_peer_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the deadline is checked again.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    ssize_t n = ::read(from_peer_, buffer, sizeof buffer);
    // End of file or a read error also gives an empty string, whatever is left in pending_ unsent.
    if (n <= 0) return std::string();
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

void AsyncPeer::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // The killed child is reaped so that it does not stay behind as a zombie.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace enginetest
