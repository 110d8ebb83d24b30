/*
 * A test data loader that serves files from a source folder and logs each relative name it is
 * asked for. The scoped object replaces all registered loaders and the loader options for its
 * lifetime, then frees them again. Clones share the log, so fetches made through a copy of the
 * loader are counted too.
 */
#include "tests/menu/checks/support/counting_loader.h"

#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoaderOptions.h"

namespace menutest {

namespace {

class CountingLoader : public cDataLoader {
 public:
  CountingLoader(String source, std::shared_ptr<std::vector<String>> log)
      : cDataLoader(dltHTTPS), FSource(std::move(source)), FLog(std::move(log)) {}

 protected:
  // The name is logged before the path is built, so a fetch counts even if the file is missing.
  String doGetLocalFile(const String& relativeName) override {
    FLog->push_back(relativeName);
    return ConcatPath(FSource, relativeName);
  }
  // The clone gets the same shared log pointer, so its fetches land in the same vector.
  cDataLoader* doClone() const override { return new CountingLoader(FSource, FLog); }

 private:
  String FSource;
  std::shared_ptr<std::vector<String>> FLog;
};

}  // namespace

ScopedCountingLoader::ScopedCountingLoader(const std::string& progDir, const std::string& sourceDir) {
  // Any loaders already registered are freed first, so only the counting loader answers.
  cDataLoader::freeDataLoaders();
  cDataLoaderOptions::setInstance(std::make_unique<cDataLoaderOptions>(Utf8ToUnicode(progDir), nullptr));
  cDataLoader::registerDataLoader(new CountingLoader(Utf8ToUnicode(sourceDir), log_));
}

ScopedCountingLoader::~ScopedCountingLoader() {
  cDataLoader::freeDataLoaders();
  cDataLoaderOptions::setInstance(nullptr);
}

int ScopedCountingLoader::Count(const String& relativeName) const {
  int n = 0;
  // An exact whole-string match, so "\A" and "\a" are counted apart.
  for (const String& name : *log_) n += name == relativeName ? 1 : 0;
  return n;
}

}  // namespace menutest
