// The per-task work error of the record engine.
//
// Nothing in the engine's file and record code raises for a file failure.
// Every step sets the task's work error (a small number, 0 = none), the number
// of the operation that set it and the file concerned; every caller tests the
// error after each step and skips the following steps while it is set; the
// exported functions take it and turn it into their result.
//
// An error that nobody took is shown (log line and message box, see
// engine/base/EngineMessages.h) when the next error is set or the next file
// operation of the task begins: every file operation starts by setting error
// 0 with its function number. Operations that expect failures clear the
// task's show flag for their duration (ScopedShowFlag).
//
// A caller that must undo something after a failure saves the pair
// (GetErrorPair), clears it silently (SetErrorSilently(task, 0, 0)) so that
// the undo does not show it, undoes, and restores the pair (SetErrorPair).
//
// One entry per task, created on first use; the entry also counts the task's
// open file handles (used by the open-file table, engine/io/MulDosFile.h).
// Used by one calling thread at a time.
#pragma once

#include <cstdint>

#include "core/text/text.h"

// Work errors with a text (1..30), and those without (33..44).
enum WorkError : int32_t {
  kWeNone = 0,
  kWeUnknownHandle = 1,
  kWeAlreadyOpen = 2,
  kWeUnknownDosError = 3,
  kWeNoSharing = 4,
  kWeFileNotFound = 5,
  kWePathNotFound = 6,
  kWeNoFreeHandles = 7,
  kWeAccessDenied = 8,
  kWeWrongAccessMode = 9,
  kWeFileNotOpen = 10,
  kWeWriteError = 11,
  kWeNoMemory = 12,
  kWeTooManyFiles = 13,
  kWeSingleOpen = 14,
  kWeReadError = 15,
  kWeLocked = 16,
  kWeDiskFull = 17,
  kWeWrongOpenMode = 18,
  kWeIndexError = 19,
  kWeDuplicateMainKey = 20,
  kWeNotFound = 21,
  kWeKeyNotStarted = 22,
  kWeEndOfFile = 23,
  kWeBadDefFile = 24,
  kWeRecordExists = 25,
  kWeRecordLocked = 26,
  kWeCannotDeleteBlock = 27,
  kWeIndexDamaged = 28,
  kWeHeaderReadError = 29,
  kWeIndexSeekError = 30,
  kWeBadHeader = 31,         // header magic wrong
  kWeNoIdentity = 32,        // no key identity could be made
  kWeLockFileUnusable = 33,  // the task's record lock file is not usable
  kWeLocalNotOpen = 34,
  kWeLocalAlreadyOpen = 35,
  kWeLocalOpenFailed = 36,
  kWeNotLinked = 37,
  kWeRecordTooShort = 38,
  kWeRecordTooLong = 39,
  kWeTransactionFailed = 40,
  kWeLayoutChanged = 41,  // the file was replaced by one of another layout: open it again
  kWeObjectPlace = 42,    // other programs of the file keep its machine-wide objects in another place
  kWeFileUnnamed = 43,    // the open file was renamed over or removed: open it again
  kWeChangeNotPutBack = 44,  // a killed writer's change waits for a program that may write the files
};

struct ErrorPair {
  int32_t code = 0;
  int32_t function = 0;
  bool operator==(const ErrorPair&) const = default;
};

// The error object of one task.
class FileErrors {
 public:
  int32_t FFunction = 0;
  int32_t FErrorCode = 0;
  // The system's error number behind the work error, when it came from one
  // (SetDosError); 0 otherwise.
  uint32_t FSystemError = 0;
  AnsiString FFileName;
  bool FShow = true;
};

// The task entry: its error object and its count of open file handles.
struct TaskFileEntry {
  int32_t task = 0;
  int32_t open_handles = 0;
  FileErrors errors;
};

// The entry of a task, created on first use.
TaskFileEntry& FindTaskEntry(int32_t task);
// Removes the entry of a task that ended.
void ForgetTaskEntry(int32_t task);
// Frees every entry (library unload).
void FreeTaskEntries();

// The work error of a Windows (DOS) error number.
int32_t MapDosError(uint32_t windows_error);

// The text of a work error (1..30; empty for others).
AnsiString WorkErrorText(int32_t code);
// "Vornixs->Fehler : " + code in 4 places + (2..30: two blanks and the text)
// + " Func : " + function in 4 places.
AnsiString WorkErrorMessage(int32_t code, int32_t function);

// Sets the error: a pending error is shown first; then code, function and
// file ("UnKnown File" when empty) are stored; a new non-zero error is shown
// at once when both `show` and the task's show flag are set.
void SetFileError(int32_t task, const AnsiString& file, bool show, int32_t code, int32_t function);
// The same with a Windows error number mapped first.
void SetDosError(int32_t task, const AnsiString& file, bool show, uint32_t windows_error, int32_t function);
// The error code, cleared to 0.
int32_t TakeWorkError(int32_t task);
int32_t PeekWorkError(int32_t task);
// The system's error number behind the task's work error (SetDosError), 0
// when it has none: what tells a failure that passes (another program
// holds the file) from one that never does (a FIFO or a stranger's link at
// the name).
uint32_t PeekSystemError(int32_t task);
ErrorPair GetErrorPair(int32_t task);
void SetErrorPair(int32_t task, ErrorPair pair);
// Sets both numbers without the show rules.
void SetErrorSilently(int32_t task, int32_t function, int32_t code);
// Sets the show flag; answers the old one.
bool SetShowFlag(int32_t task, bool flag);
// Shows the message of (code, function) at once with the file as caption.
void ShowErrorNow(int32_t task, const AnsiString& file, int32_t code, int32_t function);

// Clears the task's show flag for its lifetime and restores it afterwards.
class ScopedShowFlag {
 public:
  ScopedShowFlag(int32_t task, bool flag) : FTask(task), FOld(SetShowFlag(task, flag)) {}
  ~ScopedShowFlag() { SetShowFlag(FTask, FOld); }
  ScopedShowFlag(const ScopedShowFlag&) = delete;
  ScopedShowFlag& operator=(const ScopedShowFlag&) = delete;

 private:
  int32_t FTask;
  bool FOld;
};
