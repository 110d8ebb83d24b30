#include "menu/model/MenuFileFetch.h"

#include "menu/loader/DataLoader.h"
#include "menu/loader/DataLoaderError.h"

void FetchMenuFile(TMenuFetchMode mode, const String& name, TStream& target) {
  cDataLoader* loader = cDataLoader::getDataLoader();
  if (loader == nullptr) throw EDataLoaderError(u"Kein Datenlader registriert: " + name);
  loader->loadFile(mode, name, target);
}
