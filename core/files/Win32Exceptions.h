// Windows failures as exceptions.
//
// `EWin32` carries the Windows error number of a failed system call; the
// `EWin32File` classes name the kind of file failure. Messages of file
// failures read: the message, " Datei: ", the file name, " Lasterror ", the
// number ("Datei kann nicht geöffnet werden Datei: C:\x.dat Lasterror 32").
//
// The tree (a handler for a class also catches the classes below it):
//
//   Exception
//     EWin32
//       EWin32UserInfo                  reading the user or computer name failed
//       EWin32File
//         EWin32FileAlreadyOpen         create or open on an object that is open
//         EWin32FileNotOpen             any operation on a closed object
//         EWin32FileOpen                opening failed
//           EWin32FileCreate            creating failed
//             EWin32FileAccessDenied    open or create refused with error 5
//               EWin32FileIsLocked      open or create refused with error 32
//         EWin32FileClose               closing the handle failed
//         EWin32FileLock                a byte range could not be locked in time
//         EWin32FileUnLock              a range is not recorded as locked, or unlocking failed
//         EWin32FileWrite               writing failed or wrote too little
//           EWin32FileWriteLock         writing refused with error 33
//         EWin32FileRead                reading failed or read too little
//           EWin32FileReadLock          reading refused with error 33
//         EWin32FileSeek                moving the file position failed
//         EWin32FileSize                reading the size failed
//         EWin32FilePos                 reading the position failed
//         EWin32FileTruncateAtPos       truncation failed
#pragma once

#include <cstdint>

#include "core/base/Exception.h"

class EWin32 : public Exception {
 public:
  // Message Msg; the error number is the thread's last Windows error.
  explicit EWin32(const String& Msg);
  // Message Msg + " Lasterror " + ErrNo (unsigned decimal).
  EWin32(const String& Msg, uint32_t ErrNo);

  uint32_t ErrNo() const { return FErrNo; }
  const char* ClassName() const override { return "EWin32"; }

  // The system's message text for the number, without trailing line feeds
  // and then carriage returns; empty when the system has none.
  static String getWin32ErrMsg(uint32_t errNo);

 private:
  uint32_t FErrNo;
};

class EWin32UserInfo : public EWin32 {
 public:
  using EWin32::EWin32;
  const char* ClassName() const override { return "EWin32UserInfo"; }
};

class EWin32File : public EWin32 {
 public:
  // EWin32(Msg + " Datei: " + FileName, ErrNo).
  EWin32File(const String& Msg, const String& FileName, uint32_t ErrNo);
  const char* ClassName() const override { return "EWin32File"; }
};

#define QEL_WIN32_FILE_EXCEPTION(Name, Base)                         \
  class Name : public Base {                                          \
   public:                                                            \
    using Base::Base;                                                 \
    const char* ClassName() const override { return #Name; }          \
  }

QEL_WIN32_FILE_EXCEPTION(EWin32FileAlreadyOpen, EWin32File);
QEL_WIN32_FILE_EXCEPTION(EWin32FileNotOpen, EWin32File);
QEL_WIN32_FILE_EXCEPTION(EWin32FileOpen, EWin32File);
QEL_WIN32_FILE_EXCEPTION(EWin32FileCreate, EWin32FileOpen);
QEL_WIN32_FILE_EXCEPTION(EWin32FileAccessDenied, EWin32FileCreate);
QEL_WIN32_FILE_EXCEPTION(EWin32FileIsLocked, EWin32FileAccessDenied);
QEL_WIN32_FILE_EXCEPTION(EWin32FileClose, EWin32File);
QEL_WIN32_FILE_EXCEPTION(EWin32FileLock, EWin32File);
QEL_WIN32_FILE_EXCEPTION(EWin32FileUnLock, EWin32File);
QEL_WIN32_FILE_EXCEPTION(EWin32FileWrite, EWin32File);
QEL_WIN32_FILE_EXCEPTION(EWin32FileWriteLock, EWin32FileWrite);
QEL_WIN32_FILE_EXCEPTION(EWin32FileRead, EWin32File);
QEL_WIN32_FILE_EXCEPTION(EWin32FileReadLock, EWin32FileRead);
QEL_WIN32_FILE_EXCEPTION(EWin32FileSeek, EWin32File);
QEL_WIN32_FILE_EXCEPTION(EWin32FileSize, EWin32File);
QEL_WIN32_FILE_EXCEPTION(EWin32FilePos, EWin32File);
QEL_WIN32_FILE_EXCEPTION(EWin32FileTruncateAtPos, EWin32File);

#undef QEL_WIN32_FILE_EXCEPTION
