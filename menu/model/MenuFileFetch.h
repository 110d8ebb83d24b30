// Fetching a file of the menu (description, check list) into memory.
#pragma once

#include <cstdint>

#include "core/streams/TStream.h"
#include "core/text/text.h"

// What is fetched (the loaders ignore it; it tells a progress view and the
// log what a transfer is for).
enum TMenuFetchMode : int32_t {
  mfmMenuDescription = 0,
  mfmImages = 1,
  mfmCheckList = 2,
  mfmFileLists = 3,
  mfmUpdatePackage = 4,
};

// Appends the whole file to the target stream at its position. Raises the
// source's error when the file cannot be fetched.
void FetchMenuFile(TMenuFetchMode mode, const String& name, TStream& target);
