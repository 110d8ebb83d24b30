// A second process for the save-copy tests: registers an engine task with
// its lock file in the folder given as the first argument and, on
// "hold <file>", opens that engine file and keeps it open until "release"
// (which closes every file it holds) or "exit". Answers "ok" or
// "err <code>".
#include <memory>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "patcher/records/DBMSClass.h"
#include "tests/patcher/support/patch_engine.h"
#include "tests/testsupport/peer_process.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  patchtest::PatchEngine engine(argv[1]);
  if (!engine.ok()) return 3;
  std::vector<std::unique_ptr<DBMSClass>> held;
  qeltest::ServeCommands([&](const std::string& line) -> std::string {
    const std::vector<std::string> words = qeltest::SplitWords(line);
    if (words.size() == 2 && words[0] == "hold") {
      auto file = std::make_unique<DBMSClass>();
      if (!file->Open(Utf8ToUnicode(words[1]))) return "err " + std::to_string(file->TakeLastError());
      held.push_back(std::move(file));
      return "ok";
    }
    if (words.size() == 1 && words[0] == "release") {
      held.clear();
      return "ok";
    }
    return "err unknown";
  });
  return 0;
}
