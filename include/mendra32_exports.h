// The names of the patcher's exports (include/mendra32.h), in the
// header's order, for code that handles them by name: the setup harness
// calls them through their declared types, the tests compare them with what
// the library defines.
#pragma once

#include "include/mendra32.h"

// X(name) for each of the seven exports.
#define QEL_MENDRA32_EXPORTS(X)                                                                          \
  X(DoPatching) X(DoExtPatch) X(DoExtExtPatch) X(LoadFilesOfPatch) X(WritePatchInfos) X(WritePatchInfosExt) \
  X(Mendra32DoScriboModuleConfig)

namespace mendra32_api {
#define QEL_MENDRA32_COUNT_ONE(name) +1
inline constexpr int kExportCount = 0 QEL_MENDRA32_EXPORTS(QEL_MENDRA32_COUNT_ONE);
#undef QEL_MENDRA32_COUNT_ONE
static_assert(kExportCount == 7, "the patcher has seven exports");
}  // namespace mendra32_api
