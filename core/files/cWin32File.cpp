/*
 * Implements the file class on the platform layer: most public operations forward to a protected
 * virtual do-method, so a subclass can replace one step, such as how a handle is opened, while
 * checks and retries stay shared. Operations on an open file first raise EWin32FileNotOpen when no
 * handle is held, then call the platform function and turn its failure into the EWin32File class
 * of that operation with the thread's last error. Opening sets handle, name and open flag only
 * after success. Closing releases every range in the lock record before the handle and clears the
 * flag even when closing fails. The static functions use a local object whose destructor closes
 * it.
 */
#include "core/files/cWin32File.h"

#include <limits>
#include <string>

#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "platform/clock.h"
#include "platform/win/win_error.h"

namespace {

// Decimal text of a number for messages, e.g. 4096 gives "4096".
String Num(int64_t value) { return AsciiToUnicode(std::to_string(value)); }

// The UTF-8 form of a name, as the platform calls here take it.
std::string Native(const String& FileName) { return UnicodeToUtf8(FileName); }

constexpr uint32_t kRandomNormal = platform::kFileFlagRandomAccess | platform::kFileAttributeNormal;
constexpr uint32_t kReadWrite = platform::kGenericRead | platform::kGenericWrite;
constexpr uint32_t kShareReadWrite = platform::kFileShareRead | platform::kFileShareWrite;

// Chooses the class RaiseOpenError raises for numbers other than 5 and 32.
enum class OpenKind { kOpen, kCreate };

// The open error: 5 and 32 have classes of their own, every other number
// raises the class of the operation. A failed call always raises, even in
// the impossible case of error 0 (a handle that is not valid never counts as
// open).
[[noreturn]] void RaiseOpenError(OpenKind kind, const String& Msg, uint32_t ErrNo, const String& FileName) {
  // EWin32FileIsLocked derives from EWin32FileAccessDenied, which derives from EWin32FileCreate
  // and EWin32FileOpen, so a handler for EWin32FileOpen catches every failure raised here,
  // including those of a create.
  if (ErrNo == platform::kErrorAccessDenied) throw EWin32FileAccessDenied(Msg, FileName, ErrNo);
  if (ErrNo == platform::kErrorSharingViolation) throw EWin32FileIsLocked(Msg, FileName, ErrNo);
  if (kind == OpenKind::kCreate) throw EWin32FileCreate(Msg, FileName, ErrNo);
  throw EWin32FileOpen(Msg, FileName, ErrNo);
}

// Whether the name's attributes can be read; DeleteFile uses it to tell a missing file from one
// that could not be removed.
bool Exists(const String& FileName) {
  platform::FileAttributes attributes;
  return platform::GetFileAttributes(Native(FileName), &attributes);
}

}  // namespace

// The lock record exists for the whole life of the object, so doClose and doLock use it without
// testing for null.
cWin32File::cWin32File() : FFileLocks(std::make_unique<cWin32FileLocks>()) {}

// A closed object has nothing to release; otherwise doClose unlocks the recorded ranges and closes
// the handle.
cWin32File::~cWin32File() {
  if (!FOpen) return;
  try {
    doClose();
  } catch (...) {
    // A destructor must not raise; the handle is closed in any case.
  }
}

void cWin32File::CheckOpen() const {
  if (!FOpen) throw EWin32FileNotOpen(u"Datei ist nicht geöffnet", u"Unknownfile", platform::kErrorInvalidHandle);
}

// ---- Creating and opening ---------------------------------------------------

void cWin32File::CreateFile(const String& FileName) {
  // Number 0: no system call failed, the object already holds a handle.
  if (FOpen) throw EWin32FileAlreadyOpen(u"Datei ist bereits geöffnet", FileName, 0);
  // Share mode 0 lets no other handle open the file while this one is held; CREATE_ALWAYS empties
  // an existing file.
  platform::FileHandle h = platform::CreateFile(Native(FileName), kReadWrite, 0, platform::kCreateAlways, kRandomNormal);
  if (h == platform::kInvalidFileHandle)
    RaiseOpenError(OpenKind::kCreate, u"Datei kann nicht erzeugt werden", platform::GetLastError(), FileName);
  // Set only after success, so a failed create leaves the object closed and its former name
  // unchanged.
  FHandle = h;
  FFileName = FileName;
  FOpen = true;
}

