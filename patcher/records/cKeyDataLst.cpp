/*
 * Turns the key list into the text of the definition file and writes it into its folder as a newly
 * created file. DefFileText builds the key lines, pads them to kMaxKeys, and appends five trailer
 * lines; CreateDefFile inspects the name, removes a regular file found there, and creates and
 * writes the new one.
 */
#include "patcher/records/cKeyDataLst.h"

#include <string>

#include "core/base/Exception.h"
#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "platform/file.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

namespace {

// Key kind 1 and every unnamed kind map to 'A'.
char KeyLetter(uint8_t keyArt) {
  switch (keyArt) {
    case 0:
      return 'N';
    case 2:
      return 'G';
    default:
      return 'A';
  }
}

char FileArtLetter(int32_t fileArt) {
  switch (fileArt) {
    case DBVarLen:
      return 'V';
    case DBNormalNoBlankKey:
      return 'J';
    case DBVarLenNoBlankKey:
      return 'W';
    default:
      return 'I';
  }
}

// Every line, the last one included, ends in CR LF.
void AddLine(AnsiString& text, const AnsiString& line) {
  text += line;
  text += "\r\n";
}

}  // namespace

// Types 1 and 2 swap places: type 1 gives DBNormalNoBlankKey and type 2 gives DBVarLen.
int32_t DBFileArtOfTmpFileType(int32_t tmpFileType) {
  switch (tmpFileType) {
    case 0:
      return DBNormal;
    case 1:
      return DBNormalNoBlankKey;
    case 2:
      return DBVarLen;
    case 3:
      return DBVarLenNoBlankKey;
    default:
      return tmpFileType;
  }
}

void cKeyDataLst::AddKey(int32_t pos, int32_t len, const String& comment, uint8_t keyArt) {
  if (pos < 0 || len < 0)
    throw ERangeError(u"cKeyDataLst.AddKey: Position und Länge dürfen nicht negativ sein");
  // The check runs before Add, so the list never exceeds kMaxKeys, and a failed call changes
  // nothing.
  if (Count() >= kMaxKeys) throw ERangeError(u"cKeyDataLst.AddKey: mehr als 60 Schlüssel");
  Add(new cKeyDataEle(pos, len, keyArt, comment));
}

AnsiString cKeyDataLst::DefFileText(int32_t recLen, int32_t version, int32_t fileArt, int32_t fileNo) const {
  AnsiString text;
  for (int32_t i = 0; i < Count(); ++i) {
    const cKeyDataEle* key = Key(i);
    // For example, pos 12, len 4, kind 0 and comment "Nr" give "12,4,N,Nr".
    AddLine(text, std::to_string(key->FPos) + "," + std::to_string(key->FLen) + "," + KeyLetter(key->FKeyArt) +
                      "," + UnicodeToAnsi(key->FComment));
  }
  for (int32_t i = Count(); i < kMaxKeys; ++i) AddLine(text, "0,0,A, NotUsed");
  AddLine(text, std::to_string(recLen) + ", RecLen");
  AddLine(text, std::to_string(Count()) + ", KeysNo");
  AddLine(text, std::to_string(fileNo) + ", FileNo");
  // A std::string is built because a char plus a string literal would be pointer arithmetic.
  AddLine(text, std::string(1, FileArtLetter(fileArt)) + ", Fileart");
  AddLine(text, std::to_string(version) + ", Version");
  return text;
}

bool cKeyDataLst::CreateDefFile(const String& name, int32_t recLen, int32_t version, int32_t fileArt, int32_t fileNo,
                                platform::FileIdentity* made) const {
  const AnsiString text = DefFileText(recLen, version, fileArt, fileNo);
  const std::string path = UnicodeToUtf8(DefFileName(name));
  // Through its folder (platform/shared_folder.h), which others may write,
  // and always as a new file: one under the name (a definition a killed run
  // left) is removed first, never written into, as whoever holds it open
  // could change the definition before the engine reads it. A link, FIFO,
  // device or a file of two names there is refused, never written through.
  platform::SharedFolder folder;
  platform::SharedFolder::Look look;
  // When the folder cannot be opened or the name inspected, the last error comes from those calls.
  if (!folder.OpenFolderOf(path) || !folder.LookAt(path, &look)) return false;
  if (look.kind == platform::PathKind::kOther || (look.kind == platform::PathKind::kRegularFile && look.links > 1)) {
    platform::SetLastError(platform::kErrorCantAccessFile);
    return false;
  }
  // The identity found by LookAt is passed along, so only the file inspected is removed.
  if (look.kind == platform::PathKind::kRegularFile && !folder.Remove(path, &look.identity)) return false;
  // kCreateNew fails if something has taken the name since the removal; share mode 0 allows no
  // sharing while the file is written.
  const platform::FileHandle file = folder.OpenFile(path, platform::kGenericRead | platform::kGenericWrite, 0,
                                                    platform::kCreateNew, platform::kFileAttributeNormal);
  if (file == platform::kInvalidFileHandle) return false;
  uint32_t written = 0;
  // The identity is read from the open handle before writing, so it names the file just created.
  const bool ok = (made == nullptr || platform::GetFileIdentity(platform::OpenFilePath(file), made)) &&
                  platform::WriteFile(file, text.data(), static_cast<uint32_t>(text.size()), &written) &&
                  written == text.size();
  // The error is saved because CloseHandle may overwrite it.
  const uint32_t error = platform::GetLastError();
  platform::CloseHandle(file);
  platform::SetLastError(error);
  return ok;
}

String cKeyDataLst::DefFileName(const String& name) { return SetFileExt(name, u"DEF"); }
