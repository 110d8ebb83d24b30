/*
 * Maps level names to TScriboLevel values and back by exact, case-sensitive match. Unknown names
 * give ScxLNone, and values outside 0 to 4 give "none".
 */
#include "core/logging/TScriboLevel.h"

TScriboLevel ScriboNameToLevel(StringView name) {
  if (name == u"debug") return ScxLDebug;
  if (name == u"info") return ScxLInfo;
  if (name == u"warn") return ScxLWarn;
  if (name == u"error") return ScxLError;
  if (name == u"fatal") return ScxLFatal;
  return ScxLNone;
}

String ScriboLevelToName(TScriboLevel level) {
  switch (level) {
    case ScxLDebug: return u"debug";
    case ScxLInfo: return u"info";
    case ScxLWarn: return u"warn";
    case ScxLError: return u"error";
    case ScxLFatal: return u"fatal";
    default: return u"none";
  }
}
