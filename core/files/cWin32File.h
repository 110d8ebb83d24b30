// A file with the Windows semantics of the platform layer (platform/file.h):
// create and open with share modes and a retry period, reads and writes that
// can insist on all bytes, 32- and 64-bit positions, truncation, and
// byte-range locks that the object records and releases when it closes.
//
// Every failure raises the EWin32File class of its kind (core/files/
// Win32Exceptions.h) with the message, the file name and the Windows error
// number. Nothing but opening (for TimeOut milliseconds) and locking (for
// TimeOut milliseconds unless -1) is retried; retries pause about 1 ms
// between attempts and measure their period on the scaled clock
// (platform/clock.h). A lock attempt is retried only while the range is held
// by someone else (error 33); other failures cannot pass by waiting.
//
// A read or write that moves fewer bytes than asked while all are required
// raises with error 38 (end of file) or 112 (disk full): the system call
// itself succeeded and left no number of its own.
//
// A file object belongs to one thread. File names are UTF-16 text in Windows
// or native form.
#pragma once

#include <cstdint>
#include <memory>

#include "core/files/Win32Exceptions.h"
#include "core/files/cWin32FileLocks.h"
#include "core/text/text.h"
#include "platform/file.h"

class cWin32File {
 public:
  cWin32File();
  // Closes the file when it is open (failures are swallowed).
  virtual ~cWin32File();
  cWin32File(const cWin32File&) = delete;
  cWin32File& operator=(const cWin32File&) = delete;

  static cWin32File* CreateInstance() { return new cWin32File(); }

  bool IsOpen() const { return FOpen; }
  // The name of the last file created or opened (kept after closing).
  const String& FileName() const { return FFileName; }

  // Creating: read and write access, no sharing, CREATE_ALWAYS; no retry.
  virtual void CreateFile(const String& FileName);
  // A new, exclusively created file "qel....tmp" in the temporary folder,
  // read and write, no sharing; removed on close when eraseOnClose.
  virtual void CreateTempFile(bool eraseOnClose);

  // Opening with every parameter (= doOpen), and the fixed forms with random
  // access and normal attributes:
  //   OpenReadWrite          OPEN_EXISTING  read+write  share read+write
  //   OpenRead               OPEN_EXISTING  read        share read
  //   OpenWrite              OPEN_EXISTING  write       share write
  //   OpenOrCreateReadWrite  OPEN_ALWAYS    read+write  share read+write
  //   OpenOrCreateRead       OPEN_ALWAYS    read        share read
  //   OpenOrCreateWrite      OPEN_ALWAYS    write       share write
  // TimeOut: milliseconds during which a failed open is tried again (0: one
  // more attempt at most; negative: a single attempt).
  void OpenExtended(const String& FileName, uint32_t OpenMode, uint32_t AccessMode, uint32_t ShareMode,
                    uint32_t Flags, int64_t TimeOut);
  void OpenReadWrite(const String& FileName, int64_t TimeOut);
  void OpenRead(const String& FileName, int64_t TimeOut);
  void OpenWrite(const String& FileName, int64_t TimeOut);
  void OpenOrCreateReadWrite(const String& FileName, int64_t TimeOut);
  void OpenOrCreateRead(const String& FileName, int64_t TimeOut);
  void OpenOrCreateWrite(const String& FileName, int64_t TimeOut);

  // Releases every recorded lock, then closes; the object is closed
  // afterwards even when closing fails.
  void Close();

  // An exclusive lock of Laenge bytes at Start (both 0 to 2^31-1, checked
  // before anything is locked: ERangeError), tried for TimeOut milliseconds
  // (-1: once). Unlock names a recorded range exactly (else 158).
  void Lock(int64_t Start, int64_t Laenge, int64_t TimeOut);
  void Unlock(int64_t Start, int64_t Laenge);

  void Write(const void* Buf, uint32_t BufSize, uint32_t& Written, bool MustWriteAllBytes);
  void Write(const void* Buf, uint32_t BufSize);  // must write all bytes
  void WriteAnsiChar(const char* Buf, uint32_t BufSize);
  // The text in Windows-1252, all bytes; nothing for an empty text.
  void WriteAnsi(const String& Buf);
  // Moves to the end, then WriteAnsi.
  void AppendAnsi(const String& Buf);
  void WriteInt32(int32_t Value);  // 4 bytes, little-endian

