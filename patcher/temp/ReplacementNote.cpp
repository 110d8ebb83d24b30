/*
 * Keeps a replacement note on disk and held. Each version is written whole into a uniquely named
 * staged file beside the note, locked at a byte far past its text and flushed, then moved or
 * committed onto the note's name; only then does the object drop the handle of the previous
 * version and keep the new one. create starts a Filling note, while setMoving and setFilling go
 * through rewrite, which restores the former names when the write fails. takeOver opens a note
 * another run left, takes its lock and reads it. removeLeftVersions deletes staged versions that a
 * dead writer left behind.
 */
#include "patcher/temp/ReplacementNote.h"

#include <string>
#include <utility>
#include <vector>

#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "platform/path.h"
#include "platform/staged_file.h"
#include "platform/win_error.h"

namespace {

// The byte the holder locks: far beyond the text, so that reading the note
// never meets the lock.
constexpr uint64_t kLockOffset = uint64_t{1} << 40;

// How often an open is tried again when a newer version of the note (or a
// cleaner) got in between.
constexpr int kAttempts = 3;

// Test observer of note writes, and the number of staged versions written since it was set.
ReplacementNote::WriteObserver g_observer;
int32_t g_writes = 0;

// On a successful write this is called twice with the same count: after the staged text is flushed
// (inPlace false, count raised) and after it took the note's name (inPlace true). For example,
// create and then setMoving report 1/false, 1/true, 2/false, 2/true.
void Observe(bool inPlace) {
  if (!g_observer) return;
  if (!inPlace) ++g_writes;
  g_observer(g_writes, inPlace);
}

// Opens with every sharing mode so that other runs can still read, write or delete the note while
// it is held; takeOver treats this open's failure on a path that is not a regular file as a
// refusal.
platform::FileHandle OpenRegular(const std::string& path) {
  return platform::CreateFile(path, platform::kGenericRead | platform::kGenericWrite,
                              platform::kFileShareRead | platform::kFileShareWrite | platform::kFileShareDelete,
                              platform::kOpenExisting, platform::kFileFlagRegularFileOnly);
}

// Writes the whole text at the start of the file and flushes it.
bool WriteWhole(platform::FileHandle handle, const std::string& text) {
  uint32_t written = 0;
  // SetEndOfFile cuts off any longer earlier content, and a short write counts as a failure.
  return platform::SetFilePointer(handle, 0, platform::kFileBegin, nullptr) &&
         platform::WriteFile(handle, text.data(), static_cast<uint32_t>(text.size()), &written) &&
         written == text.size() && platform::SetEndOfFile(handle) && platform::FlushFileBuffers(handle);
}

}  // namespace

ReplacementNote::~ReplacementNote() { release(); }

String ReplacementNote::noteName(const String& temp) { return SetFileExt(temp, String(u".") + kExtension); }

// Restarts the count at zero, so a test's numbers start at 1 for the first write after it sets an
// observer.
ReplacementNote::WriteObserver ReplacementNote::SetWriteObserver(WriteObserver observer) {
  WriteObserver previous = std::move(g_observer);
  g_observer = std::move(observer);
  g_writes = 0;
  return previous;
}

bool ReplacementNote::create(const String& temp) {
  // Lets go of any note held so far and starts from Filling names that hold only T's data file and
  // index; leftover staged versions of this name go before the first write.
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
  // Starts from the current names so that T's names carry over; original and backup may have any
  // extension and become DAT/idx pairs.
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
  // Starts from empty names, so the originals, backups, file number and item of Moving are
  // dropped.
  ReplacementNames next;
  next.tempDat = FNames.tempDat;
  next.tempIdx = FNames.tempIdx;
  return rewrite(std::move(next));
}

bool ReplacementNote::rewrite(ReplacementNames names) {
  if (!held()) return false;
  // write formats FNames, so the new names must be in place before it runs.
  std::swap(FNames, names);
  if (write(false)) return true;
  FNames = std::move(names);  // the phase it had (the last error kept)
  return false;
}

