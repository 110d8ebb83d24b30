#include "engine/locking/cLockArray.h"

#include <atomic>

#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/Ticks.h"
#include "platform/ui_hooks.h"
#include "platform/win_error.h"

namespace {

constexpr uint32_t kTableLockTimeout = 60000;
// The table's mutex guards a few loads and stores. A holder that keeps it
// longer is alive and slow (a busy machine, a stopped program): it is waited
// for as long as a held slot is, the table's dead-lock time-out. One that
// died leaves it to the next waiter at once (a robust mutex).
constexpr uint32_t kTableMutexWait = kTableLockTimeout;
constexpr int kMaxPolls = 30001;
// The longest real sleep of one poll; a release wakes the sleeper at once.
constexpr uint32_t kPollSleepMicroseconds = 1000;
constexpr int kLivenessCheckEvery = 8;

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.uidxfile.lockobject"); }

// Holds the table's mutex for a scope.
class TableGuard {
 public:
  explicit TableGuard(cMapLockArray& table) : FTable(table) { FTable.Lock(); }
  ~TableGuard() {
    if (FLocked) FTable.Unlock();
  }
  void Unlock() {
    FTable.Unlock();
    FLocked = false;
  }
  void Relock() {
    FTable.Lock();
    FLocked = true;
  }

 private:
  cMapLockArray& FTable;
  bool FLocked = true;
};

AnsiString InstanceText(const Exception& e, int64_t instance, int32_t key) {
  return UnicodeToAnsi(e.Message()) + " Instance : " + std::to_string(instance) +
         " FileNo   : " + std::to_string(key) + "\r\n";
}

}  // namespace

// ---- cLockArray ----

bool cLockArray::Add(int32_t value) {
  for (int k = 1; k <= kSlots; ++k) {
    if (Get(k) == 0) {
      Set(k, value);
      return true;
    }
  }
  return false;
}

bool cLockArray::Remove(int32_t value) {
  int k = Find(value);
  if (k < 0) return false;
  Set(k, 0);
  return true;
}

int cLockArray::Find(int32_t value) {
  for (int k = 1; k <= kSlots; ++k)
    if (Get(k) == value) return k;
  return -1;
}

// ---- cMapLockArray ----

static_assert(3 * cLockArray::kSlots * sizeof(int32_t) <= cMapLockArray::kMutexOffset);

cMapLockArray::cMapLockArray(const AnsiString& name, const platform::MachineObjectScope& scope)
    : FMap(-1, kTableBytes, name, scope, /*keep_descriptor=*/true), FMutex(name, FMap.Memory(), kMutexOffset) {
  FMutex.FDefaultWait = kTableMutexWait;
  if (!FMarks.OpenOn(FMap.Memory()) || !TakeProcessMark())
    throw EFileMap(AnsiToUnicode("Error " + std::to_string(platform::GetLastError()) + " on Create Map " + name +
                                 " Handle:0"));
}

bool cMapLockArray::TakeProcessMark() {
  TableGuard guard(*this);
  const int64_t mark = FMarks.TakeAny(kProcessMarkBase, kProcessMarks);
  if (mark < 0) return false;
  FOwnerId = static_cast<int32_t>(mark - kProcessMarkBase + 1);
  // Whoever held this mark before has gone: what it still holds is free.
  std::array<bool, kSlots + 1> cleared{};
  for (int k = 1; k <= kSlots; ++k) {
    if (Get(k) != 0 && std::atomic_ref<int32_t>(*Owner(k)).load() == FOwnerId) {
      Set(k, 0);
      cleared[k] = true;
    }
  }
  guard.Unlock();
  for (int k = 1; k <= kSlots; ++k)
    if (cleared[k]) WakeWaiters(k);
  return true;
}

cMapLockArray::~cMapLockArray() {
  // Slots this table still holds are freed (its mark goes with the file).
  try {
    if (FMutex.Wait(kTableMutexWait)) {
      std::array<bool, kSlots + 1> cleared{};
      for (int k = 1; k <= kSlots; ++k) {
        if (FOurs[k] != 0 && Get(k) == FOurs[k]) {
          ClearSlot(k);
          cleared[k] = true;
        }
      }
      FMutex.Release();
      for (int k = 1; k <= kSlots; ++k)
        if (cleared[k]) WakeWaiters(k);
    }
  } catch (...) {
  }
}

void cMapLockArray::CheckIndex(int index) const {
  if (index < 1 || index > kSlots)
    throw EListError(AnsiToUnicode("Lock table index out of range: " + std::to_string(index)));
}

int32_t* cMapLockArray::Slot(int index) const { return static_cast<int32_t*>(FMap.View()) + (index - 1); }
int32_t* cMapLockArray::Sleepers(int index) const {
  return static_cast<int32_t*>(FMap.View()) + kSlots + (index - 1);
}
int32_t* cMapLockArray::Owner(int index) const {
  return static_cast<int32_t*>(FMap.View()) + 2 * kSlots + (index - 1);
}

int32_t cMapLockArray::Get(int index) {
  CheckIndex(index);
  return std::atomic_ref<int32_t>(*Slot(index)).load();
}

void cMapLockArray::Set(int index, int32_t value) {
  CheckIndex(index);
  std::atomic_ref<int32_t>(*Slot(index)).store(value);
}

void cMapLockArray::WakeWaiters(int index) const {
  CheckIndex(index);
  // The slot was cleared before (sequentially consistent): a sleeper that
  // counted itself later sees the cleared slot and does not sleep.
  if (std::atomic_ref<int32_t>(*Sleepers(index)).load() > 0) platform::WakeAllWaiting(Slot(index));
}

