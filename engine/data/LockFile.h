// LockFile: the record locks of one task, kept in the installation's record
// lock file and its slot file, shared by every process and workstation.
//
// LOCK FILE (the file named at task registration, callers use "LOCK.DAT" in
// the shared data folder): an index file of the format of
// engine/index/IdxFormat.h, with no data file beside it:
//   kind 'I', one key: offset 0, length 240, kind 1 (A, compared as stored),
//   n = 4 (2n = 8); record length 240; file number 2147483647
//   (FF FF FF 7F at 738); version 1. A new lock file is 4096 bytes: the
//   header page and the empty root page at 2048.
//   Entry key (240 bytes): the int32 file number of the locked record's file
//   (little-endian) followed by the key text, filled up with blanks (0x20);
//   a key text longer than 236 bytes is cut (and reported). The entry's
//   record position is the byte offset of the lock's slot in the ".ALK" file.
//   Record locks use the file number of the record's file and the record's
//   key 1 bytes; user slots (engine/tasks/cUserLoginHandler.h) use file
//   number 23117 (4D 5A 00 00) and the user key.
//
// SLOT FILE (the lock file's name with the extension "ALK"): consecutive
// slots of 256 bytes from offset 0, no header:
//   offset  size  field
//        0     1  lock byte: while a holder has the slot it holds an
//                 exclusive byte-range lock on this byte (its value means
//                 nothing)
//        1   255  the key text of the last holder (length of the text; the
//                 rest of the slot stays as it was)
//   The file never shrinks; free slots are found again by probing from 0.
//
// A lock lives in the byte-range lock of the holder's ".ALK" handle, so it
// ends when the holder unlocks, its task ends or its process dies (even by
// SIGKILL); an entry whose slot is no longer held is stale and replaced by
// the next lock of that key. Whether a slot is held is seen through the
// mandatory-lock emulation of the platform: reading a byte another handle
// has locked fails with error 33 (work error 16).
//
// Each task has its own LockFile and its own ".ALK" handle, so two tasks of
// one process exclude each other like two processes. The lock file itself is
// opened for its operations only for the duration of each, under the task's
// transactions; beside that each task holds it open for reading, sharing
// everything, for the task's life: so an open that shares nothing (the
// probe of IdxCreate in every program) finds it in use by its device and
// inode, under whatever name or link it is reached. Used by one thread at a
// time.
#pragma once

#include <cstdint>
#include <set>

#include "core/text/text.h"
#include "engine/index/IdxFile.h"
#include "engine/io/MulDosFile.h"
#include "platform/file.h"
#include "platform/ipc/file_identity.h"

// The lock file's file number and key length.
constexpr int32_t kLockFileNo = 2147483647;
constexpr int32_t kLockKeyLength = 240;
constexpr int32_t kLockKeyTextMax = kLockKeyLength - 4;
// The size of a slot of the ".ALK" file.
constexpr int32_t kAlkSlotSize = 256;

class LockFile : public IdxFile {
 public:
  // cache: the task's index page cache (its task runs the operations).
  explicit LockFile(cIdxCache* cache);
  // Closes the ".ALK" file (releasing every lock of the task).
  ~LockFile() override;

  // Keeps the full name (upper-cased) and opens the lock file once; a
  // missing lock file is created. A lock file that exists but cannot be
  // opened is never re-created or emptied: the object is then not usable
  // and Init answers false.
  bool Init(const AnsiString& name);
  // Empties the lock file (or creates it when missing). It drops every
  // workstation's record locks: only for a caller that is alone (the
  // task layer allows it under the only-one-app lock). True when no work
  // error followed.
  bool MakeNewLockFile();
  bool Usable() const { return FUsable; }
  // The full upper-cased lock file name and its ".ALK" name.
  const AnsiString& Name() const { return FName; }
  const AnsiString& AlkName() const { return FAlkName; }

  // Locks the record of (file number, key text): work error 26 (56) when
  // another holder has it, 33 when the lock file is not usable.
  bool LockSatz(int32_t file_no, AnsiStringView key_text);
  // Unlocks it: work error 21 (57) when it is not locked by this task.
  bool UnLockSatz(int32_t file_no, AnsiStringView key_text);
  // Closes the ".ALK" file when open: every lock of the task ends.
  void Close();

  // The 240-byte lock key (the text cut at 236 bytes).
  static AnsiString LockKey(int32_t file_no, AnsiStringView key_text);
  // Whether the file of that name (any spelling) is the lock file of a task
  // of this process: no other use may empty or overwrite it.
  static bool IsTaskLockFile(const AnsiString& name);

 private:
  // kBusy: another handle holds it for another key (or took it just now).
  enum class SlotResult { kTaken, kBusy, kHeldByThisKey, kFailed };
  // Takes the slot at s for the key text, or tells who has it.
  SlotResult SlotLock(int32_t s, AnsiStringView text);
  bool OpenAlk();
  // The process-wide list of the lock files in use (see IsTaskLockFile).
  void Register();
  void Unregister();
  // Writes a new, empty lock file without ever replacing an existing one.
  bool CreateLockFile();
  // Opens the lock file (as an index file), trying again for kOpenWait while
  // the failure is one that passes (another program renaming its new lock
  // file into place holds it for that moment).
  bool OpenWhileOthersMakeIt();
  static constexpr uint32_t kOpenWait = 10000;

  AnsiString FName;
  AnsiString FAlkName;
  bool FUsable = false;
  DosFileVar FAlk;
  // The slots this task holds locked (only these are ever unlocked).
  std::set<int32_t> FHeldSlots;
  // The identity under which this object is in the list of lock files.
  platform::FileIdentity FIdentity;
  bool FRegistered = false;
  // The lock file held open while registered (see above).
  platform::FileHandle FHold = platform::kInvalidFileHandle;
  // The journal of the lock file's changes, kept open across the openings
  // of every lock (engine/index/IdxJournal.h).
  idxjournal::Writer FJournal;
};
