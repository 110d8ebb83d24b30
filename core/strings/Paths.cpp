/*
 * Joins and splits backslash paths as text only. ExtensionDot and FileNameStart scan from the end
 * of the path; EraseFileExt, SetFileExt and the Extract functions build on them. ConcatPath and
 * ConcatPathPChar join a folder and a name.
 */
#include "core/strings/Paths.h"

#include "core/strings/TextEdit.h"

String ConcatWithSep(StringView a, StringView b, char16_t sep) {
  if (a.empty()) return String(b);
  if (b.empty()) return String(a);
  String left(a);
  String right(b);
  // With sep '\\', "C:\X" + "A" gives "C:\X\A", and "C:\X\" + "\A" loses one backslash to give
  // "C:\X\A".
  if (left.back() != sep && right.front() != u'\\') left += sep;
  if (left.back() == sep && right.front() == sep) right.erase(0, 1);
  return left + right;
}

String ConcatPath(StringView folder, StringView name) { return ConcatWithSep(folder, name, u'\\'); }

char16_t* ConcatPathPChar(const char16_t* source, const char16_t* str, char16_t* dest, int32_t destCapacity) {
  if (destCapacity <= 0) return nullptr;
  const String joined = AddBackSlash(source != nullptr ? StringView(source) : StringView()) +
                        String(str != nullptr ? StringView(str) : StringView());
  // One place is kept for the terminator, so n never exceeds destCapacity - 1 and a cut result is
  // still zero-terminated.
  const size_t room = static_cast<size_t>(destCapacity) - 1;
  const size_t n = joined.size() < room ? joined.size() : room;
  joined.copy(dest, n);
  dest[n] = u'\0';
  return joined.size() <= room ? dest : nullptr;
}

namespace {

// Index of the dot that starts the file name's extension, or npos.
size_t ExtensionDot(StringView path) {
  for (size_t i = path.size(); i > 0; --i) {
    const char16_t c = path[i - 1];
    if (c == u'.') return i - 1;
    // The scan stops at the first separator, so "C:\A.B\C" has no extension.
    if (c == u'\\' || c == u'/') break;
  }
  return StringView::npos;
}

}  // namespace

String EraseFileExt(StringView path) {
  const size_t dot = ExtensionDot(path);
  return String(dot == StringView::npos ? path : path.substr(0, dot));
}

String SetFileExt(StringView path, StringView ext) {
  String out = EraseFileExt(path);
  if (ext.empty()) return out;
  if (ext.front() != u'.') out += u'.';
  out += ext;
  return out;
}

namespace {

// Index behind the last separator of a path (0 when none).
size_t FileNameStart(StringView path) {
  for (size_t i = path.size(); i > 0; --i) {
    const char16_t c = path[i - 1];
    if (c == u'\\' || c == u'/' || c == u':') return i;
  }
  return 0;
}

}  // namespace

String ExtractFilePath(StringView path) { return String(path.substr(0, FileNameStart(path))); }

String ExtractFileName(StringView path) { return String(path.substr(FileNameStart(path))); }

String ExtractFileExt(StringView path) {
  const size_t dot = ExtensionDot(path);
  // ExtensionDot does not stop at ':', so this check drops a dot before a drive colon: "C.X:A"
  // gives an empty extension.
  return dot == StringView::npos || dot < FileNameStart(path) ? String() : String(path.substr(dot));
}