void cWin32File::CreateTempFile(bool eraseOnClose) {
  if (FOpen) throw EWin32FileAlreadyOpen(u"Datei ist bereits geöffnet", FFileName, 0);
  // The temporary folder must fit a buffer of 260 characters.
  String folder = Utf8ToUnicode(platform::GetTempPath());
  // An empty folder or one of 260 characters or more raises EWin32FileCreate with the
  // file-name-range error; the message names the last file name, since no new one exists yet.
  if (folder.empty() || folder.size() >= 260)
    RaiseOpenError(OpenKind::kCreate, u"Datei kann nicht erzeugt werden", platform::kErrorFilenameExcedRange,
                   FFileName);
  // The name is made and the file created exclusively in one step, so no
  // other program can slip in between (no name first and open later).
  std::string path;
  // With eraseOnClose the system removes the file when its handle closes, so the name kept in
  // FFileName can be gone after Close.
  uint32_t flags = kRandomNormal | (eraseOnClose ? platform::kFileFlagDeleteOnClose : 0u);
  platform::FileHandle h = platform::CreateTempFile(Native(folder), "qel", flags, &path);
  if (h == platform::kInvalidFileHandle)
    RaiseOpenError(OpenKind::kCreate, u"Datei kann nicht erzeugt werden", platform::GetLastError(), FFileName);
  FHandle = h;
  FFileName = Utf8ToUnicode(path);
  FOpen = true;
}

void cWin32File::OpenExtended(const String& FileName, uint32_t OpenMode, uint32_t AccessMode, uint32_t ShareMode,
                              uint32_t Flags, int64_t TimeOut) {
  doOpen(FileName, OpenMode, AccessMode, ShareMode, Flags, TimeOut);
}

void cWin32File::OpenReadWrite(const String& FileName, int64_t TimeOut) {
  doOpen(FileName, platform::kOpenExisting, kReadWrite, kShareReadWrite, kRandomNormal, TimeOut);
}
void cWin32File::OpenRead(const String& FileName, int64_t TimeOut) {
  doOpen(FileName, platform::kOpenExisting, platform::kGenericRead, platform::kFileShareRead, kRandomNormal, TimeOut);
}
void cWin32File::OpenWrite(const String& FileName, int64_t TimeOut) {
  doOpen(FileName, platform::kOpenExisting, platform::kGenericWrite, platform::kFileShareWrite, kRandomNormal,
         TimeOut);
}
void cWin32File::OpenOrCreateReadWrite(const String& FileName, int64_t TimeOut) {
  doOpen(FileName, platform::kOpenAlways, kReadWrite, kShareReadWrite, kRandomNormal, TimeOut);
}
void cWin32File::OpenOrCreateRead(const String& FileName, int64_t TimeOut) {
  doOpen(FileName, platform::kOpenAlways, platform::kGenericRead, platform::kFileShareRead, kRandomNormal, TimeOut);
}
void cWin32File::OpenOrCreateWrite(const String& FileName, int64_t TimeOut) {
  doOpen(FileName, platform::kOpenAlways, platform::kGenericWrite, platform::kFileShareWrite, kRandomNormal, TimeOut);
}

void cWin32File::doOpen(const String& FileName, uint32_t OpenMode, uint32_t AccessMode, uint32_t ShareMode,
                        uint32_t Flags, int64_t TimeOut) {
  if (FOpen) throw EWin32FileAlreadyOpen(u"Datei ist bereits geöffnet", FileName, 0);
  const std::string native = Native(FileName);
  // The period is measured from before the first attempt, so the time the attempts take counts
  // towards TimeOut.
  const uint64_t start = platform::TickCount64();
  platform::FileHandle h;
  for (;;) {
    // The virtual step lets cFolderFile open through the folder toolkit while the retry loop stays
    // here.
    h = doOpenHandle(native, OpenMode, AccessMode, ShareMode, Flags);
    if (h != platform::kInvalidFileHandle) break;
    uint32_t error = platform::GetLastError();
    // 1920 and 681 are refusals that waiting cannot change, so they end the loop at once and raise
    // with their own number.
    if (error == platform::kErrorCantAccessFile || error == platform::kErrorStoppedOnSymlink) break;
    int64_t elapsed = static_cast<int64_t>(platform::TickCount64() - start);
    // Worked example: TimeOut 0 and a failure within the same millisecond give elapsed 0, not
    // above 0, so one more attempt follows; a negative TimeOut ends the loop after the first
    // failure.
    if (elapsed > TimeOut) break;
    platform::PauseBetweenAttempts();
    platform::SetLastError(error);
  }
  // A loop that ended without a handle raises with the thread's last error, which picks the class
  // in RaiseOpenError.
  if (h == platform::kInvalidFileHandle)
    RaiseOpenError(OpenKind::kOpen, u"Datei kann nicht geöffnet werden", platform::GetLastError(), FileName);
  FHandle = h;
  FFileName = FileName;
  FOpen = true;
}

