// The keys of a new engine file, and the definition file the engine creates
// it from.
//
// DEFINITION FILE (written by CreateDefFile; Windows-1252 text, every line
// ended by CR LF, 65 lines; the engine's reader is engine/data/DefFile.h):
//
//   lines 1..k     one per defined key, in definition order:
//                  "<pos>,<len>,<letter>,<comment>"   e.g. "0,10,A,"
//                  letter "N" for key kind 0, "A" for 1, "G" for 2
//   lines k+1..60  "0,0,A, NotUsed"
//   line 61        "<record length>, RecLen"
//   line 62        "<number of keys>, KeysNo"
//   line 63        "<file number>, FileNo"
//   line 64        "<kind letter>, Fileart"   "I", "V", "J", "W" for
//                  DBFileArten 0 DBNormal, 1 DBVarLen, 2 DBNormalNoBlankKey,
//                  3 DBVarLenNoBlankKey
//   line 65        "<version>, Version"
//
// Numbers are decimal without padding. The file's name is the given name
// with its extension replaced by "DEF". A key kind outside 0..2 is written
// "A", a file kind outside 0..3 "I" (callers give only the named values).
#pragma once

#include <cstdint>

#include "core/lists/cList.h"
#include "core/lists/cUrLstElement.h"
#include "core/text/text.h"
#include "dataset/deffile/cQELDBDefFile.h"
#include "platform/ipc/file_identity.h"

// The kinds of engine files, as definition files name them: the kinds of
// the dataset layer's definition files under the patcher's names.
enum DBFileArten : int32_t {
  DBNormal = dftNormal,                     // "I"
  DBVarLen = dftVarLen,                     // "V"
  DBNormalNoBlankKey = dftNoBlankKey,       // "J"
  DBVarLenNoBlankKey = dftVarLenNoBlankTyp  // "W"
};

// The kind of file for a temporary file's type of the patch script, whose
// numbering differs (TTmpFileTypen 0 I, 1 J, 2 V, 3 W): 0 DBNormal,
// 1 DBNormalNoBlankKey, 2 DBVarLen, 3 DBVarLenNoBlankKey; another number is
// passed on unchanged.
int32_t DBFileArtOfTmpFileType(int32_t tmpFileType);

class cKeyDataEle : public cUrLstElement {
 public:
  cKeyDataEle(int32_t pos, int32_t len, uint8_t keyArt, String comment)
      : FPos(pos), FLen(len), FKeyArt(keyArt), FComment(std::move(comment)) {}

  int32_t FPos;
  int32_t FLen;
  uint8_t FKeyArt;  // 0 numeric, 1 text, 2 upper-case text
  String FComment;
};

class cKeyDataLst : public cList {
 public:
  static constexpr int32_t kMaxKeys = 60;
  static constexpr int32_t kLineCount = 65;

  // Appends a key. A negative position or length, or a 61st key, raises
  // ERangeError and adds nothing.
  void AddKey(int32_t pos, int32_t len, const String& comment, uint8_t keyArt);
  const cKeyDataEle* Key(int32_t index) const { return ItemAs<cKeyDataEle>(index); }

  // The definition file's text (above).
  AnsiString DefFileText(int32_t recLen, int32_t version, int32_t fileArt, int32_t fileNo) const;
  // Writes it as `name` with the extension "DEF" through its folder, as a
  // new file: an existing file of that name is removed first, never written
  // into; a link, a FIFO, device or a file of two names there is refused
  // (1920). Answers the file's identity in *made (for its removal); false
  // when the file cannot be written (last error set).
  bool CreateDefFile(const String& name, int32_t recLen, int32_t version, int32_t fileArt, int32_t fileNo,
                     platform::FileIdentity* made = nullptr) const;

  // The name CreateDefFile writes for `name`.
  static String DefFileName(const String& name);
};
