// The short form of a path (GetShortPathName), as the ini linking writes
// folder keys. This platform has no 8.3 names: the short form cannot be had,
// and the caller keeps the long path, as it does on Windows for a path that
// does not exist. Tests put a shortener of their own in place.
#pragma once

#include <functional>

#include "core/text/text.h"

namespace tarnwick {

// The short form, when the platform gives one that fits into `capacity`
// characters (with its terminating zero); else nothing (false).
bool ShortPathName(const String& path, uint32_t capacity, String* shortPath);

// Replaces the shortener (an empty function: none, the platform's answer).
using TShortPathFunction = std::function<bool(const String& path, String* shortPath)>;
TShortPathFunction SetShortPathFunction(TShortPathFunction function);

// The short form of a path, the path itself when there is none; with a
// trailing backslash exactly when the path has one.
String ShortOrLongPath(const String& path);

}  // namespace tarnwick