bool ReplacementNote::write(bool first) {
  // A rewrite needs the note held; the first write does not.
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
  // Each attempt stages a fresh file; only when that file vanished before it could be opened is
  // another tried, at most kAttempts times.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string staged =
        platform::CreateUniqueSharedFile(UnicodeToUtf8(folder), "." + UnicodeToUtf8(leaf) + ".");
    if (staged.empty()) return false;
    const platform::FileHandle handle = OpenRegular(staged);
    if (handle == platform::kInvalidFileHandle) {
      if (platform::GetLastError() == platform::kErrorFileNotFound) continue;  // a cleaner took it
      platform::DeleteFile(staged);
      return false;
    }
    // The lock is taken before the text goes in, so the staged file is already locked when it
    // takes the note's name; a failed lock or write skips both the observer and the move.
    bool ok = platform::LockFile(handle, kLockOffset, 1, true) && WriteWhole(handle, text);
    if (ok) Observe(false);
    std::string native;
    // The first version takes the name only while nothing has it, so create fails over a left
    // note; later versions replace the note through StagedFile::CommitFile on the resolved path.
    if (ok && first)
      ok = platform::MoveFile(staged, UnicodeToUtf8(FNoteFile));  // never over a note that is there
    else if (ok)
      ok = platform::ResolvePath(UnicodeToUtf8(FNoteFile), &native) &&
           platform::StagedFile::CommitFile(staged, native);
    if (!ok) {
      // The error is saved before the close and delete, which could overwrite it for the caller.
      const uint32_t error = platform::GetLastError();
      platform::CloseHandle(handle);
      platform::DeleteFile(staged);
      platform::SetLastError(error);
      return false;
    }
    // The old version is unlocked only after the new one holds the name, so the name never rests
    // on an unlocked note.
    release();
    FHandle = handle;
    Observe(true);
    return true;
  }
  return false;
}

void ReplacementNote::removeLeftVersions() const {
  const String folder = ExtractFilePath(FNoteFile);
  // For a note named 0.REPLACE the start is ".0.REPLACE." (11 characters), so only names of 21
  // characters match; only regular files are deleted.
  const std::string start = "." + UnicodeToUtf8(ExtractFileName(FNoteFile)) + ".";
  std::vector<platform::FindData> found;
  if (folder.empty() || !platform::FindFiles(UnicodeToUtf8(folder) + start + "*.tmp", &found)) return;
  for (const platform::FindData& entry : found) {
    // Exactly the form of a staged version: the start, six letters or
    // digits, ".tmp".
    if (entry.name.size() != start.size() + 10 || entry.name.compare(0, start.size(), start) != 0) continue;
    const std::string path = UnicodeToUtf8(folder) + entry.name;
    if (platform::GetPathKind(path) == platform::PathKind::kRegularFile) platform::DeleteFile(path);
  }
}

void ReplacementNote::remove() {
  // Only a note this object holds is deleted; a note it never took stays for its run.
  if (held()) platform::DeleteFile(UnicodeToUtf8(FNoteFile));
  release();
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
  // A missing file or path answers kGone, other open errors answer kLeft, and a path that cannot
  // be opened as a regular file answers kRefused.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    FHandle = OpenRegular(path);
    if (!held()) {
      const uint32_t error = platform::GetLastError();
      if (error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound) return Found::kGone;
      if (error != platform::kErrorCantAccessFile) return Found::kLeft;  // not ours to judge
      FRefusal = u"keine gewöhnliche Datei (ein Verweis, eine FIFO oder ein Gerät)";
      return Found::kRefused;
    }
    // A note whose lock another handle holds belongs to a living run; one
    // that lost its name meanwhile was resolved by another run, or replaced
    // by a newer version (read that one).
    const bool locked = platform::LockFile(FHandle, kLockOffset, 1, true);
    // The lock error is saved at once, because the identity check below may set another one.
    const uint32_t lockError = platform::GetLastError();
    if (!platform::IsFileOfHandle(path, FHandle)) {
      release();
      continue;
    }
    std::string text;
    const bool read = readText(text);
    const NoteReading reading = read ? ReadReplacementNote(text, folder, leaf) : NoteReading();
    // A live run's note: its names are kept when readable so that the caller sees what it moves,
    // and an error of 0 is reported as a lock violation.
    if (!locked) {
      if (reading.accepted) FNames = reading.names;
      release();
      platform::SetLastError(lockError == 0 ? static_cast<uint32_t>(platform::kErrorLockViolation) : lockError);
      return Found::kLeft;
    }
    // A refused note stays open and locked, with its reason in FRefusal.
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
  // Tries .refused, then .refused1 up to .refused9, moving on only while the target exists; any
  // other failure, or ten names that are all taken, deletes the note and answers an empty name.
  for (int32_t k = 0; k < 10; ++k) {
    const String aside = FNoteFile + u".refused" + (k == 0 ? String() : IntToString(k));
    if (platform::MoveFile(from, UnicodeToUtf8(aside))) {
      release();
      return aside;
    }
    const uint32_t error = platform::GetLastError();
    if (error != platform::kErrorAlreadyExists && error != platform::kErrorFileExists) break;
  }
  platform::DeleteFile(from);
  release();
  return String();
}

bool ReplacementNote::readText(std::string& text) {
  int64_t size = 0;
  // A size above kMaxReplacementNoteBytes, a negative size or one that cannot be read fails before
  // anything is read; a short read keeps only the bytes read.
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
