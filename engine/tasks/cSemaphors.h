// Counter files ("semaphores") shared by the processes of an installation.
//
// COUNTER FILE FORMAT: a file of the counter's name in the folder of the
// task's lock file, holding one int32, little-endian, at offset 0 (nothing
// else). Bytes 0..9 are region-locked (exclusive, offset 0 length 10) while
// a process reads or changes the value; a missing, empty or short file reads
// as 0 when a value is added.
//
// "VORNIXS.APP" is the counter of active applications: the task layer sets
// it to the number of logged-in users at each registration and counts a
// removed task off (engine/tasks/cTaskList.h).
//
// A counter's name is a file name in the lock folder: a name with a path
// separator, a drive or ".." is refused (read -1, change false). The
// counters a caller names (GetSemaphorVal, AddSemaphorVal: ReadNamed,
// AddNamed) are never one of the engine's own files - the record lock file
// and its ".ALK", "curusers.lok", task lock files (".LOK"), index files, a
// data file with its index beside it, a file a task has open - nor an
// existing file that is no counter (longer than 4 bytes); "VORNIXS.APP" may
// be read but is changed only by the registrations.
#pragma once

#include <cstdint>

#include "core/text/text.h"

// The counter of active applications.
inline constexpr const char* kActiveAppCounter = "VORNIXS.APP";

class cSemaphors {
 public:
  // Opening and locking wait this long (milliseconds of the engine's clock).
  static constexpr int64_t kWait = 500;

  // The value, or -1 when the file cannot be opened, locked or read.
  static int32_t Read(const AnsiString& lock_file, const AnsiString& name);
  // Adds value (set: writes value) to the counter, creating the file when
  // missing; false on any failure, and then *failure (when given) says why:
  // the cause the file system tells (rights, a read-only file system,
  // platform/write_refusal.h), else the failing step's message. Never raises.
  static bool Write(const AnsiString& lock_file, const AnsiString& name, int32_t value, bool set,
                    AnsiString* failure = nullptr);
  // The counter file's full name, empty for a name that is refused.
  static AnsiString FileName(const AnsiString& lock_file, const AnsiString& name);

  // A caller's counter: Read and Write(add), refused (-1, false, with a log
  // line) for a name that is not a counter of its own (see above).
  static int32_t ReadNamed(const AnsiString& lock_file, const AnsiString& name);
  static bool AddNamed(const AnsiString& lock_file, const AnsiString& name, int32_t delta);
  // Whether a caller may use the name as a counter (changing it: `change`).
  static bool IsCallersCounter(const AnsiString& lock_file, const AnsiString& name, bool change);
};

// The folder of a file name, with its trailing separator; and a name that is
// a plain file name (no separator, drive or "..").
AnsiString LockFolderOf(const AnsiString& lock_file);
bool IsPlainFileName(AnsiStringView name);
