// The process-wide table of open engine files, and one opening of a file.
//
// A task that opens the same file twice shares one DosFile and one platform
// handle; each opening (DosFileVar, held inside the data, index and lock file
// objects) has its own file position, so every positioned operation first
// moves the shared handle to the opening's position. Two tasks never share a
// handle: their byte-range locks must exclude each other like those of two
// processes.
//
// At most 100 handles per task stay open: opening one more closes the handle
// of the task's oldest file that holds no region lock (the DosFile stays and
// its handle is reopened, at the opening's position, on next use). When no
// such file exists, the task goes above 100.
//
// Files are identified by their expanded full path, resolved by the platform
// (so two spellings of one existing file share a handle). A full path longer
// than engine_text::kMaxEnginePath is refused with work error 6; names are
// never cut.
//
// Every operation starts by clearing the task's work error (showing one that
// was left pending) and reports its failures as work errors; see
// engine/io/FileErrors.h. Used by one calling thread at a time.
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "engine/io/DosFile.h"

struct MulDosEntry;

// Function numbers of the table's operations.
enum MulDosFunction : int32_t {
  kFnMulRewrite = 16,
  kFnMulRewriteCreate = 17,
  kFnMulReset = 18,
  kFnMulResetOpen = 19,
  kFnMulClose = 20,
  kFnMulReopenRoom = 22,
  kFnMulRead = 23,
  kFnMulWrite = 24,
  kFnMulTruncate = 25,
  kFnMulSeek = 26,
  kFnMulFileSize = 27,
  kFnMulLock = 28,
  kFnMulUnlock = 29,
};

// The most handles a task keeps open before idle ones are closed.
constexpr int32_t kMaxHandlesPerTask = 100;

// One opening of a file by a task.
class DosFileVar {
 public:
  DosFileVar() = default;
  // Closes the opening when it is still open.
  ~DosFileVar();
  DosFileVar(const DosFileVar&) = delete;
  DosFileVar& operator=(const DosFileVar&) = delete;

  int32_t Position() const { return FPosition; }
  int32_t Task() const { return FTask; }

 private:
  friend struct MulDosAccess;
  MulDosEntry* FEntry = nullptr;
  int32_t FPosition = 0;
  int32_t FTask = 0;
};

// Creates (or empties) the file and opens it. Work error 2 when this opening
// is already open or the task already has the file open.
bool MulRewrite(DosFileVar& var, int32_t task, const AnsiString& name);
// Opens an existing file. Work error 2 when this opening is already open; 14
// when the task holds the file with the single-open flag; otherwise a second
// opening of the task shares the handle. `single` becomes the file's flag.
bool MulReset(DosFileVar& var, int32_t task, const AnsiString& name, bool single);
// Ends the opening; the handle closes with the last opening of the file.
bool MulClose(DosFileVar& var);

// Reads or writes at the opening's position, which advances by the count.
int32_t MulBlockRead(DosFileVar& var, int32_t count, void* buffer);
int32_t MulBlockWrite(DosFileVar& var, int32_t count, const void* buffer);
// Reads or writes at the given position; the opening's position stays.
int32_t MulReadAt(DosFileVar& var, int32_t position, int32_t count, void* buffer);
int32_t MulWriteAt(DosFileVar& var, int32_t position, int32_t count, const void* buffer);
// Cuts the file at the position, which becomes the opening's position.
bool MulTruncate(DosFileVar& var, int32_t position);
// Moves the opening's position (from its own position for kCurrent); answers
// it, -1 on failure.
int32_t MulSeek(DosFileVar& var, SeekMethod method, int32_t position);
// The file's size, -1 when not open.
int32_t MulFileSize(DosFileVar& var);
// Takes (or gives back) an unchecked hold on the file's handle (DosFile::
// HoldUnchecked): while one is in force, its reads and writes do not probe
// for other handles' region locks.
void MulHoldUnchecked(DosFileVar& var, bool take);
// Region locks of the file's handle (never waiting).
bool MulLock(DosFileVar& var, int32_t start, int32_t length, bool exclusive);
bool MulUnlock(DosFileVar& var, int32_t start, int32_t length);

bool MulIsOpen(const DosFileVar& var);
// Whether the opening's handle was opened for reading only (the program may
// not write the file).
bool MulReadOnly(const DosFileVar& var);
// The expanded name of the opening's file; empty when not open.
AnsiString MulFileName(const DosFileVar& var);
// Whether the platform handle behind an open opening is open right now
// (false while it is closed to make room).
bool MulHandleIsOpen(const DosFileVar& var);
// Opens the handle again now when it was closed to make room (by the name,
// which may name another file by now: see MulRenewals); false with the work
// error of the open.
bool MulOpenHandle(DosFileVar& var);
// How often the handle was opened again on another file than the one it
// closed (DosFile::Renewals), and how often it was opened again at all
// (DosFile::Reopens).
int32_t MulRenewals(const DosFileVar& var);
int32_t MulReopens(const DosFileVar& var);
// The file the handle has open now.
bool MulFileStamp(const DosFileVar& var, platform::FileStamp* stamp);
// Owner, group, mode and links of the file the handle has open.
bool MulFileRights(const DosFileVar& var, platform::FileRights* rights);
// The number of names of the file the handle has open (one fstat: cheap
// enough for every change, unlike the rights with their access list).
bool MulFileLinks(const DosFileVar& var, uint64_t* links);
// The region locks held on the opening's file (all openings of the task).
int32_t MulLockCount(const DosFileVar& var);
// The task's count of open handles.
int32_t MulTaskHandleCount(int32_t task);
// Whether the task has the file of that name open (any opening).
bool MulTaskHasOpen(int32_t task, const AnsiString& name);
// Whether any task of the process has it open (its handle may be closed to
// make room meanwhile).
bool MulAnyTaskHasOpen(const AnsiString& name);
// Closes the handles of the task's files that hold no region lock (the
// files stay open and their handles are opened again on next use); answers
// how many were closed.
int32_t MulCloseIdleHandles(int32_t task);
// Frees the table (library unload): the handles still open are closed and
// the openings still alive are detached. The next operation starts a fresh
// table.
void FreeMulDosTable();
