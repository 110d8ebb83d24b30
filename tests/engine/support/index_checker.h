// The tests' checker of index files: the walk of engine/check/IndexWalk.h
// (byte by byte, apart from the engine's own code), under the tests' names.
#pragma once

#include "engine/check/IndexWalk.h"

namespace enginetest {

using idxcheck::CheckIndexFile;
using idxcheck::IndexReport;

}  // namespace enginetest
