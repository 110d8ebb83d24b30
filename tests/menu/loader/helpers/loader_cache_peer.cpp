// A menu-like process for the cache test: registers the cached local source
// for the program folder given as its argument, fetches the files it is told
// ("fetch <relative name>" -> "ok <local file>"), and ends normally on
// "exit", which must erase the fetched files and keep the cache folder.
#include <string>

#include "core/text/codec.h"
#include "menu/loader/DataLoaderForFile.h"
#include "tests/testsupport/peer_process.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const String progDir = Utf8ToUnicode(argv[1]);
  cDataLoaderOptions::setInstance(std::make_unique<cDataLoaderOptions>(progDir, nullptr));
  cDataLoader::registerDataLoader(new cDataLoaderForFileCached());
  qeltest::ServeCommands([&](const std::string& line) -> std::string {
    if (line.rfind("fetch ", 0) != 0) return "unknown";
    const String name = progDir + u"/" + Utf8ToUnicode(line.substr(6));
    return "ok " + UnicodeToUtf8(cDataLoader::getDataLoader()->resolveFileName(name));
  });
  return 0;
}
