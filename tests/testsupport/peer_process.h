// A second process for multi-process tests: a helper program started with
// pipes on its standard input and output, driven one line at a time
// ("command args" -> one answer line).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace qeltest {

class PeerProcess {
 public:
  // Starts the program (a full path, usually QEL_TEST_HELPER_DIR "/name")
  // with the given arguments; its standard error stays the test's.
  explicit PeerProcess(const std::string& program, const std::vector<std::string>& args = {});
  ~PeerProcess();  // sends "exit", then waits; kills the peer when it does not end
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Sends one command line and answers the peer's answer line (without the
  // line end). Fails the test (and answers "") when the peer does not answer
  // within 20 s.
  std::string Ask(const std::string& command);

  // The two halves of Ask, for a command whose answer comes later (the peer
  // waits for something the test does in between).
  bool Send(const std::string& command);
  std::string ReadAnswer(const std::string& command_for_messages = "");
  // The next answer line; "" when none came within timeout_ms of real time
  // (or the peer ended), without a message: for a test that expects the
  // peer to be still waiting.
  std::string Receive(int timeout_ms = 20000);

  // Kills the peer with SIGKILL and waits until it is gone.
  void Kill();

  pid_t pid() const { return pid_; }

 private:
  std::string ReadLine(int timeout_ms, bool* ended);

  pid_t pid_ = -1;
  int to_peer_ = -1;
  int from_peer_ = -1;
  std::string pending_;
};

// The peer's side: answers each command line read from standard input with
// run(line) on standard output (an exception becomes "EXC <what>"), until
// the line "exit" or the end of the input.
void ServeCommands(const std::function<std::string(const std::string&)>& run);

// The peer's message boxes: from this call on each is answered at once with
// its default answer and its text kept on one line (line breaks become
// blanks, boxes joined by " | "), until TakeMessageBoxTexts hands them over.
void KeepMessageBoxTexts();
std::string TakeMessageBoxTexts();

// Splits an answer line at blanks.
std::vector<std::string> SplitWords(const std::string& line);

}  // namespace qeltest
