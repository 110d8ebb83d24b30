// A menu-like process that fetches through the HTTPS source of the program
// folder given as its argument (its menu.ini names the server):
// "fetch <relative name>" -> "ok <local file>" or "error <text>". The tests
// kill it while a fetch runs.
#include <string>

#include "core/text/codec.h"
#include "menu/loader/DataLoaderError.h"
#include "menu/loader/DataLoaderForHTTPs.h"
#include "tests/testsupport/peer_process.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const String progDir = Utf8ToUnicode(argv[1]);
  cDataLoaderOptions::setInstance(std::make_unique<cDataLoaderOptions>(progDir, nullptr));
  cDataLoader::registerDataLoader(new cDataLoaderForHTTPs());
  qeltest::ServeCommands([&](const std::string& line) -> std::string {
    if (line.rfind("fetch ", 0) != 0) return "unknown";
    try {
      const String name = progDir + u"/" + Utf8ToUnicode(line.substr(6));
      return "ok " + UnicodeToUtf8(cDataLoader::getDataLoader()->resolveFileName(name));
    } catch (const EDataLoaderError& e) {
      return "error " + UnicodeToUtf8(e.Message());
    }
  });
  return 0;
}
