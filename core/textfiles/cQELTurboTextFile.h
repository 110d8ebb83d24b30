// A whole-file text reader that hands out lines ended by CR LF or LF.
//
// The file is decoded whole at creation (byte-order mark, else the given
// encoding or Windows-1252). A missing file (error 2 or 3) reads as empty;
// an existing file that cannot be opened or read raises the EWin32File
// classes, never reads as empty: a writer that read an unreadable file as
// empty would overwrite it with what little it knows.
//
// Lines: LF ends a line; a CR directly before it is dropped (HasCrLf tells).
// A CR elsewhere is an ordinary character, unless crIsNewLine is set (then a
// CR not followed by LF ends the line). With NeedCrLfForNewLine only CR LF
// ends a line, and a lone LF is dropped (eatSingleLf) or kept in the line.
#pragma once

#include <cstdint>

#include "core/streams/TStream.h"
#include "core/text/text.h"
#include "core/textfiles/cTextFileEncoding.h"
#include "platform/file.h"

class cQELTurboTextFile {
 public:
  static constexpr uint32_t kDefaultShareMode = platform::kFileShareRead | platform::kFileShareWrite;

  explicit cQELTurboTextFile(const String& fileName, const TEncoding* encoding = nullptr,
                             uint32_t shareMode = kDefaultShareMode);
  cQELTurboTextFile(const String& fileName, bool NeedCrLfForNewLine, bool eatSingleLf,
                    const TEncoding* encoding = nullptr, uint32_t shareMode = kDefaultShareMode);
  // The rest of the stream decoded; fileName is only kept.
  cQELTurboTextFile(const String& fileName, TStream& stream, const TEncoding* encoding = nullptr);
  cQELTurboTextFile(const String& fileName, TStream& stream, bool NeedCrLfForNewLine, bool eatSingleLf,
                    const TEncoding* encoding = nullptr);
  cQELTurboTextFile(const cQELTurboTextFile&) = delete;
  cQELTurboTextFile& operator=(const cQELTurboTextFile&) = delete;

  // The position lies beyond the text.
  bool eof() const { return FBufPos > static_cast<int64_t>(FBuf.size()); }
  String readLnString();

  const String& fileName() const { return FFileName; }
  const String& buffer() const { return FBuf; }
  // The last line read ended with CR LF.
  bool HasCrLf() const { return FHasCrLf; }
  bool crIsNewLine() const { return FCrIsNewLine; }
  void SetCrIsNewLine(bool v) { FCrIsNewLine = v; }
  // The encoding the text was decoded with.
  const cTextFileEncoding& Encoding() const { return FEncoding; }

  // Creates (or empties) the file and writes the text in Windows-1252,
  // without byte-order mark and without a line end of its own.
  static void writeAnsiString(const String& fileName, StringView bufToWrite);

 private:
  void LoadFile(uint32_t shareMode, const TEncoding* encoding);

  String FFileName;
  cTextFileEncoding FEncoding;
  String FBuf;
  int64_t FBufPos = 1;
  bool FNeedCrLfForNewLine = false;
  bool FEatSingleLf = false;
  bool FCrIsNewLine = false;
  bool FHasCrLf = false;
};
