#include "patcher/replacement/ReplacementNote.h"


#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "platform/crypto.h"
#include "platform/file_rights.h"
#include "platform/file_stamp.h"
#include "platform/path.h"
#include "platform/shared_folder.h"
#include "platform/shared_folder_replace.h"
#include "platform/win/win_error.h"

namespace {

// The byte the holder locks: far beyond the text, so that reading the note
// never meets the lock.
constexpr uint64_t kLockOffset = uint64_t{1} << 40;

// How often an open is tried again when a newer version of the note (or a
// cleaner) got in between.
constexpr int kAttempts = 3;

ReplacementNote::WriteObserver g_observer;
int32_t g_writes = 0;

void Observe(bool inPlace) {
  if (!g_observer) return;
  if (!inPlace) ++g_writes;
  g_observer(g_writes, inPlace);
}

constexpr uint32_t kShareAll = platform::kFileShareRead | platform::kFileShareWrite | platform::kFileShareDelete;

// Opens an existing note through its folder: a link that is not the
// administrator's, a FIFO, device or folder is refused without being
// opened (681, 1920).
platform::FileHandle OpenRegular(platform::SharedFolder& folder, const std::string& path) {
  return folder.OpenFile(path, platform::kGenericRead | platform::kGenericWrite, kShareAll, platform::kOpenExisting,
                         platform::kFileFlagRegularFileOnly);
}

// Makes a new version of a note beside it, "<start>XXXXXX.tmp", exclusively
// through the folder, held open: answers its handle and name.
platform::FileHandle CreateVersion(platform::SharedFolder& folder, const std::string& start, std::string* path) {
  static constexpr char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t bits = static_cast<uint64_t>(attempt) * 2654435761u;
    const std::string random = platform::RandomBytes(sizeof bits);
    if (random.size() == sizeof bits) std::memcpy(&bits, random.data(), sizeof bits);
    *path = start;
    for (int i = 0; i < 6; ++i, bits /= 36) *path += kLetters[bits % 36];
    *path += ".tmp";
    const platform::FileHandle handle = folder.OpenFile(*path, platform::kGenericRead | platform::kGenericWrite,
                                                        kShareAll, platform::kCreateNew, 0);
    if (handle != platform::kInvalidFileHandle) return handle;
    const uint32_t error = platform::GetLastError();
    if (error != platform::kErrorFileExists && error != platform::kErrorAlreadyExists) break;
  }
  return platform::kInvalidFileHandle;
}

// The identity of the file a handle holds.
bool IdentityOf(platform::FileHandle handle, platform::FileIdentity* identity) {
  platform::FileStamp stamp;
  if (!platform::GetFileStamp(handle, &stamp)) return false;
  *identity = stamp.identity;
  return true;
}

// Writes the whole text at the start of the file and flushes it.
bool WriteWhole(platform::FileHandle handle, const std::string& text) {
  uint32_t written = 0;
  return platform::SetFilePointer(handle, 0, platform::kFileBegin, nullptr) &&
         platform::WriteFile(handle, text.data(), static_cast<uint32_t>(text.size()), &written) &&
         written == text.size() && platform::SetEndOfFile(handle) && platform::FlushFileBuffers(handle);
}

}  // namespace

ReplacementNote::~ReplacementNote() { release(); }

String ReplacementNote::noteName(const String& temp) { return SetFileExt(temp, String(u".") + kExtension); }

ReplacementNote::WriteObserver ReplacementNote::SetWriteObserver(WriteObserver observer) {
  WriteObserver previous = std::move(g_observer);
  g_observer = std::move(observer);
  g_writes = 0;
  return previous;
}

bool ReplacementNote::create(const String& temp) {
  release();
  FNoteFile = noteName(temp);
  FNames = ReplacementNames();
  FNames.tempDat = SetFileExt(temp, u"DAT");
  FNames.tempIdx = SetFileExt(temp, u"idx");
  removeLeftVersions();
  return write(true);
}

