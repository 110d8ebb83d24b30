// Fetching a file of the menu (description, check list, file lists) through
// the current data loader: a name under the program folder comes from the
// loader's source (the folder itself, the cache, a server), any other name
// is read as it stands (a relative one from the working folder). A text file
// is opened and read as a stream (a file list's two lines, the description
// one line at a time); the binary check list is read whole into memory.
#pragma once

#include <cstdint>
#include <memory>

#include "core/streams/TStream.h"
#include "core/text/text.h"

// What is fetched (the loaders ignore it).
enum TMenuFetchMode : int32_t {
  mfmMenuDescription = 0,
  mfmImages = 1,
  mfmCheckList = 2,
  mfmFileLists = 3,
  mfmUpdatePackage = 4,
};

// Appends the whole file to the target stream at its position. Raises the
// loader's error when the file cannot be fetched, and EDataLoaderError when
// no loader is registered.
void FetchMenuFile(TMenuFetchMode mode, const String& name, TStream& target);

// The file opened for reading from its start (fetched and bounded as by
// FetchMenuFile); raises as FetchMenuFile does.
std::unique_ptr<TStream> OpenMenuFile(TMenuFetchMode mode, const String& name);
