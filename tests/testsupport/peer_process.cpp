/*
 * Runs a helper program as a child whose standard input and output are pipes, and exchanges
 * newline-ended lines with it. The constructor keeps the write end in to_peer_ and the read end in
 * from_peer_; Ask is Send then ReadAnswer, and ReadAnswer and Receive both read through ReadLine,
 * which keeps unread bytes in pending_. The destructor asks the child to exit and kills it after 5
 * s. ServeCommands and the message-box functions serve the child's side.
 */
#include "tests/testsupport/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "platform/ui_hooks.h"
#include "platform/utf8.h"

extern char** environ;

namespace qeltest {

PeerProcess::PeerProcess(const std::string& program, const std::vector<std::string>& args) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string& path = program;
  std::vector<std::string> argv_text{path};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child gets in[0] as standard input and out[1] as standard output; the pipes were made
  // O_CLOEXEC, so the original descriptors close at exec while the dup2 copies stay open.
  int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // With the child's ends closed above, a read on from_peer_ returns 0 once the child closes its
  // output, which ReadLine reports as ended.
  to_peer_ = in[1];
  from_peer_ = out[0];
  if (rc != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(rc));
}

PeerProcess::~PeerProcess() {
  if (pid_ > 0) {
    const char kExit[] = "exit\n";
    if (::write(to_peer_, kExit, sizeof kExit - 1) < 0) {
      // the peer is gone already
    }
    ::close(to_peer_);
    to_peer_ = -1;
    // Wait up to 5 s for a clean end, then kill.
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      usleep(10000);
    }
    if (pid_ > 0) Kill();
  }
  // Reached with to_peer_ still open when Kill ran earlier, since Kill leaves the pipes open.
  if (to_peer_ >= 0) ::close(to_peer_);
  if (from_peer_ >= 0) ::close(from_peer_);
}

std::string PeerProcess::Ask(const std::string& command) {
  if (!Send(command)) return std::string();
  return ReadAnswer(command);
}

bool PeerProcess::Send(const std::string& command) {
  std::string line = command + "\n";
  if (::write(to_peer_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    std::fprintf(stderr, "peer: cannot send %s\n", command.c_str());
    return false;
  }
  return true;
}

std::string PeerProcess::ReadAnswer(const std::string& command) {
  bool ended = false;
  std::string answer = ReadLine(20000, &ended);
  if (answer.empty() && ended)
    std::fprintf(stderr, "peer: ended while asked %s\n", command.c_str());
  else if (answer.empty())
    std::fprintf(stderr, "peer: no answer to %s\n", command.c_str());
  return answer;
}

std::string PeerProcess::Receive(int timeout_ms) {
  bool ended = false;
  return ReadLine(timeout_ms, &ended);
}

std::string PeerProcess::ReadLine(int timeout_ms, bool* ended) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // One read can bring several lines or part of one; pending_ holds the rest, so each call hands
    // over exactly one line and keeps what follows for the next call.
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string answer = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return answer;
    }
    // Waits for what is left of the time, rounded up (a time-out of 1 ms
    // still waits); past the deadline one last look without a wait, so an
    // answer that has come already is read, however short the time-out.
    const auto now = std::chrono::steady_clock::now();
    const bool last_look = now >= deadline;
    const int wait_ms =
        last_look ? 0 : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    struct pollfd p = {from_peer_, POLLIN, 0};
    // A poll error is treated like no data: the loop tries again until the deadline.
    if (poll(&p, 1, wait_ms) <= 0) {
      if (last_look) return std::string();
      continue;
    }
    char buffer[512];
    ssize_t n = ::read(from_peer_, buffer, sizeof buffer);
    // 0 from read means the child closed its output; an error is treated the same.
    if (n <= 0) {
      *ended = true;
      return std::string();
    }
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

void PeerProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void ServeCommands(const std::function<std::string(const std::string&)>& run) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "exit") break;
    std::string answer;
    try {
      answer = run(line);
    } catch (const std::exception& e) {
      answer = std::string("EXC ") + e.what();
    }
    // std::endl flushes, so each answer leaves at once; standard output to a pipe is otherwise
    // buffered, and the test's ReadLine would wait for it.
    std::cout << answer << std::endl;
  }
}

namespace {
std::string g_message_box_texts;  // UTF-8
}  // namespace

void KeepMessageBoxTexts() {
  platform::SetMessageBoxHandler([](const std::u16string& text, const std::u16string&, uint32_t flags) {
    std::string message = platform::Utf16ToUtf8(text);
    for (char& c : message)
      if (c == '\n' || c == '\r') c = ' ';
    // Line breaks become blanks so that all texts fit on one answer line.
    g_message_box_texts += (g_message_box_texts.empty() ? "" : " | ") + message;
    return platform::DefaultMessageBoxAnswer(flags);
  });
}

std::string TakeMessageBoxTexts() { return std::exchange(g_message_box_texts, std::string()); }

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    // Runs of blanks give no empty words: "a  b" yields {"a", "b"}.
    if (end > pos) words.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

}  // namespace qeltest