bool ReplacementNote::setMoving(const String& original, const String& backup, int32_t fileNo,
                                const ReplacementItem& item) {
  ReplacementNames next = FNames;
  next.moving = true;
  next.originalDat = SetFileExt(original, u"DAT");
  next.originalIdx = SetFileExt(original, u"idx");
  next.backupDat = SetFileExt(backup, u"DAT");
  next.backupIdx = SetFileExt(backup, u"idx");
  next.fileNo = fileNo;
  next.item = item;
  return rewrite(std::move(next));
}

bool ReplacementNote::setFilling() {
  ReplacementNames next;
  next.tempDat = FNames.tempDat;
  next.tempIdx = FNames.tempIdx;
  return rewrite(std::move(next));
}

bool ReplacementNote::rewrite(ReplacementNames names) {
  if (!held()) return false;
  std::swap(FNames, names);
  if (write(false)) return true;
  FNames = std::move(names);  // the phase it had (the last error kept)
  return false;
}

bool ReplacementNote::write(bool first) {
  if (!first && !held()) return false;
  const std::string text = FormatReplacementNote(FNames);
  const String folder = ExtractFilePath(FNoteFile);
  const String leaf = ExtractFileName(FNoteFile);
  // A note that its readers would refuse is never written (a temporary
  // file that is not numbered, names that leave the folder).
  if (folder.empty() || !ReadReplacementNote(text, folder, leaf).accepted) {
    platform::SetLastError(platform::kErrorInvalidName);
    return false;
  }
  platform::SharedFolder dir;
  if (!dir.Open(UnicodeToUtf8(folder))) return false;
  std::string staged;
  const platform::FileHandle handle = CreateVersion(dir, dir.Native() + "/." + UnicodeToUtf8(leaf) + ".", &staged);
  if (handle == platform::kInvalidFileHandle) return false;
  platform::FileIdentity made;
  bool ok = IdentityOf(handle, &made) && platform::LockFile(handle, kLockOffset, 1, true) && WriteWhole(handle, text);
  if (ok) Observe(false);
  // The version made here takes the note's name: the first never over a
  // note that is there, later ones in place of the version before.
  if (ok && first)
    ok = dir.Move(staged, UnicodeToUtf8(FNoteFile), &made);
  else if (ok)
    ok = platform::ReplaceInFolder(dir, staged, UnicodeToUtf8(FNoteFile), made);
  if (!ok) {
    const uint32_t error = platform::GetLastError();
    platform::CloseHandle(handle);
    dir.Remove(staged, &made);
    platform::SetLastError(error);
    return false;
  }
  release();
  FHandle = handle;
  FIdentity = made;
  Observe(true);
  return true;
}

void ReplacementNote::removeLeftVersions() const {
  const String folder = ExtractFilePath(FNoteFile);
  const std::string start = "." + UnicodeToUtf8(ExtractFileName(FNoteFile)) + ".";
  std::vector<platform::FindData> found;
  platform::SharedFolder dir;
  if (folder.empty() || !dir.Open(UnicodeToUtf8(folder)) ||
      !platform::FindFiles(dir.Native() + "/" + start + "*.tmp", &found))
    return;
  for (const platform::FindData& entry : found) {
    // Exactly the form of a staged version: the start, six letters or
    // digits, ".tmp".
    if (entry.name.size() != start.size() + 10 || entry.name.compare(0, start.size(), start) != 0) continue;
    const std::string path = dir.Native() + "/" + entry.name;
    platform::SharedFolder::Look look;
    if (dir.LookAt(path, &look) && look.kind == platform::PathKind::kRegularFile) dir.Remove(path, &look.identity);
  }
}

void ReplacementNote::remove() {
  platform::SharedFolder dir;
  // Only the version this note holds goes, never what another put under
  // its name.
  if (held() && dir.OpenFolderOf(UnicodeToUtf8(FNoteFile))) dir.Remove(UnicodeToUtf8(FNoteFile), &FIdentity);
  release();
}

bool ReplacementNote::owner(uint32_t* owner) const {
  platform::FileRights rights;
  if (!held() || !platform::GetFileRights(FHandle, &rights)) return false;
  *owner = rights.owner;
  return true;
}

