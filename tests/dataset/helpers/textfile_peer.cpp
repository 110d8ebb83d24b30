// Second process of the text field file save tests. One command a line on
// standard input, one answer line:
//
//   hold <path> <share>       opens the file for reading with that share mode
//                             (0 none, 1 read, 3 read and write) -> OK
//   release                   closes it -> OK
//   savelimited <path> <max>  under a file-size limit of max bytes, loads the
//                             CSV file, changes the first field of the first
//                             record to 1000 "x" and saves it -> "SAVED", or
//                             "EXC <class> changed=<0|1> <message>"
//   exit
#include <signal.h>
#include <sys/resource.h>

#include <sstream>
#include <string>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "dataset/textfiles/cCSVFile.h"
#include "platform/file.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/peer_process.h"

namespace {

platform::FileHandle g_held = platform::kInvalidFileHandle;

std::string SaveLimited(const std::string& path, rlim_t max) {
  signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
  struct rlimit limit = {max, max};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "ERR setrlimit";
  auto file = cCSVFile::createAndLoadFile(Utf8ToUnicode(path));
  file->Fields()->GetField(0)->SetAsString(String(1000, u'x'));
  try {
    file->Save();
    return "SAVED";
  } catch (const Exception& e) {
    return std::string("EXC ") + e.ClassName() + " changed=" + (file->FileIsChanged() ? "1" : "0") + " " +
           UnicodeToUtf8(e.Message());
  }
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd, path;
  in >> cmd;
  if (cmd == "hold") {
    uint32_t share = 0;
    in >> path >> share;
    g_held = platform::CreateFile(path, platform::kGenericRead, share, platform::kOpenExisting,
                                  platform::kFileAttributeNormal);
    return g_held == platform::kInvalidFileHandle ? "ERR " + std::to_string(platform::GetLastError()) : "OK";
  }
  if (cmd == "release") {
    platform::CloseHandle(g_held);
    g_held = platform::kInvalidFileHandle;
    return "OK";
  }
  if (cmd == "savelimited") {
    rlim_t max = 0;
    in >> path >> max;
    return SaveLimited(path, max);
  }
  return "ERR unknown command";
}

}  // namespace

int main() {
  qeltest::ServeCommands(Run);
  return 0;
}
