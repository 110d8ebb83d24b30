// A helper process driven over pipes whose answers may be awaited later:
// Send a command, do something else, then Receive its answer (or see that
// none came within a time).
#pragma once

#include <stdexcept>
#include <string>

#include "tests/testsupport/peer_process.h"

namespace enginetest {

class AsyncPeer : public qeltest::PeerProcess {
 public:
  explicit AsyncPeer(const std::string& program) : PeerProcess(program) {}

  // Raises when the peer cannot be written to.
  void Send(const std::string& command) {
    if (!PeerProcess::Send(command)) throw std::runtime_error("peer: cannot send " + command);
  }
  // Send, then Receive.
  std::string Ask(const std::string& command, int timeout_ms = 20000) {
    Send(command);
    return Receive(timeout_ms);
  }
};

}  // namespace enginetest
