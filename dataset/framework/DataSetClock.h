// The clock of the dataset layer: "now" and "today" for the rules that need
// them (an empty stored date reads as today). Tests pin it; everything else
// uses the local time of the platform.
#pragma once

#include <functional>

#include "core/base/DateUtils.h"

using TDataSetClock = std::function<TDateTime()>;

// The current local date-time through the clock.
TDateTime DataSetNow();
// Today at midnight through the clock.
TDateTime DataSetToday();

// Sets the clock (an empty function restores the platform's local time) and
// answers the previous one. Process-wide; set it before the layer runs, not
// while other threads read it.
TDataSetClock SetDataSetClock(TDataSetClock clock);