platform::FileHandle cWin32File::doOpenHandle(const std::string& native, uint32_t OpenMode, uint32_t AccessMode,
                                             uint32_t ShareMode, uint32_t Flags) {
  // The platform call takes access, share, disposition and flags in that order, unlike doOpen,
  // where the open mode comes first.
  return platform::CreateFile(native, AccessMode, ShareMode, OpenMode, Flags);
}

// ---- Closing ----------------------------------------------------------------

void cWin32File::Close() { doClose(); }

void cWin32File::doClose() {
  // Closing a closed object raises EWin32FileNotOpen, so a second Close raises.
  CheckOpen();
  // Each successful Unlock removes the first record, so the loop takes index 0 until the record is
  // empty.
  while (FFileLocks->Count() > 0) {
    cWin32FileLock* lock = FFileLocks->GetLock(0);
    try {
      Unlock(lock->Pos(), lock->Len());
    } catch (const EWin32File&) {
      // Unlock keeps a range it could not release; drop it and go on.
      if (FFileLocks->Count() > 0 && FFileLocks->GetLock(0) == lock) FFileLocks->Delete(0);
    }
  }
  bool closed = platform::CloseHandle(FHandle);
  // Read before the fields change, so the exception carries the number of the failed close.
  uint32_t error = platform::GetLastError();
  // Marked closed before raising, so after a failed close the object can be opened again and the
  // destructor does not close the same handle a second time.
  FHandle = platform::kInvalidFileHandle;
  FOpen = false;
  if (!closed) throw EWin32FileClose(u"Datei kann nicht geschlossen werden", FFileName, error);
}

// ---- Locks ------------------------------------------------------------------

void cWin32File::Lock(int64_t Start, int64_t Laenge, int64_t TimeOut) { doLock(Start, Laenge, TimeOut); }
void cWin32File::Unlock(int64_t Start, int64_t Laenge) { doUnlock(Start, Laenge); }

void cWin32File::doLock(int64_t Start, int64_t Laenge, int64_t TimeOut) {
  CheckOpen();
  // The range must fit the record before anything is locked: a range locked
  // but not recorded could never be unlocked.
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  // Worked example: Start 2147483648 (2^31) is above kMax and raises ERangeError before any system
  // call, since the record holds 32-bit values.
  if (Start < 0 || Start > kMax || Laenge < 0 || Laenge > kMax) throw ERangeError(u"Range check error");
  const uint64_t start = platform::TickCount64();
  bool locked;
  for (;;) {
    locked = platform::LockFile(FHandle, static_cast<uint64_t>(Start), static_cast<uint64_t>(Laenge), true);
    // Ends on success, on TimeOut -1, or on any failure other than lock violation (33); only a
    // range held by another handle is worth waiting for.
    if (locked || TimeOut == -1 || platform::GetLastError() != platform::kErrorLockViolation) break;
    if (static_cast<int64_t>(platform::TickCount64() - start) > TimeOut) break;
    platform::PauseBetweenAttempts();
  }
  if (!locked)
    throw EWin32FileLock(u"Datei kann nicht gelockt werden. Start " + Num(Start) + u" Laenge " + Num(Laenge),
                         FFileName, platform::GetLastError());
  // Recorded only after the system granted the lock; the casts lose no bits because of the check
  // above.
  FFileLocks->AddLock(static_cast<int32_t>(Start), static_cast<int32_t>(Laenge));
}

