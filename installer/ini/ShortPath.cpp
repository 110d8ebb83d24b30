/*
 * Keeps one replaceable shortener and wraps it. ShortOrLongPath starts from the long path, lets
 * ShortPathName overwrite it only on success, then matches the input's trailing backslash.
 */
#include "installer/ini/ShortPath.h"

#include <utility>

#include "core/strings/TextEdit.h"

namespace tarnwick {

namespace {

// The buffer the ini linking asks with.
constexpr uint32_t kShortPathCapacity = 512;

TShortPathFunction g_shortener;

}  // namespace

bool ShortPathName(const String& path, uint32_t capacity, String* shortPath) {
  if (!g_shortener) return false;  // no 8.3 names on this platform
  String result;
  // With capacity 512, a 511-character answer fits (511 plus the terminating zero); a
  // 512-character one is refused, and shortPath is left as it was.
  if (!g_shortener(path, &result) || result.empty() || result.size() + 1 > capacity) return false;
  *shortPath = std::move(result);
  return true;
}

TShortPathFunction SetShortPathFunction(TShortPathFunction function) {
  return std::exchange(g_shortener, std::move(function));
}

String ShortOrLongPath(const String& path) {
  String result = path;
  ShortPathName(path, kShortPathCapacity, &result);
  const bool trailing = !path.empty() && path.back() == u'\\';
  result = TrimCharRight(result, u'\\');
  if (trailing) result += u'\\';
  return result;
}

}  // namespace tarnwick