  void Read(void* Buf, uint32_t BufSize, uint32_t& Readed, bool MustReadAllBytes);
  void Read(void* Buf, uint32_t BufSize);  // must read all bytes
  AnsiString ReadAnsiString(uint32_t BufSize);
  int32_t ReadInt32();

  // MoveMethod 0 from the start, 1 from the current position, 2 from the end.
  // The 32-bit form answers the new position (a position beyond 32 bits
  // fails); the 64-bit form writes it back into DistanceToMove.
  uint32_t Seek(int32_t DistanceToMove, uint32_t MoveMethod);
  void Seek(int64_t& DistanceToMove, uint32_t MoveMethod);

  uint32_t FileSize();  // the low 32 bits of the size
  int64_t FileSize64();
  uint32_t FilePos();
  int64_t FilePos64();
  bool Eof();

  // Cuts (or extends) the file at filePos.
  void truncateAtPos(int64_t filePos);

  // The 32-bit size of a file, opened for reading with sharing for reading
  // and writing (then, if that fails, for reading only), no retry period.
  static uint32_t GetFileSize(const String& FileName);
  // With useGetFileAttrExt the size from the file's attributes (-1 when they
  // cannot be read), else through OpenRead and FileSize64 (raising).
  static int64_t GetFileSize64(const String& FileName, bool useGetFileAttrExt);
  // Deletes the file; when that fails while the file still exists, opens it
  // with delete-on-close (2000 ms retry period) and closes it. Answers
  // whether the file is gone; never raises.
  static bool DeleteFile(const String& FileName);

 protected:
  virtual void doOpen(const String& FileName, uint32_t OpenMode, uint32_t AccessMode, uint32_t ShareMode,
                      uint32_t Flags, int64_t TimeOut);
  // One attempt of doOpen: platform::CreateFile of the native name. A class
  // for files in folders other users may write opens through the folder
  // toolkit instead (platform/shared_folder.h). A refusal of a thing that
  // is no plain file of one name (1920) or of a stranger's link (681) is not
  // tried again: waiting never changes it.
  virtual platform::FileHandle doOpenHandle(const std::string& native, uint32_t OpenMode, uint32_t AccessMode,
                                            uint32_t ShareMode, uint32_t Flags);
  virtual void doClose();
  virtual void doLock(int64_t Start, int64_t Laenge, int64_t TimeOut);
  virtual void doUnlock(int64_t Start, int64_t Laenge);
  virtual void doWrite(const void* Buf, uint32_t BufSize, uint32_t& Written, bool MustWriteAllBytes);
  virtual void doRead(void* Buf, uint32_t BufSize, uint32_t& Readed, bool MustReadAllBytes);
  virtual void doSeek64(int64_t& DistanceToMove, uint32_t MoveMethod);
  virtual uint32_t doSeek(int32_t DistanceToMove, uint32_t MoveMethod);
  virtual int64_t doFileSize64();
  virtual int64_t doFilePos64();
  virtual uint32_t doFileSize();
  virtual uint32_t doFilePos();

  // Raises EWin32FileNotOpen ("Datei ist nicht geöffnet", 6, "Unknownfile")
  // when the object is closed.
  void CheckOpen() const;

  const cWin32FileLocks& FileLocks() const { return *FFileLocks; }

 private:
  platform::FileHandle FHandle = platform::kInvalidFileHandle;
  bool FOpen = false;
  String FFileName;
  std::unique_ptr<cWin32FileLocks> FFileLocks;
};

// Unit-level forms: Win32DeleteFile = cWin32File::DeleteFile; DeleteFileSafe
// answers false for every failure (it never raises); DeleteFileWithExt
// deletes the file with its extension replaced (SetFileExt).
bool Win32DeleteFile(const String& FileName);
bool DeleteFileSafe(const String& FileName);
bool DeleteFileWithExt(const String& FileName, const String& ext);
