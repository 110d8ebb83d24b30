// Second process of the configuration tests: a program whose folder the test
// chooses (it is linked into a temporary program folder), so that the data-
// folder search sees "QELLOCAL.INI" and "BLDAT" beside it. Driven over its
// standard input, one command a line, one answer a line (UTF-8):
//
//   find <fallback> <cache> <reload>   FindQELDir with the flags (0/1)
//   blinit <suffix>                    GetBlInitFileName ("-" for none)
//   setcache <folder> | clearcache     the cached data folder
//   program                            the program's folder
//   exit
#include <iostream>
#include <string>

#include "core/config/QELInFGl.h"
#include "core/text/codec.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string command = line.substr(0, line.find(' '));
    std::string rest = line.size() > command.size() ? line.substr(command.size() + 1) : std::string();
    std::string answer;
    if (command == "find" && rest.size() >= 5) {
      answer = UnicodeToUtf8(FindQELDir(rest[0] == '1', rest[2] == '1', rest[4] == '1'));
    } else if (command == "blinit") {
      answer = UnicodeToUtf8(GetBlInitFileName(rest == "-" ? String() : Utf8ToUnicode(rest)));
    } else if (command == "setcache") {
      SetCachedQELDir(Utf8ToUnicode(rest));
    } else if (command == "clearcache") {
      ClearCachedQELDir();
    } else if (command == "program") {
      answer = UnicodeToUtf8(GetProgramFolder());
    } else if (command == "exit") {
      return 0;
    } else {
      answer = "?";
    }
    std::cout << "=" << answer << std::endl;
  }
  return 0;
}
