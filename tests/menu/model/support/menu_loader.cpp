/*
 * Scoped helpers for tests: one object sets fresh loader options for a program folder and
 * registers a loader that resolves names inside a source folder, and undoes both on destruction;
 * another moves the working folder and restores it afterwards.
 */
#include "tests/menu/model/support/menu_loader.h"

#include <filesystem>
#include <memory>

#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoaderOptions.h"

namespace menutest {

String SourceFolderLoader::doGetLocalFile(const String& relativeName) { return ConcatPath(FSource, relativeName); }

ScopedMenuLoader::ScopedMenuLoader(const std::string& progDir, const std::string& sourceDir) {
  cDataLoader::freeDataLoaders();
  cDataLoaderOptions::setInstance(std::make_unique<cDataLoaderOptions>(Utf8ToUnicode(progDir), nullptr));
  cDataLoader::registerDataLoader(new SourceFolderLoader(Utf8ToUnicode(sourceDir)));
}

ScopedMenuLoader::~ScopedMenuLoader() {
  cDataLoader::freeDataLoaders();
  cDataLoaderOptions::setInstance(nullptr);
}

// previous_ is read in the initializer, before the body changes the folder, so the destructor can
// go back to it.
ScopedWorkingFolder::ScopedWorkingFolder(const std::string& folder)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(folder);
}

ScopedWorkingFolder::~ScopedWorkingFolder() { std::filesystem::current_path(previous_); }

}  // namespace menutest
