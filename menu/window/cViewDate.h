// The navigation stack of the main window: one entry per level shown, the
// level (FParId, -1 the top) and its title (shown in the navigation tree).
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/text.h"

struct cViewDate {
  int32_t FParId = -1;
  String FTitle;
};

using cViewDateList = std::vector<cViewDate>;
