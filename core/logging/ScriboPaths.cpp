/*
 * Splits and rewrites paths at the last '/' or '\'. Folder creation recurses from the missing
 * folder up to the first ancestor that exists or to a root, then creates the folders on the way
 * back down.
 */
#include "core/logging/ScriboPaths.h"

#include "core/text/codec.h"
#include "platform/file.h"

namespace {

size_t LastSeparator(StringView path) { return path.find_last_of(u"/\\"); }

}  // namespace

String ScriboFolderOf(StringView path) {
  size_t p = LastSeparator(path);
  // The separator is kept: "C:\log\a.txt" gives "C:\log\".
  return p == StringView::npos ? String() : String(path.substr(0, p + 1));
}

String ScriboFileNameOf(StringView path) {
  size_t p = LastSeparator(path);
  return String(p == StringView::npos ? path : path.substr(p + 1));
}

String ScriboChangeExt(StringView path, StringView ext) {
  size_t sep = LastSeparator(path);
  size_t start = sep == StringView::npos ? 0 : sep + 1;
  size_t dot = path.rfind(u'.');
  // A dot counts only inside the file name: in "a.b\c", the dot at 1 lies before start 4, so
  // nothing is stripped.
  String base(dot != StringView::npos && dot >= start ? path.substr(0, dot) : path);
  if (ext.empty()) return base;
  // "txt" and ".txt" both produce "name.txt".
  return base + (ext.front() == u'.' ? String() : String(u".")) + String(ext);
}

String ScriboBaseNameOf(StringView path) { return ScriboChangeExt(ScriboFileNameOf(path), u""); }

void ScriboForceFolders(StringView folder) {
  String path(folder);
  while (!path.empty() && (path.back() == u'/' || path.back() == u'\\')) path.pop_back();
  if (path.empty()) return;
  platform::FileAttributes attributes;
  // An existing path ends the recursion.
  if (platform::GetFileAttributes(UnicodeToUtf8(path), &attributes)) return;
  size_t sep = LastSeparator(path);
  // "C:", "\\server\share" and "/" stop the walk: they exist or cannot be made.
  if (sep != StringView::npos && sep > 0) {
    String parent = path.substr(0, sep);
    bool unc_root = parent.size() > 2 && parent[0] == u'\\' && parent[1] == u'\\' &&
                    parent.find(u'\\', 2) == String::npos;
    if (!(parent.size() == 2 && parent[1] == u':') && !unc_root && parent != u"\\\\") ScriboForceFolders(parent);
  }
  // Parents were created first by the recursion above, so this folder's parent exists by now
  // unless it is a root.
  platform::CreateDirectory(UnicodeToUtf8(path));
}
