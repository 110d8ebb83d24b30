#include "engine/tasks/cUserLoginHandler.h"

#include <algorithm>
#include <utility>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/EngineText.h"
#include "engine/base/Ticks.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/data/DataFile.h"
#include "engine/data/LockFile.h"
#include "engine/io/FileErrors.h"
#include "engine/io/cEngineWin32File.h"
#include "engine/keys/KeyHelpers.h"
#include "engine/tasks/cSemaphors.h"
#include "platform/write_refusal.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.vorxuser.userlist"); }

constexpr size_t kUserKeyMax = 255;

// Made on first use, freed by cUserLoginHandler::Free (library unload).
cUserLoginHandler* g_handler = nullptr;

AnsiString Field(const AnsiString& bytes, size_t at) {
  return engine_text::TrimRightChar(AnsiStringView(bytes).substr(at, cUserLoginHandler::kNameSize), ' ');
}

AnsiString Stored(const AnsiString& name) {
  return engine_text::TrimRightChar(AnsiStringView(name).substr(0, std::min<size_t>(name.size(), cUserLoginHandler::kNameSize)), ' ');
}

AnsiString ExceptionMessage(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return UnicodeToAnsi(own->Message());
  return Utf8ToAnsi(e.what());
}

// The open, locked user file and its slots.
struct UserFile {
  cEngineWin32File file;
  std::vector<cUserSlot> slots;
  AnsiString failure;  // why it could not be opened for writing
};

enum class UserFileState {
  kLocked,  // open for writing, byte 0 locked, slots read
  kBusy,    // byte 0 was not had within the wait: others are at it
  kFailed,  // it cannot be written (rights, owner, a read-only file
            // system) or used at all (a folder): nobody gets a slot
};

// Why the user file could not be opened for writing: the cause the file
// system tells (rights, read-only), else the open's own error.
AnsiString OpenFailure(const AnsiString& name, const std::exception& e) {
  const std::string cause = platform::WriteRefusalCause(AnsiToUtf8(name));
  return cause.empty() ? ExceptionMessage(e) : Utf8ToAnsi(cause);
}

// Steps 1 to 4 of a login or logout: open for writing, lock byte 0 and read
// the slots. A file that can only be read gives no slot to anyone: a task
// without its slot is invisible to the only-one-app lock and to repairs.
UserFileState OpenUserFile(const AnsiString& name, UserFile* f, const char* who) {
  try {
    f->file.OpenAlways(name, cUserLoginHandler::kWait);
  } catch (const std::exception& e) {
    f->failure = OpenFailure(name, e);
    Log()->error(AnsiString("cUserLoginHandler.") + who + ": cannot open " + name + ": " + f->failure);
    return UserFileState::kFailed;
  }
  try {
    f->file.LockRegion(0, 1, cUserLoginHandler::kWait);
  } catch (const std::exception&) {
    Log()->error(AnsiString("cUserLoginHandler.") + who + ": cannot lockExklusive");
    return UserFileState::kBusy;
  }
  const int64_t size = f->file.Size();
  AnsiString bytes = size > 0 ? f->file.ReadText(static_cast<uint32_t>(size)) : AnsiString();
  f->slots = cUserLoginHandler::DecodeSlots(bytes);
  return UserFileState::kLocked;
}

// Opens and locks the user file, trying again while others hold it, for at
// most kLoginPeriod.
UserFileState OpenUserFileWaiting(const AnsiString& name, UserFile* f, const char* who) {
  const uint32_t start = EngineTickCount();
  for (;;) {
    const UserFileState state = OpenUserFile(name, f, who);
    if (state != UserFileState::kBusy || TicksSince(start) > cUserLoginHandler::kLoginPeriod) return state;
    f->file.Close();
    platform::PauseBetweenAttempts();
  }
}

