// Second process of the cWin32File tests. One command a line on standard
// input, one answer line on standard output.
//
//   scale <real seconds per clock second>     -> OK
//   create <path>          (CreateFile: no sharing)                -> OK | ERR ...
//   openrw <path> <timeout>                                        -> OK | ERR ...
//   openread <path> <timeout>                                      -> OK | ERR ...
//   lock <start> <length> <timeout>    unlock <start> <length>     -> OK | ERR ...
//   close
//
// Answers of waiting commands add the real milliseconds they took and the CPU
// milliseconds the process used meanwhile:
//   OK <real ms> <cpu ms>   |   ERR <class> <error number> <real ms> <cpu ms>
#include <sys/resource.h>

#include <chrono>
#include <sstream>
#include <string>

#include "core/files/cWin32File.h"
#include "core/text/codec.h"
#include "platform/clock.h"
#include "tests/testsupport/peer_process.h"

namespace {

double CpuMs() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

cWin32File g_file;

template <typename F>
std::string Measured(F&& f) {
  auto start = std::chrono::steady_clock::now();
  double cpu_start = CpuMs();
  std::string result;
  try {
    f();
    result = "OK";
  } catch (const EWin32& e) {
    result = std::string("ERR ") + e.ClassName() + " " + std::to_string(e.ErrNo());
  } catch (const Exception& e) {
    result = std::string("ERR ") + e.ClassName() + " 0";
  }
  double real = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return result + " " + std::to_string(static_cast<int64_t>(real)) + " " +
         std::to_string(static_cast<int64_t>(CpuMs() - cpu_start));
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd, path;
  in >> cmd;
  if (cmd == "scale") {
    double scale = 1.0;
    in >> scale;
    platform::SetTimeScale(scale);
    return "OK";
  }
  if (cmd == "create") {
    in >> path;
    return Measured([&] { g_file.CreateFile(Utf8ToUnicode(path)); });
  }
  if (cmd == "openrw" || cmd == "openread") {
    int64_t timeout = 0;
    in >> path >> timeout;
    return Measured([&] {
      if (cmd == "openrw") g_file.OpenReadWrite(Utf8ToUnicode(path), timeout);
      else g_file.OpenRead(Utf8ToUnicode(path), timeout);
    });
  }
  if (cmd == "lock") {
    int64_t start = 0, length = 0, timeout = 0;
    in >> start >> length >> timeout;
    return Measured([&] { g_file.Lock(start, length, timeout); });
  }
  if (cmd == "unlock") {
    int64_t start = 0, length = 0;
    in >> start >> length;
    return Measured([&] { g_file.Unlock(start, length); });
  }
  if (cmd == "close") return Measured([&] { g_file.Close(); });
  return "ERR unknown 1 0 0";
}

}  // namespace

int main() {
  qeltest::ServeCommands(Run);
  return 0;
}
