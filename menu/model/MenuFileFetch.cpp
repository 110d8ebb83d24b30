/*
 * Routes both fetch calls to the current loader and raises EDataLoaderError, carrying the file
 * name, when getDataLoader returns none.
 */
#include "menu/model/MenuFileFetch.h"

#include "menu/loader/DataLoader.h"
#include "menu/loader/DataLoaderError.h"

namespace {

cDataLoader& CurrentLoader(const String& name) {
  cDataLoader* loader = cDataLoader::getDataLoader();
  if (loader == nullptr) throw EDataLoaderError(u"Kein Datenlader registriert: " + name);
  return *loader;
}

}  // namespace

void FetchMenuFile(TMenuFetchMode mode, const String& name, TStream& target) {
  CurrentLoader(name).loadFile(mode, name, target);
}

// Ownership of the opened stream passes to the caller.
std::unique_ptr<TStream> OpenMenuFile(TMenuFetchMode mode, const String& name) {
  return CurrentLoader(name).openFile(mode, name);
}
