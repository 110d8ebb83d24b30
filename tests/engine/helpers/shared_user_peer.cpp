// A program of a user of a shared installation (the shared-users tests start
// it under another user and group). Calls the engine's exports, one command
// a line, answering one line:
//
//   register <task> <lock file>    -> the result of InitIdxForProcessExt (local mode)
//   create <task> <data file>      -> IdxCreate (from the definition file beside it)
//   open <task> <data file>        -> the file's ident, or the failure
//   write <task> <file> <key>      -> IdxWrite of a 16-byte record with key 1 <key>
//   read <task> <file> <key>       -> IdxRead of it
//   hold <task> <file>             -> IdxDangerLockFileExclusiv for writing
//   release <task> <file>          -> IdxDangerUnLockFileExclusiv ("0")
//   quit <task>                    -> QuitIdxForProcess
//   count <task> <file>            -> IdxGetRecCount
//   apps <task>                    -> GetAnzActiveApp
//   message                        -> the texts of the engine's message boxes since the last
//                                     "message", joined by " | " ("" for none)
//   scale <s>    silent    network 0|1    exit
//
// And, as a local user outside the installation who meddles with the
// engine's machine-wide objects (answers "0", else the system's error text):
//
//   makefile <path> <mode>         makes the file with that mode (octal, whatever the umask)
//   lockbyte <path>                takes an OFD lock on its byte 0 and keeps it
//   poke <path> <value>            writes the 64-bit value at its offset 0
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "include/vornix32.h"
#include "tests/engine/support/peer_settings.h"
#include "tests/testsupport/peer_process.h"

namespace {

std::string Record(const std::string& key) {
  std::string rec(16, '.');
  rec.replace(0, key.size() < 4 ? key.size() : 4, key.substr(0, 4));
  return rec;
}

// A file of the meddling commands: "0", or the system's error text.
std::string Meddle(const std::string& cmd, std::istream& in) {
  std::string path;
  in >> path;
  int fd = -1;
  if (cmd == "makefile") {
    std::string mode;
    in >> mode;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 && ::fchmod(fd, static_cast<mode_t>(std::stoul(mode, nullptr, 8))) != 0) return std::strerror(errno);
  } else {
    fd = ::open(path.c_str(), O_RDWR);
  }
  if (fd < 0) return std::strerror(errno);
  if (cmd == "lockbyte") {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) return std::strerror(errno);
  } else if (cmd == "poke") {
    uint64_t value = 0;
    in >> value;
    if (::pwrite(fd, &value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) return std::strerror(errno);
  }
  // The descriptor stays open: its lock lasts as long as this program.
  return "0";
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (enginetest::RunSettingCommand(cmd, in)) return "OK";
  if (cmd == "makefile" || cmd == "lockbyte" || cmd == "poke") return Meddle(cmd, in);
  int32_t task = 0, file = 0;
  std::string text;
  in >> task;
  std::string answer;
  if (enginetest::RunTaskCommand(cmd, task, in, "SHARED", &answer)) return answer;
  if (cmd == "message") return qeltest::TakeMessageBoxTexts();
  if (cmd == "apps") return std::to_string(GetAnzActiveApp(task));
  in >> file;
  if (cmd == "count") return std::to_string(IdxGetRecCount(task, file));
  if (cmd == "write" || cmd == "read") {
    in >> text;
    std::string rec = Record(text);
    return std::to_string(cmd == "write" ? IdxWrite(task, file, rec.data()) : IdxRead(task, file, rec.data()));
  }
  return "unknown command";
}

}  // namespace

int main() {
  // Boxes are answered at once and their text kept (one line: the answer).
  qeltest::KeepMessageBoxTexts();
  qeltest::ServeCommands(Run);
  return 0;
}