void cWin32File::doUnlock(int64_t Start, int64_t Laenge) {
  CheckOpen();
  // Built before the lookup so both failures below name the same range.
  const String range = u"Start " + Num(Start) + u" Laenge " + Num(Laenge);
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int32_t index = -1;
  // A value outside 0 to 2^31-1 can never have been recorded, so it is not looked up and the call
  // raises 158 like any unknown range.
  if (Start >= 0 && Start <= kMax && Laenge >= 0 && Laenge <= kMax)
    index = FFileLocks->IndexOf(static_cast<int32_t>(Start), static_cast<int32_t>(Laenge));
  if (index < 0)
    throw EWin32FileUnLock(u"Datei kann nicht geunlockt werden. " + range, FFileName, platform::kErrorNotLocked);
  // When the system refuses, the record is kept and the range still counts as locked; doClose
  // drops such a record when it meets it.
  if (!platform::UnlockFile(FHandle, static_cast<uint64_t>(Start), static_cast<uint64_t>(Laenge)))
    throw EWin32FileUnLock(u"Fatal: InternalIsLock <> Dateiunlock. " + range, FFileName, platform::GetLastError());
  FFileLocks->Delete(index);
}

// ---- Reading and writing ----------------------------------------------------

void cWin32File::Write(const void* Buf, uint32_t BufSize, uint32_t& Written, bool MustWriteAllBytes) {
  doWrite(Buf, BufSize, Written, MustWriteAllBytes);
}

void cWin32File::Write(const void* Buf, uint32_t BufSize) {
  uint32_t written = 0;
  doWrite(Buf, BufSize, written, true);
}

void cWin32File::WriteAnsiChar(const char* Buf, uint32_t BufSize) { Write(Buf, BufSize); }

