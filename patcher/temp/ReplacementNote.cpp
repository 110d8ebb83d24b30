#include "patcher/temp/ReplacementNote.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "platform/win_error.h"

namespace {

// The byte the holder locks: far beyond the text, so that reading the note
// never meets the lock.
constexpr uint64_t kLockOffset = uint64_t{1} << 40;

constexpr char kFilling[] = "Filling";
constexpr char kMoving[] = "Moving";

std::string Line(const char* key, const String& value) { return key + std::string("=") + UnicodeToAnsi(value) + "\r\n"; }

std::string Format(const ReplacementNames& n) {
  std::string text = std::string("Phase=") + (n.moving ? kMoving : kFilling) + "\r\n";
  text += Line("TempDat", n.tempDat) + Line("TempIdx", n.tempIdx);
  if (n.moving) {
    text += Line("OriginalDat", n.originalDat) + Line("OriginalIdx", n.originalIdx);
    text += Line("BackupDat", n.backupDat) + Line("BackupIdx", n.backupIdx);
    text += Line("FileNo", IntToString(n.fileNo));
    text += Line("TestVal", n.item.testVal) + Line("DoneList", n.item.doneList);
    text += Line("LastStep", n.item.lastStep ? u"1" : u"0");
  }
  return text + "End=1\r\n";
}

// Reads the text back; a line without "=" or an unknown key is passed over.
// A text without its last line was cut while it was written: the moves it
// announced never started, so it counts as Filling.
ReplacementNames Parse(const std::string& text) {
  ReplacementNames n;
  bool whole = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const String value = AnsiToUnicode(line.substr(equals + 1));
    if (key == "Phase") n.moving = value == u"Moving";
    else if (key == "TempDat") n.tempDat = value;
    else if (key == "TempIdx") n.tempIdx = value;
    else if (key == "OriginalDat") n.originalDat = value;
    else if (key == "OriginalIdx") n.originalIdx = value;
    else if (key == "BackupDat") n.backupDat = value;
    else if (key == "BackupIdx") n.backupIdx = value;
    else if (key == "FileNo") n.fileNo = StrToIntZero(value);
    else if (key == "TestVal") n.item.testVal = value;
    else if (key == "DoneList") n.item.doneList = value;
    else if (key == "LastStep") n.item.lastStep = value == u"1";
    else if (key == "End") whole = true;
  }
  if (!whole) n.moving = false;
  return n;
}

bool Exists(const String& name) {
  platform::FileAttributes attributes;
  return platform::GetFileAttributes(UnicodeToUtf8(name), &attributes);
}

platform::FileHandle OpenNote(const String& noteFile, platform::CreateDisposition disposition) {
  return platform::CreateFile(UnicodeToUtf8(noteFile), platform::kGenericRead | platform::kGenericWrite,
                              platform::kFileShareRead | platform::kFileShareWrite | platform::kFileShareDelete,
                              disposition, 0);
}

}  // namespace

ReplacementNote::~ReplacementNote() { release(); }

String ReplacementNote::noteName(const String& temp) { return SetFileExt(temp, String(u".") + kExtension); }

bool ReplacementNote::create(const String& temp) {
  release();
  FNoteFile = noteName(temp);
  FHandle = OpenNote(FNoteFile, platform::kCreateNew);
  if (FHandle == platform::kInvalidFileHandle) return false;
  if (!platform::LockFile(FHandle, kLockOffset, 1, true)) {
    release();
    return false;
  }
  FNames = ReplacementNames();
  FNames.tempDat = SetFileExt(temp, u"DAT");
  FNames.tempIdx = SetFileExt(temp, u"idx");
  if (write()) return true;
  remove();
  return false;
}

bool ReplacementNote::setMoving(const String& original, const String& backup, int32_t fileNo,
                                const ReplacementItem& item) {
  FNames.moving = true;
  FNames.originalDat = SetFileExt(original, u"DAT");
  FNames.originalIdx = SetFileExt(original, u"idx");
  FNames.backupDat = SetFileExt(backup, u"DAT");
  FNames.backupIdx = SetFileExt(backup, u"idx");
  FNames.fileNo = fileNo;
  FNames.item = item;
  return write();
}

bool ReplacementNote::setFilling() {
  FNames.moving = false;
  return write();
}

bool ReplacementNote::write() {
  if (!held()) return false;
  const std::string text = Format(FNames);
  uint32_t written = 0;
  return platform::SetFilePointer(FHandle, 0, platform::kFileBegin, nullptr) &&
         platform::WriteFile(FHandle, text.data(), static_cast<uint32_t>(text.size()), &written) &&
         written == text.size() && platform::SetEndOfFile(FHandle) && platform::FlushFileBuffers(FHandle);
}

void ReplacementNote::remove() {
  if (held()) platform::DeleteFile(UnicodeToUtf8(FNoteFile));
  release();
}

void ReplacementNote::release() {
  if (held()) platform::CloseHandle(FHandle);
  FHandle = platform::kInvalidFileHandle;
}

bool ReplacementNote::takeOver(const String& noteFile) {
  release();
  FNoteFile = noteFile;
  FHandle = OpenNote(noteFile, platform::kOpenExisting);
  if (FHandle == platform::kInvalidFileHandle) {
    FNames = ReplacementNames();
    return false;
  }
  // A note whose lock another handle holds belongs to a living run (what it
  // says now is kept for the caller); one that went away meanwhile was
  // resolved by another. Read again once locked: its run may have written
  // a new phase before it ended.
  const bool taken = platform::LockFile(FHandle, kLockOffset, 1, true) && Exists(noteFile);
  const uint32_t error = platform::GetLastError();
  FNames = Parse(readText());
  if (taken) return true;
  release();
  platform::SetLastError(error == 0 ? static_cast<uint32_t>(platform::kErrorLockViolation) : error);
  return false;
}

std::string ReplacementNote::readText() {
  std::string text;
  int64_t size = 0;
  if (!platform::SetFilePointer(FHandle, 0, platform::kFileBegin, nullptr) ||
      !platform::GetFileSize(FHandle, &size) || size <= 0 || size >= (1 << 20))
    return text;
  text.resize(static_cast<size_t>(size));
  uint32_t read = 0;
  if (!platform::ReadFile(FHandle, text.data(), static_cast<uint32_t>(size), &read)) read = 0;
  text.resize(read);
  return text;
}
