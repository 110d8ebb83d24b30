// Logging levels and their names.
//
// An event passes a threshold when its level is greater than or equal to it;
// ScxLNone as threshold lets only ScxLNone events through.
//
//   text      ScriboNameToLevel   ScriboLevelToName   cScribo::getLogLevelAsString
//   "debug"   0                   "debug"             "debug"
//   "info"    1                   "info"              "info"
//   "warn"    2                   "warn"              "warning"
//   "error"   3                   "error"             "error"
//   "fatal"   4                   "fatal"             "fatal"
//   other     5                   5: "none"           5: "none", others "unknown"
//
// Names compare exactly and case-sensitively ("Debug" is none); callers trim.
#pragma once

#include <cstdint>

#include "core/text/text.h"

enum TScriboLevel : int32_t {
  ScxLDebug = 0,
  ScxLInfo = 1,
  ScxLWarn = 2,
  ScxLError = 3,
  ScxLFatal = 4,
  ScxLNone = 5,
};

TScriboLevel ScriboNameToLevel(StringView name);
// The name used in log lines and configuration.
String ScriboLevelToName(TScriboLevel level);

inline bool ScriboLevelPasses(TScriboLevel level, TScriboLevel threshold) { return level >= threshold; }

// How a writer turns the text of an event into lines.
enum TScriboLnBreak : int32_t {
  ScxLBNone = 0,     // the event text is one line, as it is
  ScxLBBreak = 1,    // one line per line of the event text
  ScxLBReplace = 2,  // one line, every CR LF replaced by the eight characters "#$0D#$0A"
};
