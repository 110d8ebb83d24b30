// Second process of the multi-process file tests. Reads one command a line
// from standard input and answers one line: "OK ..." or "ERR <windows error>".
//
//   open <path> <access hex> <share> <disposition> [flags hex]  -> OK <handle>
//   lock <h> <offset> <length> x|s        unlock <h> <offset> <length>
//   read <h> <offset> <length>            -> OK <count> <bytes as hex>
//   write <h> <offset> <text>             -> OK <count>
//   close <h>        delete <path>        move <from> <to>
//   rawopenclose <path>   (a plain POSIX open and close of the file)
//   exit
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "platform/file.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/peer_process.h"

namespace {

std::string Error() { return "ERR " + std::to_string(platform::GetLastError()); }

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (cmd == "open") {
    std::string path;
    uint32_t access, share, disposition, flags = platform::kFileAttributeNormal;
    in >> path >> std::hex >> access >> std::dec >> share >> disposition;
    if (!(in >> std::hex >> flags)) flags = platform::kFileAttributeNormal;
    platform::FileHandle h = platform::CreateFile(path, access, share, disposition, flags);
    return h == platform::kInvalidFileHandle ? Error() : "OK " + std::to_string(h);
  }
  if (cmd == "lock" || cmd == "unlock") {
    int h;
    uint64_t offset, length;
    std::string kind;
    in >> h >> offset >> length >> kind;
    bool ok = cmd == "lock" ? platform::LockFile(h, offset, length, kind == "x")
                            : platform::UnlockFile(h, offset, length);
    return ok ? "OK" : Error();
  }
  if (cmd == "read") {
    int h;
    int64_t offset;
    uint32_t length;
    in >> h >> offset >> length;
    std::string buffer(length, '\0');
    uint32_t got = 0;
    if (!platform::SetFilePointer(h, offset, platform::kFileBegin, nullptr) ||
        !platform::ReadFile(h, buffer.data(), length, &got))
      return Error();
    buffer.resize(got);
    return "OK " + std::to_string(got) + " " + Hex(buffer);
  }
  if (cmd == "write") {
    int h;
    int64_t offset;
    std::string text;
    in >> h >> offset >> text;
    uint32_t written = 0;
    if (!platform::SetFilePointer(h, offset, platform::kFileBegin, nullptr) ||
        !platform::WriteFile(h, text.data(), static_cast<uint32_t>(text.size()), &written))
      return Error();
    return "OK " + std::to_string(written);
  }
  if (cmd == "close") {
    int h;
    in >> h;
    return platform::CloseHandle(h) ? "OK" : Error();
  }
  if (cmd == "delete") {
    std::string path;
    in >> path;
    return platform::DeleteFile(path) ? "OK" : Error();
  }
  if (cmd == "move") {
    std::string from, to;
    in >> from >> to;
    return platform::MoveFile(from, to) ? "OK" : Error();
  }
  if (cmd == "rawopenclose") {
    std::string path;
    in >> path;
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return "ERR 2";
    ::close(fd);
    return "OK";
  }
  return "ERR 1 unknown command";
}

}  // namespace

int main() {
  qeltest::ServeCommands(Run);
  return 0;
}
