// The users logged in to an installation: one slot per registered task in
// the user slot file, kept active by a lock in the record lock file.
//
// USER SLOT FILE FORMAT ("curusers.lok", the name lower-cased, in the folder
// of the task's lock file): 308-byte slots from offset 0, no header; a
// trailing part shorter than a slot is ignored and cut off at the next
// rewrite.
//
//   offset  size  field
//        0     4  int32 LE instance number: 1 for the first login of the same
//                 user, computer and program, 2 for a second at the same
//                 time, ...
//        4     4  int32 LE user id (a new slot: the highest id kept + 1)
//        8   100  user name, 8-bit text, blank-padded, cut at 100 bytes
//      108   100  computer name, the same form
//      208   100  program name, the same form
//
// The file is read and rewritten whole (the active slots, then cut to
// n x 308 bytes) while its byte 0 is region-locked (exclusive, 500 ms wait).
//
// A slot is active while its user key is locked in the record lock file
// (engine/data/LockFile.h) under file number 23117 by the task that logged
// in: the int32 LE instance number, then user, computer and program name,
// each without trailing blanks, the whole cut to 255 bytes. A slot whose key
// can be locked belongs to no living task (its holder ended or died) and is
// dropped; its id may be given out again.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/text.h"

class LockFile;

struct cUserSlot {
  int32_t instance = 0;
  int32_t id = 0;
  AnsiString user;      // as stored: at most 100 bytes, trailing blanks dropped
  AnsiString computer;
  AnsiString program;
  AnsiString UserKey() const;
};

class cUserLoginHandler {
 public:
  static constexpr int32_t kSlotSize = 308;
  static constexpr int32_t kNameSize = 100;
  static constexpr int64_t kWait = 500;

  // The handler of the process (made on first use) and its end.
  static cUserLoginHandler& Instance();
  static void Free();

  // How long a login or logout tries again while other programs hold the
  // user file (milliseconds of the engine's clock).
  static constexpr uint32_t kLoginPeriod = 60000;
  // Login's answer besides a slot id (1 and up): no slot could be had, the
  // registration fails.
  static constexpr int32_t kLoginFailed = -2;

  // Logs the task's user in: answers the new slot's id or kLoginFailed.
  // While others hold the user file the login is tried again for
  // kLoginPeriod. A user file this process cannot write (rights, owner, a
  // read-only file system) gives no slot: reported with the file's name and
  // the cause. With the slot, the counter of active applications is
  // set to the number of active slots while the user file is still locked
  // (*counted), so it never comes from a failed step; a counter this process
  // cannot write ("VORNIXS.APP": rights, owner, a read-only file system)
  // gives no slot either (the slot goes again, reported with the counter's
  // name and the cause).
  int32_t Login(int32_t task, LockFile& lock, const AnsiString& lock_file, const AnsiString& user,
                const AnsiString& computer, const AnsiString& program, bool* counted);
  // Gives the slot up (nothing for an id below 1) and sets the counter of
  // active applications to the slots left; true when the task was counted
  // off that way.
  bool Logout(int32_t task, LockFile& lock, const AnsiString& lock_file, int32_t id);
  // The number of active slots other than own_id, probed one by one (the
  // counter of active applications can be wrong, the slots cannot); an
  // answer above 0 when the user file cannot be had.
  int32_t OthersActive(int32_t task, LockFile& lock, const AnsiString& lock_file, int32_t own_id);
  // The number of active users after the last login or logout.
  int32_t ActiveUsers() const { return FActiveUsers; }

  static AnsiString SlotFileName(const AnsiString& lock_file);
  // The slots of a file's bytes, and the bytes of slots.
  static std::vector<cUserSlot> DecodeSlots(const AnsiString& bytes);
  static AnsiString EncodeSlots(const std::vector<cUserSlot>& slots);

 private:
  int32_t FActiveUsers = 0;
};
