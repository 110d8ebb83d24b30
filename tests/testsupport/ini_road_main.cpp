// ini_road: the ini files' road through a shared folder, as one program of
// a member or of root: "BLINIT.INI" there written, read and written again
// through the profile functions, its sections listed, then read whole and
// written back with a section more (as a memory ini file saves).
//
//   ini_road road <folder>    one line a step: "<step> <result> <last error>",
//                             then "done" when every step succeeded and
//                             read what was written
//
// Exit code 0 when done, else 1.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/profile.h"
#include "platform/win/win_error.h"

namespace {

bool Step(const char* name, bool ok) {
  std::printf("%s %s %u\n", name, ok ? "ok" : "failed", ok ? 0u : platform::GetLastError());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "road") {
    std::fprintf(stderr, "usage: ini_road road <folder>\n");
    return 2;
  }
  const std::string ini = std::string(argv[2]) + "/BLINIT.INI";
  bool ok = Step("write", platform::WritePrivateProfileString("Login", "Benutzer", "AB", ini));
  const std::string read = platform::ReadPrivateProfileString(ini, "Login", "Benutzer", "(default)", 256);
  ok = Step("read", read == "AB") && ok;
  ok = Step("write-again", platform::WritePrivateProfileString("TarifJahr", "Jahr1", "22", ini)) && ok;
  std::vector<std::string> sections;
  ok = Step("sections", platform::ReadPrivateProfileSections(ini, &sections) && sections.size() == 2) && ok;
  std::string bytes;
  bool exists = false;
  const bool copied = platform::ReadIniFile(ini, &bytes, &exists) && exists &&
                      platform::ReplaceIniFile(ini, bytes + "[Kopie]\r\nX=1\r\n");
  ok = Step("read-whole-and-save", copied) && ok;
  if (ok) std::printf("done\n");
  return ok ? 0 : 1;
}
