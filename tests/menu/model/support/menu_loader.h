// A data loader for the menu model's tests: options for a program folder of
// the test's own and, as the current loader, one that fetches the files
// under the program folder from a separate source folder (as a server
// would), so a test sees which names went through the loader.
#pragma once

#include <string>

#include "core/text/text.h"
#include "menu/loader/DataLoader.h"

namespace menutest {

// Serves "\NAME" of the program folder from source\NAME.
class SourceFolderLoader : public cDataLoader {
 public:
  explicit SourceFolderLoader(String source) : cDataLoader(dltHTTPS), FSource(std::move(source)) {}

 protected:
  String doGetLocalFile(const String& relativeName) override;
  cDataLoader* doClone() const override { return new SourceFolderLoader(FSource); }

 private:
  String FSource;
};

// While it lives: fresh options for the program folder and the source
// loader current; afterwards no loader and the process's options again.
class ScopedMenuLoader {
 public:
  ScopedMenuLoader(const std::string& progDir, const std::string& sourceDir);
  ~ScopedMenuLoader();
  ScopedMenuLoader(const ScopedMenuLoader&) = delete;
  ScopedMenuLoader& operator=(const ScopedMenuLoader&) = delete;
};

// Changes the working folder for one scope.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::string& folder);
  ~ScopedWorkingFolder();

 private:
  std::string previous_;
};

}  // namespace menutest
