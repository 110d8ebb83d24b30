/*
 * Loads a whole text into FBuf at construction and then hands it out line by line through
 * readLnString, with FBufPos as a 1-based position into FBuf. The file constructors go through
 * LoadFile, which turns a missing file or path into empty text. The stream constructors decode the
 * stream and pass any error on.
 */
#include "core/textfiles/cQELTurboTextFile.h"

#include "core/files/cWin32File.h"
#include "core/textfiles/cUniCodeDeEncoder.h"

namespace {
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
}  // namespace

cQELTurboTextFile::cQELTurboTextFile(const String& fileName, const TEncoding* encoding, uint32_t shareMode)
    : FFileName(fileName) {
  LoadFile(shareMode, encoding);
}

cQELTurboTextFile::cQELTurboTextFile(const String& fileName, bool NeedCrLfForNewLine, bool eatSingleLf,
                                     const TEncoding* encoding, uint32_t shareMode)
    : FFileName(fileName), FNeedCrLfForNewLine(NeedCrLfForNewLine), FEatSingleLf(eatSingleLf) {
  LoadFile(shareMode, encoding);
}

cQELTurboTextFile::cQELTurboTextFile(const String& fileName, TStream& stream, const TEncoding* encoding)
    : FFileName(fileName) {
  FBuf = cUniCodeDeEncoder::loadStringFromStream(stream, FEncoding, encoding);
}

cQELTurboTextFile::cQELTurboTextFile(const String& fileName, TStream& stream, bool NeedCrLfForNewLine,
                                     bool eatSingleLf, const TEncoding* encoding)
    : FFileName(fileName), FNeedCrLfForNewLine(NeedCrLfForNewLine), FEatSingleLf(eatSingleLf) {
  FBuf = cUniCodeDeEncoder::loadStringFromStream(stream, FEncoding, encoding);
}

void cQELTurboTextFile::LoadFile(uint32_t shareMode, const TEncoding* encoding) {
  try {
    FBuf = cUniCodeDeEncoder::loadStringFromFile(FFileName, FEncoding, encoding, shareMode);
  } catch (const EWin32FileOpen& e) {
    // Any other open error is passed on.
    if (e.ErrNo() != kErrorFileNotFound && e.ErrNo() != kErrorPathNotFound) throw;
    FBuf.clear();  // a missing file is an empty text
  }
}

String cQELTurboTextFile::readLnString() {
  FHasCrLf = false;
  const int64_t n = static_cast<int64_t>(FBuf.size());
  String line;
  while (FBufPos <= n) {
    // FBufPos is 1-based, so the character at it is FBuf[FBufPos - 1]; after the increment, that
    // index names the next character.
    const char16_t c = FBuf[static_cast<size_t>(FBufPos - 1)];
    ++FBufPos;
    if (c == u'\n') {
      // A CR just before the LF was added as an ordinary character and is removed here; "ab\r\ncd"
      // reads as "ab" with HasCrLf, then "cd".
      if (!line.empty() && line.back() == u'\r') {
        line.pop_back();
        FHasCrLf = true;
        return line;
      }
      if (FNeedCrLfForNewLine) {
        if (!FEatSingleLf) line += c;
        continue;
      }
      return line;
    }
    // The look-ahead keeps a CR that stands before an LF in the line, so the LF branch can strip
    // it; a CR as the last character of the text ends the line.
    if (c == u'\r' && FCrIsNewLine && (FBufPos > n || FBuf[static_cast<size_t>(FBufPos - 1)] != u'\n')) return line;
    line += c;
  }
  // A text ending in a line break leaves FBufPos past the end, so eof is true and no extra empty
  // line is read.
  return line;  // the end of the text ends the line

}

void cQELTurboTextFile::writeAnsiString(const String& fileName, StringView bufToWrite) {
  cWin32File file;
  file.CreateFile(fileName);
  file.WriteAnsi(String(bufToWrite));
  file.Close();
}