int32_t cMapLockArray::Poll(int index) const {
  CheckIndex(index);
  return std::atomic_ref<int32_t>(*Slot(index)).load();
}

void cMapLockArray::WaitWhileHolding(int index, int32_t value) const {
  CheckIndex(index);
  std::atomic_ref<int32_t> sleepers(*Sleepers(index));
  sleepers.fetch_add(1);
  platform::WaitWhileEqual(Slot(index), value, kPollSleepMicroseconds);
  sleepers.fetch_sub(1);
}

bool cMapLockArray::HolderAlive(int index) const {
  CheckIndex(index);
  if (FOurs[index] != 0) return true;
  const int32_t owner = std::atomic_ref<int32_t>(*Owner(index)).load();
  if (owner <= 0) return FMarks.HeldElsewhere(static_cast<uint32_t>(index));
  if (owner == FOwnerId) return false;  // ours, but this table did not add it: left by a dead holder of our mark
  return FMarks.HeldElsewhere(kProcessMarkBase + static_cast<uint32_t>(owner - 1));
}

bool cMapLockArray::HoldsSlots() const {
  for (int k = 1; k <= kSlots; ++k)
    if (FOurs[k] != 0) return true;
  return false;
}

void cMapLockArray::ClearSlot(int index) {
  Set(index, 0);
  FOurs[index] = 0;
}

bool cMapLockArray::Add(int32_t value) {
  for (int k = 1; k <= kSlots; ++k) {
    if (Get(k) != 0) continue;
    // The owner first: whoever sees the value also sees a live holder.
    std::atomic_ref<int32_t>(*Owner(k)).store(FOwnerId);
    FOurs[k] = value;
    Set(k, value);
    return true;
  }
  return false;
}

bool cMapLockArray::Remove(int32_t value) {
  int k = Find(value);
  if (k >= 0) {
    ClearSlot(k);
    return true;
  }
  // Not in the table (freed by someone else): forget it.
  for (int j = 1; j <= kSlots; ++j)
    if (FOurs[j] == value) FOurs[j] = 0;
  return false;
}

int cMapLockArray::ReclaimDead() {
  int freed = 0;
  for (int k = 1; k <= kSlots; ++k) {
    if (Get(k) != 0 && !HolderAlive(k)) {
      Set(k, 0);
      ++freed;
    }
  }
  return freed;
}

bool cMapLockArray::Renumber(int32_t old_value, int32_t new_value) {
  int k = Find(old_value);
  if (k < 0) return false;
  if (FOurs[k] == old_value) FOurs[k] = new_value;
  Set(k, new_value);
  return true;
}

void cMapLockArray::Lock() {
  if (!FMutex.Wait(kTableMutexWait)) throw cLockMutexExcept(u"Cannot Lock Mutex");
}

void cMapLockArray::Unlock() { FMutex.Release(); }

// ---- protocol ----

void PumpMessages() { platform::ProcessMessages(); }

bool TableLock(cMapLockArray& table, int64_t instance, int32_t key) {
  const uint32_t start = EngineTickCount();
  bool taken = false;
  try {
    do {
      bool may_be_free = false;
      {
        TableGuard guard(table);
        int k = table.Find(key);
        if (k >= 0 && !table.HolderAlive(k)) {
          table.ReclaimDead();
          k = table.Find(key);
        }
        if (k >= 0) {
          // Held: poll the slot without the mutex until it changes.
          guard.Unlock();
          int polls = 0;
          while (table.Poll(k) == key && polls < kMaxPolls && TicksSince(start) <= kTableLockTimeout) {
            // A holder that died never clears its slot: look at its mark now and then.
            if (polls % kLivenessCheckEvery == kLivenessCheckEvery - 1 && !table.HolderAlive(k)) break;
            PumpMessages();
            table.WaitWhileHolding(k, key);
            ++polls;
          }
          may_be_free = table.Poll(k) != key || !table.HolderAlive(k);
          guard.Relock();
          if (may_be_free && table.Find(key) >= 0) table.ReclaimDead();
        } else {
          may_be_free = true;
        }
        if (may_be_free && table.Find(key) < 0) {
          taken = table.Add(key);
          if (!taken && table.ReclaimDead() > 0) taken = table.Add(key);
        }
      }
      if (!taken && !may_be_free) continue;  // the poll ended on time or poll count: check the clock
      if (!taken) {
        // All slots taken by other files: wait a moment before trying again.
        PumpMessages();
        platform::PauseBetweenAttempts();
      }
    } while (!taken && TicksSince(start) <= kTableLockTimeout);
  } catch (const Exception& e) {
    ReportWithPlace(Log(), InstanceText(e, instance, key), "LockFile");
    throw;
  }
  return taken;
}

void TableUnlock(cMapLockArray& table, int64_t instance, int32_t key) {
  try {
    int index = -1;
    {
      TableGuard guard(table);
      index = table.Find(key);
      if (!table.Remove(key)) ReportWithPlace(Log(), "UnlockHandle not found", "UnlockFile");
    }
    // Woken after the mutex is free again, so that the waiter can take it at once.
    if (index > 0) table.WakeWaiters(index);
  } catch (const Exception& e) {
    ReportWithPlace(Log(), InstanceText(e, instance, key), "Unlock");
    throw;
  }
}

void TableRenumber(cMapLockArray& table, int32_t old_number, int32_t new_number) {
  TableGuard guard(table);
  table.Renumber(old_number, new_number);
}
