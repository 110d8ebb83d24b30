/*
 * Gives the loader tests a clean global state. SetUp frees the loaders and the cached-files
 * registry left by an earlier test, makes the prog folder and installs options for it. TearDown
 * frees the loaders and registry again and clears the options and the progress sink, so each test
 * starts from the same point. The other helpers map relative names into the temporary prog folder
 * and write menu.ini as a [DataLoader] section with CRLF line ends.
 */
#include "loader_fixture.h"

#include <filesystem>

#include "core/text/codec.h"
#include "menu/loader/DataLoaderCache.h"

namespace qeltest {

void LoaderTest::SetUp() {
  cDataLoader::freeDataLoaders();
  cDataLoaderCachedFiles::freeInstance();
  std::filesystem::create_directories(dir_.file("prog"));
  UseOptions(ProgDir());
}

void LoaderTest::TearDown() {
  cDataLoader::freeDataLoaders();
  cDataLoaderCachedFiles::freeInstance();
  cDataLoaderOptions::setInstance(nullptr);
  cDataLoaderProgress::setProgress(nullptr);
}

cDataLoaderOptions& LoaderTest::UseOptions(const String& progDir, const String* fileSystem) {
  cDataLoaderOptions::setInstance(std::make_unique<cDataLoaderOptions>(progDir, fileSystem));
  return cDataLoaderOptions::getInstance();
}

String LoaderTest::ProgDir() const { return Utf8ToUnicode(dir_.file("prog")); }

std::string LoaderTest::ProgFile(const std::string& relative) const { return dir_.file("prog/" + relative); }

void LoaderTest::WriteProgFile(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path path(ProgFile(relative));
  std::filesystem::create_directories(path.parent_path());
  WriteFileBytes(path.string(), bytes);
}

void LoaderTest::WriteSettings(const std::vector<std::string>& lines) const {
  std::string text = "[DataLoader]\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  WriteProgFile("menu.ini", text);
}

int RecordingSink::count(char kind) const {
  int n = 0;
  for (const Event& e : events) n += e.kind == kind ? 1 : 0;
  return n;
}

int64_t RecordingSink::lastProgress() const {
  // Scans from the newest event so the last progress count wins; -1 means no 'p' event was
  // recorded.
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (it->kind == 'p') return it->value;
  }
  return -1;
}

}  // namespace qeltest