void ReplacementNote::release() {
  if (held()) platform::CloseHandle(FHandle);
  FHandle = platform::kInvalidFileHandle;
}

ReplacementNote::Found ReplacementNote::takeOver(const String& noteFile) {
  release();
  FNoteFile = noteFile;
  FNames = ReplacementNames();
  FRefusal.clear();
  const std::string path = UnicodeToUtf8(noteFile);
  const String folder = ExtractFilePath(noteFile);
  const String leaf = ExtractFileName(noteFile);
  platform::SharedFolder dir;
  if (!dir.OpenFolderOf(path)) return Found::kLeft;  // not ours to judge
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    FHandle = OpenRegular(dir, path);
    // A note of another user's run that this user may not write is taken
    // over for reading, its lock shared (a living run's exclusive lock
    // still keeps it away): it is resolved or set aside through the folder.
    const bool readOnly = !held() && platform::GetLastError() == platform::kErrorAccessDenied;
    if (readOnly)
      FHandle = dir.OpenFile(path, platform::kGenericRead, kShareAll, platform::kOpenExisting,
                             platform::kFileFlagRegularFileOnly);
    if (!held()) {
      const uint32_t error = platform::GetLastError();
      if (error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound) return Found::kGone;
      if (error != platform::kErrorCantAccessFile && error != platform::kErrorStoppedOnSymlink)
        return Found::kLeft;  // not ours to judge
      FRefusal = u"keine gewöhnliche Datei (ein Verweis, eine FIFO oder ein Gerät)";
      return Found::kRefused;
    }
    if (!IdentityOf(FHandle, &FIdentity)) {
      release();
      return Found::kLeft;
    }
    // A note whose lock another handle holds belongs to a living run; one
    // that lost its name meanwhile was resolved by another run, or replaced
    // by a newer version (read that one).
    const bool locked = platform::LockFile(FHandle, kLockOffset, 1, !readOnly);
    const uint32_t lockError = platform::GetLastError();
    if (!platform::IsFileOfHandle(path, FHandle)) {
      release();
      continue;
    }
    std::string text;
    const bool read = readText(text);
    const NoteReading reading = read ? ReadReplacementNote(text, folder, leaf) : NoteReading();
    if (!locked) {
      if (reading.accepted) FNames = reading.names;
      release();
      platform::SetLastError(lockError == 0 ? static_cast<uint32_t>(platform::kErrorLockViolation) : lockError);
      return Found::kLeft;
    }
    if (!read) {
      FRefusal = u"zu groß oder nicht lesbar";
      return Found::kRefused;
    }
    if (!reading.accepted) {
      FRefusal = reading.refusal;
      return Found::kRefused;
    }
    FNames = reading.names;
    removeLeftVersions();  // its run is gone: so are its unfinished versions
    return Found::kTaken;
  }
  return Found::kLeft;
}

String ReplacementNote::setAside() {
  const std::string from = UnicodeToUtf8(FNoteFile);
  platform::SharedFolder dir;
  if (!dir.OpenFolderOf(from)) {
    release();
    return String();
  }
  for (int32_t k = 0; k < 10; ++k) {
    const String aside = FNoteFile + u".refused" + (k == 0 ? String() : IntToString(k));
    if (dir.Move(from, UnicodeToUtf8(aside))) {
      release();
      return aside;
    }
    const uint32_t error = platform::GetLastError();
    if (error != platform::kErrorAlreadyExists && error != platform::kErrorFileExists) break;
  }
  dir.Remove(from);  // the entry itself (a link, never what it names)
  release();
  return String();
}

bool ReplacementNote::readText(std::string& text) {
  int64_t size = 0;
  if (!platform::GetFileSize(FHandle, &size) || size < 0 || size > static_cast<int64_t>(kMaxReplacementNoteBytes))
    return false;
  text.resize(static_cast<size_t>(size));
  uint32_t read = 0;
  if (!platform::SetFilePointer(FHandle, 0, platform::kFileBegin, nullptr) ||
      !platform::ReadFile(FHandle, text.data(), static_cast<uint32_t>(size), &read))
    return false;
  text.resize(read);
  return true;
}
