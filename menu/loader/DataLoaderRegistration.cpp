/*
 * Registers the four standard loaders, each newly allocated, in a fixed order: cached local
 * folder, direct local folder, HTTPS, then FTP.
 */
#include "menu/loader/DataLoaderRegistration.h"

#include "menu/loader/DataLoaderForFTP.h"
#include "menu/loader/DataLoaderForFile.h"
#include "menu/loader/DataLoaderForHTTPs.h"

void registerStandardDataLoaders() {
  cDataLoader::registerDataLoader(new cDataLoaderForFileCached());
  cDataLoader::registerDataLoader(new cDataLoaderForFileDirekt());
  cDataLoader::registerDataLoader(new cDataLoaderForHTTPs());
  cDataLoader::registerDataLoader(new cDataLoaderForFTP());
}
