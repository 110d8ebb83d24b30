// The engine's forms of the Win32 file class (core/files/cWin32File.h) for
// the task layer's small shared files (user slots, counters, task lock
// files): 8-bit names, opening with a wait, region locks with a wait, and
// reads and writes that insist on every byte. Failures raise the EWin32File
// classes, like the class it extends.
//
// These files lie beside the lock file, in the data folder the users of an
// installation share: each is opened through that folder (cFolderFile,
// platform/shared_folder.h), so a stranger's link at the name is not followed (681),
// a FIFO, device or folder there is refused at once without being opened
// for reading or writing (1920), and so is a file with a second name when
// it is to be written. Such a refusal is never waited on.
#pragma once

#include <cstdint>

#include "core/files/cFolderFile.h"
#include "core/text/text.h"

class cEngineWin32File : public cFolderFile {
 public:
  // An existing file for reading, shared for reading.
  void OpenRead(const AnsiString& name, int64_t wait);
  // Opened or created for reading and writing, shared for both.
  void OpenAlways(const AnsiString& name, int64_t wait);
  // An exclusive region lock, tried for `wait` milliseconds (0: until the
  // clock has moved; -1: once).
  void LockRegion(int64_t start, int64_t length, int64_t wait) { Lock(start, length, wait); }
  void UnlockRegion(int64_t start, int64_t length) { Unlock(start, length); }
  void WriteBuffer(const void* buffer, uint32_t n) { Write(buffer, n); }
  void WriteText(const AnsiString& text);
  void ReadBuffer(void* buffer, uint32_t n) { Read(buffer, n); }
  AnsiString ReadText(uint32_t n) { return ReadAnsiString(n); }
  // Seeks to the position and cuts the file there.
  void TruncateAt(int64_t position) { truncateAtPos(position); }
  int32_t ReadInt() { return ReadInt32(); }
  void WriteInt(int32_t value) { WriteInt32(value); }
  int64_t Size() { return FileSize64(); }
  bool AtEnd() { return Eof(); }
  // Moves to a position from the start.
  void SeekTo(int64_t position);
};
