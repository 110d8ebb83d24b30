// A program started by the loader tests after a transfer: answers "sockets"
// with the socket descriptors it inherited ("none" when it holds none).
#include <string>

#include "tests/menu/loader/support/test_servers.h"
#include "tests/testsupport/peer_process.h"

int main() {
  qeltest::ServeCommands([](const std::string& line) -> std::string {
    if (line != "sockets") return "unknown";
    std::string answer;
    for (const std::string& s : qeltest::OpenSockets()) answer += (answer.empty() ? "" : ", ") + s;
    return answer.empty() ? "none" : answer;
  });
  return 0;
}
