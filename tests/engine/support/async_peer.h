// A helper process driven over pipes whose answers may be awaited later:
// Send a command, do something else, then Receive its answer (or see that
// none came within a time).
#pragma once

#include <sys/types.h>

#include <string>

namespace enginetest {

class AsyncPeer {
 public:
  explicit AsyncPeer(const std::string& program);
  ~AsyncPeer();  // "exit", then kill when it does not end
  AsyncPeer(const AsyncPeer&) = delete;
  AsyncPeer& operator=(const AsyncPeer&) = delete;

  void Send(const std::string& command);
  // The next answer line; "" when none came within timeout_ms of real time.
  std::string Receive(int timeout_ms = 20000);
  // Send, then Receive.
  std::string Ask(const std::string& command, int timeout_ms = 20000) {
    Send(command);
    return Receive(timeout_ms);
  }
  void Kill();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int to_peer_ = -1;
  int from_peer_ = -1;
  std::string pending_;
};

}  // namespace enginetest