// Whether the slot's user key is held by a living task: this task tries to
// lock it, and releases it again when it could.
bool SlotActive(int32_t task, LockFile& lock, const cUserSlot& slot) {
  const AnsiString key = slot.UserKey();
  bool locked = lock.LockSatz(kUserKeyFileNo, key);
  if (locked) lock.UnLockSatz(kUserKeyFileNo, key);
  TakeWorkError(task);
  return !locked;
}

void Rewrite(UserFile& f) {
  AnsiString bytes = cUserLoginHandler::EncodeSlots(f.slots);
  f.file.SeekTo(0);
  f.file.WriteText(bytes);
  f.file.TruncateAt(static_cast<int64_t>(bytes.size()));
}

}  // namespace

AnsiString cUserSlot::UserKey() const {
  AnsiString key = IntAsKey(instance) + engine_text::TrimRightChar(user, ' ') +
                   engine_text::TrimRightChar(computer, ' ') + engine_text::TrimRightChar(program, ' ');
  if (key.size() > kUserKeyMax) key.resize(kUserKeyMax);
  return key;
}

cUserLoginHandler& cUserLoginHandler::Instance() {
  if (g_handler == nullptr) g_handler = new cUserLoginHandler();
  return *g_handler;
}

void cUserLoginHandler::Free() { delete std::exchange(g_handler, nullptr); }

AnsiString cUserLoginHandler::SlotFileName(const AnsiString& lock_file) {
  return LockFolderOf(lock_file) + "curusers.lok";
}

std::vector<cUserSlot> cUserLoginHandler::DecodeSlots(const AnsiString& bytes) {
  std::vector<cUserSlot> slots;
  for (size_t at = 0; at + kSlotSize <= bytes.size(); at += kSlotSize) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    cUserSlot s;
    s.instance = GetInt32LE(p);
    s.id = GetInt32LE(p + 4);
    s.user = Field(bytes, at + 8);
    s.computer = Field(bytes, at + 108);
    s.program = Field(bytes, at + 208);
    slots.push_back(s);
  }
  return slots;
}

AnsiString cUserLoginHandler::EncodeSlots(const std::vector<cUserSlot>& slots) {
  AnsiString bytes;
  for (const cUserSlot& s : slots) {
    bytes += IntAsKey(s.instance) + IntAsKey(s.id);
    for (const AnsiString* name : {&s.user, &s.computer, &s.program})
      bytes += engine_text::PadRight(*name, kNameSize, ' ', true);
  }
  return bytes;
}

int32_t cUserLoginHandler::Login(int32_t task, LockFile& lock, const AnsiString& lock_file, const AnsiString& user,
                                 const AnsiString& computer, const AnsiString& program, bool* counted) {
  *counted = false;
  try {
    UserFile f;
    switch (OpenUserFileWaiting(SlotFileName(lock_file), &f, "Login")) {
      case UserFileState::kFailed:
        ShowError(Log(), "Keine Anmeldung: " + SlotFileName(lock_file) + " nicht beschreibbar: " + f.failure,
                  "cUsers.Login");
        return kLoginFailed;
      case UserFileState::kBusy:
        return kLoginFailed;
      case UserFileState::kLocked:
        break;
    }
    std::vector<cUserSlot> kept;
    int32_t highest = 0;
    for (const cUserSlot& s : f.slots) {
      if (!SlotActive(task, lock, s)) continue;
      kept.push_back(s);
      highest = std::max(highest, s.id);
    }
    cUserSlot mine;
    mine.id = highest + 1;
    mine.user = Stored(user);
    mine.computer = Stored(computer);
    mine.program = Stored(program);
    mine.instance = 1;
    auto taken = [&] {
      return std::any_of(kept.begin(), kept.end(), [&](const cUserSlot& s) { return s.UserKey() == mine.UserKey(); });
    };
    while (taken()) ++mine.instance;
    int32_t result = kLoginFailed;
    if (!lock.LockSatz(kUserKeyFileNo, mine.UserKey())) {
      TakeWorkError(task);
      ShowError(Log(), "Cannot Lock", "cUsers.Login");
    } else {
      const std::vector<cUserSlot> before = f.slots;
      kept.push_back(mine);
      f.slots = kept;
      Rewrite(f);
      // Counted while the slots are locked, so the count is the slots'. A
      // program that cannot count itself gets no slot either: it would
      // leave the counter wrong for every program (one too few while it
      // runs, one too many after it quits, so the only-one-app lock is given
      // or refused wrongly) until a program that can write it logs in or out.
      AnsiString failure;
      if (cSemaphors::Write(lock_file, kActiveAppCounter, static_cast<int32_t>(kept.size()), true, &failure)) {
        result = mine.id;
        FActiveUsers = static_cast<int32_t>(kept.size());
        *counted = true;
      } else {
        f.slots = before;
        Rewrite(f);
        lock.UnLockSatz(kUserKeyFileNo, mine.UserKey());
        TakeWorkError(task);
        ShowError(Log(),
                  "Keine Anmeldung: " + cSemaphors::FileName(lock_file, kActiveAppCounter) + " nicht beschreibbar: " +
                      failure,
                  "cUsers.Login");
      }
    }
    f.file.UnlockRegion(0, 1);
    f.file.Close();
    return result;
  } catch (const std::exception& e) {
    Log()->error("cUserLoginHandler.Login");
    Log()->error(ExceptionMessage(e));
    return kLoginFailed;
  }
}