void cWin32File::WriteAnsi(const String& Buf) {
  // Returns before any check, so an empty text on a closed object raises nothing.
  if (Buf.empty()) return;
  // The byte count of the converted text, not the text length, is written.
  AnsiString bytes = UnicodeToAnsi(Buf);
  Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void cWin32File::AppendAnsi(const String& Buf) {
  // A named 64-bit variable selects the Seek overload taking a reference; a literal 0 would select
  // the 32-bit form.
  int64_t distance = 0;
  Seek(distance, platform::kFileEnd);
  WriteAnsi(Buf);
}

void cWin32File::WriteInt32(int32_t Value) {
  // Worked example: 0x01020304 is written as the bytes 04 03 02 01, and -1 as FF FF FF FF,
  // whatever the machine's byte order.
  uint32_t v = static_cast<uint32_t>(Value);
  unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  Write(bytes, 4);
}

void cWin32File::doWrite(const void* Buf, uint32_t BufSize, uint32_t& Written, bool MustWriteAllBytes) {
  CheckOpen();
  // Starts at 0 for this call, so no count from an earlier call remains.
  Written = 0;
  if (!platform::WriteFile(FHandle, Buf, BufSize, &Written)) {
    uint32_t error = platform::GetLastError();
    // Lock violation (33) means another handle holds a lock on the range; EWin32FileWriteLock
    // derives from EWin32FileWrite, so handlers for the latter still catch it.
    if (error == platform::kErrorLockViolation)
      throw EWin32FileWriteLock(u"Fehler beim Schreiben der Daten da Datei gelockt ist", FFileName, error);
    throw EWin32FileWrite(u"Fehler beim Schreiben der Daten. BufSize " + Num(BufSize), FFileName, error);
  }
  // With MustWriteAllBytes false a short write is no error and the caller checks Written itself.
  if (MustWriteAllBytes && Written != BufSize)
    throw EWin32FileWrite(
        u"Es konnten nicht alle Daten geschrieben werden. BufSize " + Num(BufSize) + u" Geschrieben " + Num(Written),
        FFileName, platform::kErrorDiskFull);
}

void cWin32File::Read(void* Buf, uint32_t BufSize, uint32_t& Readed, bool MustReadAllBytes) {
  doRead(Buf, BufSize, Readed, MustReadAllBytes);
}

void cWin32File::Read(void* Buf, uint32_t BufSize) {
  uint32_t readed = 0;
  doRead(Buf, BufSize, readed, true);
}

AnsiString cWin32File::ReadAnsiString(uint32_t BufSize) {
  // Exactly BufSize bytes; with BufSize 0 the file is not touched, so a closed object raises
  // nothing.
  AnsiString text(BufSize, '\0');
  if (BufSize > 0) Read(text.data(), BufSize);
  return text;
}

int32_t cWin32File::ReadInt32() {
  unsigned char bytes[4];
  Read(bytes, 4);
  // Inverse of WriteInt32: the bytes 04 03 02 01 give 0x01020304.
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

void cWin32File::doRead(void* Buf, uint32_t BufSize, uint32_t& Readed, bool MustReadAllBytes) {
  CheckOpen();
  Readed = 0;
  if (!platform::ReadFile(FHandle, Buf, BufSize, &Readed)) {
    uint32_t error = platform::GetLastError();
    if (error == platform::kErrorLockViolation)
      throw EWin32FileReadLock(u"Fehler beim Lesen der Daten da Datei gelockt ist", FFileName, error);
    throw EWin32FileRead(u"Fehler beim Lesen der Daten. BufSize " + Num(BufSize), FFileName, error);
  }
  // Worked example: asking 100 bytes with 40 left before the end sets Readed to 40 and raises with
  // the end-of-file number.
  if (MustReadAllBytes && Readed != BufSize)
    throw EWin32FileRead(
        u"Es konnten nicht alle Daten gelesen werden. BufSize " + Num(BufSize) + u" Readed " + Num(Readed),
        FFileName, platform::kErrorHandleEof);
}

// ---- Positions and sizes ----------------------------------------------------

uint32_t cWin32File::Seek(int32_t DistanceToMove, uint32_t MoveMethod) { return doSeek(DistanceToMove, MoveMethod); }
void cWin32File::Seek(int64_t& DistanceToMove, uint32_t MoveMethod) { doSeek64(DistanceToMove, MoveMethod); }

uint32_t cWin32File::doSeek(int32_t DistanceToMove, uint32_t MoveMethod) {
  CheckOpen();
  // Built first because both failure paths below use it.
  const String message = u"Fehler bei Seek. DistanceToMove " + Num(DistanceToMove) + u" MoveMethod " + Num(MoveMethod);
  int64_t old_position = 0, position = 0;
  // The current position is read first so it can be restored when the new one does not fit.
  if (!platform::SetFilePointer(FHandle, 0, platform::kFileCurrent, &old_position) ||
      !platform::SetFilePointer(FHandle, DistanceToMove, static_cast<platform::MoveMethod>(MoveMethod), &position))
    throw EWin32FileSeek(message, FFileName, platform::GetLastError());
  // Without a high part the new position must fit 32 bits (and not be the
  // failure value); otherwise the position stays where it was.
  if (position >= 0xFFFFFFFFll) {
    // Worked example: at position 100 in a file of 0x100000000 bytes, moving 2 from the end gives
    // 0x100000002; the pointer goes back to 100 and the call raises with the invalid-parameter
    // number.
    platform::SetFilePointer(FHandle, old_position, platform::kFileBegin, nullptr);
    throw EWin32FileSeek(message, FFileName, platform::kErrorInvalidParameter);
  }
  // Below 0xFFFFFFFF the cast keeps the whole position.
  return static_cast<uint32_t>(position);
}

void cWin32File::doSeek64(int64_t& DistanceToMove, uint32_t MoveMethod) {
  CheckOpen();
  int64_t position = 0;
  if (!platform::SetFilePointer(FHandle, DistanceToMove, static_cast<platform::MoveMethod>(MoveMethod), &position))
    throw EWin32FileSeek(
        u"Fehler bei Seek (QuadWord). DistanceToMove " + Num(DistanceToMove) + u" MoveMethod " + Num(MoveMethod),
        FFileName, platform::GetLastError());
  DistanceToMove = position;
}

uint32_t cWin32File::FileSize() { return doFileSize(); }
int64_t cWin32File::FileSize64() { return doFileSize64(); }
uint32_t cWin32File::FilePos() { return doFilePos(); }
int64_t cWin32File::FilePos64() { return doFilePos64(); }

int64_t cWin32File::doFileSize64() {
  CheckOpen();
  int64_t size = 0;
  if (!platform::GetFileSize(FHandle, &size)) throw EWin32FileSize(u"Fehler bei FileSize", FFileName, platform::GetLastError());
  return size;
}

uint32_t cWin32File::doFileSize() {
  int64_t size = doFileSize64();
  // Keeps only the low 32 bits: a size of 0x100000010 gives 0x10.
  uint32_t low = static_cast<uint32_t>(size);
  if (low == 0xFFFFFFFFu) throw EWin32FileSize(u"Fehler bei FileSize", FFileName, platform::GetLastError());
  return low;
}

uint32_t cWin32File::doFilePos() {
  // Goes through the public 32-bit Seek, so a position of 0xFFFFFFFF or more raises EWin32FileSeek
  // from doSeek.
  uint32_t position = Seek(0, platform::kFileCurrent);
  if (position == 0xFFFFFFFFu) throw EWin32FilePos(u"Fehler bei FilePos", FFileName, platform::GetLastError());
  return position;
}

int64_t cWin32File::doFilePos64() {
  int64_t position = 0;
  // Moving 0 from the current position leaves the file where it is and puts the position into the
  // variable.
  Seek(position, platform::kFileCurrent);
  if (position == -1) throw EWin32FilePos(u"Fehler bei FilePos", FFileName, platform::GetLastError());
  return position;
}

// Both sides use the 32-bit forms, so a position at or past 0xFFFFFFFF raises instead of
// comparing.
bool cWin32File::Eof() { return FilePos() == FileSize(); }

void cWin32File::truncateAtPos(int64_t filePos) {
  CheckOpen();
  // SetEndOfFile ends the file at the pointer, so the pointer stays at filePos, the new end; a
  // filePos past the end extends the file.
  if (!platform::SetFilePointer(FHandle, filePos, platform::kFileBegin, nullptr) || !platform::SetEndOfFile(FHandle))
    throw EWin32FileTruncateAtPos(u"Fehler beim Abschneiden der Datei: " + Num(filePos), FFileName,
                                  platform::GetLastError());
}

// ---- Class functions --------------------------------------------------------

uint32_t cWin32File::GetFileSize(const String& FileName) {
  // A local object: if FileSize raises, its destructor closes the handle.
  cWin32File file;
  try {
    // Sharing read and write lets the open succeed while others have the file open for writing;
    // TimeOut 0 gives one more attempt at most.
    file.doOpen(FileName, platform::kOpenExisting, platform::kGenericRead, kShareReadWrite, kRandomNormal, 0);
  } catch (const Exception&) {
    // Only read sharing remains; a failure here reaches the caller.
    file.doOpen(FileName, platform::kOpenExisting, platform::kGenericRead, platform::kFileShareRead, kRandomNormal, 0);
  }
  uint32_t size = file.FileSize();
  file.Close();
  return size;
}

int64_t cWin32File::GetFileSize64(const String& FileName, bool useGetFileAttrExt) {
  if (useGetFileAttrExt) {
    platform::FileAttributes attributes;
    // -1 for a missing or unreadable file; this path never raises.
    if (!platform::GetFileAttributes(Native(FileName), &attributes)) return -1;
    return attributes.size;
  }
  cWin32File file;
  // This path raises on failure, as OpenRead does.
  file.OpenRead(FileName, 0);
  int64_t size = file.FileSize64();
  file.Close();
  return size;
}

bool cWin32File::DeleteFile(const String& FileName) {
  try {
    // Success by name answers true at once.
    if (platform::DeleteFile(Native(FileName))) return true;
    if (!Exists(FileName)) return false;
    // Still there (held by someone, or not deletable by name): mark it for
    // deletion when the last handle closes.
    cWin32File file;
    // Read and write access with both sharing flags, so handles held by others do not block the
    // open; the 2000 ms period lets short-lived holders finish.
    file.doOpen(FileName, platform::kOpenExisting, kReadWrite, kShareReadWrite,
                kRandomNormal | platform::kFileFlagDeleteOnClose, 2000);
    file.Close();
    // True only when the name is gone right after closing; a file still held by others answers
    // false.
    return !Exists(FileName);
  } catch (...) {
    // Any failure, including an open that raises, answers false.
    return false;
  }
}

bool Win32DeleteFile(const String& FileName) { return cWin32File::DeleteFile(FileName); }

bool DeleteFileSafe(const String& FileName) {
  try {
    return cWin32File::DeleteFile(FileName);
  } catch (...) {
    return false;
  }
}

bool DeleteFileWithExt(const String& FileName, const String& ext) { return DeleteFileSafe(SetFileExt(FileName, ext)); }