bool cUserLoginHandler::Logout(int32_t task, LockFile& lock, const AnsiString& lock_file, int32_t id) {
  if (id < 1) return false;
  try {
    UserFile f;
    if (OpenUserFileWaiting(SlotFileName(lock_file), &f, "Logout") != UserFileState::kLocked) return false;
    // The task's own slot is its own: only the others are probed (a probe
    // of its own key through its own lock file would relocate the lock).
    std::vector<cUserSlot> kept;
    const cUserSlot* own = nullptr;
    for (const cUserSlot& s : f.slots) {
      if (s.id == id && own == nullptr) {
        own = &s;
        kept.push_back(s);
      } else if (SlotActive(task, lock, s)) {
        kept.push_back(s);
      }
    }
    if (own == nullptr) throw EVornixsInvalidUserId(AnsiToUnicode("Ung\xFCltige UserId " + std::to_string(id)));
    auto mine = std::find_if(kept.begin(), kept.end(), [id](const cUserSlot& s) { return s.id == id; });
    if (!lock.UnLockSatz(kUserKeyFileNo, mine->UserKey())) {
      TakeWorkError(task);
      ShowError(Log(), "Cannot unlock", "cUsers.Logout");
    }
    kept.erase(mine);
    f.slots = kept;
    Rewrite(f);
    FActiveUsers = static_cast<int32_t>(kept.size());
    const bool counted = cSemaphors::Write(lock_file, kActiveAppCounter, FActiveUsers, true);
    f.file.UnlockRegion(0, 1);
    f.file.Close();
    return counted;
  } catch (const std::exception& e) {
    Log()->error("cUserLoginHandler.Logout");
    Log()->error(ExceptionMessage(e));
    return false;
  }
}

int32_t cUserLoginHandler::OthersActive(int32_t task, LockFile& lock, const AnsiString& lock_file, int32_t own_id) {
  try {
    UserFile f;
    if (OpenUserFileWaiting(SlotFileName(lock_file), &f, "OthersActive") != UserFileState::kLocked)
      return 1;  // cannot tell: taken as others being there
    int32_t others = 0;
    for (const cUserSlot& s : f.slots)
      if (s.id != own_id && SlotActive(task, lock, s)) ++others;
    f.file.UnlockRegion(0, 1);
    f.file.Close();
    return others;
  } catch (const std::exception& e) {
    Log()->error("cUserLoginHandler.OthersActive");
    Log()->error(ExceptionMessage(e));
    return 1;
  }
}
