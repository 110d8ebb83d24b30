#include "engine/locking/cLockArray.h"

#include <atomic>

#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/Ticks.h"
#include "platform/ui_hooks.h"
#include "platform/win/win_error.h"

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
// How long a waiter polls the entry's change count before it sleeps: longer
// than a change usually holds a file (a rewrite's writes take some tens of
// microseconds), far shorter than a sleep and a wake-up cost under load.
constexpr uint32_t kSpinMicroseconds = 50;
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

namespace {

// The words of an entry (see the header).
constexpr int kKeyWord = 0;
constexpr int kWriterWord = 1;
constexpr int kFreedKeyWord = 2;
constexpr int kWaitingWord = 3;
constexpr int kChangesWord = 4;
constexpr int kSleepersWord = 5;
constexpr int kFirstReaderWord = 8;
// The words of the earlier layout: its slots, sleepers and owners.
constexpr uint32_t kEarlierSlots = 0;
constexpr uint32_t kEarlierSleepers = 80;
constexpr uint32_t kEarlierOwners = 160;

std::atomic_ref<int32_t> At(int32_t* word) { return std::atomic_ref<int32_t>(*word); }

}  // namespace

static_assert(kFirstReaderWord + cMapLockArray::kReaderPlaces <= cMapLockArray::kEntryWords);
static_assert(cMapLockArray::kVersionOffset >= 3 * cLockArray::kSlots * sizeof(int32_t));
static_assert(cMapLockArray::kTableBytes <= cMapLockArray::kProcessMarkBase);

cMapLockArray::cMapLockArray(const AnsiString& name, const platform::MachineObjectScope& scope)
    : FMap(-1, kTableBytes, name, scope, /*keep_descriptor=*/true), FMutex(name, FMap.Memory(), kMutexOffset) {
  FMutex.FDefaultWait = kTableMutexWait;
  if (!FMarks.OpenOn(FMap.Memory()))
    throw EFileMap(AnsiToUnicode("Error " + std::to_string(platform::GetLastError()) + " on Create Map " + name +
                                 " Handle:0"));
  TableGuard guard(*this);
  CheckLayout(name);
  if (!TakeProcessMark())
    throw EFileMap(AnsiToUnicode("Error " + std::to_string(platform::GetLastError()) + " on Create Map " + name +
                                 " Handle:0"));
}

void cMapLockArray::CheckLayout(const AnsiString& name) {
  // Held before anything is looked at: from now on a program of the earlier
  // layout finds the retired slots alive and takes none.
  const bool fenced = FMarks.HoldShared(1, kSlots);
  const uint32_t version = static_cast<uint32_t>(At(Word(kVersionOffset)).load());
  bool retired = true;
  for (int k = 1; k <= kSlots; ++k)
    if (At(Word(kEarlierSlots + 4 * (k - 1))).load() != kRetiredSlot) retired = false;
  if (fenced && version == kLayoutVersion && retired) return;
  if (fenced && !FMarks.AnyHeldElsewhere(kProcessMarkBase, kProcessMarks)) {
    // Nobody else uses the table: it is made over into this layout.
    for (uint32_t offset = kEntriesOffset; offset < kTableBytes; offset += 4) At(Word(offset)).store(0);
    for (int k = 1; k <= kSlots; ++k) {
      At(Word(kEarlierOwners + 4 * (k - 1))).store(0);
      At(Word(kEarlierSleepers + 4 * (k - 1))).store(0);
      At(Word(kEarlierSlots + 4 * (k - 1))).store(kRetiredSlot);
    }
    At(Word(kVersionOffset)).store(static_cast<int32_t>(kLayoutVersion));
    return;
  }
  const uint32_t theirs = version == kLayoutVersion || version == 0 ? 1 : version;
  throw cLockLayoutExcept(AnsiToUnicode(
      "Die Sperrtabelle " + name + " wird von Programmen mit einer anderen Version der Satzverwaltung benutzt (Aufbau " +
      std::to_string(theirs) + ", dieses Programm: Aufbau " + std::to_string(kLayoutVersion) +
      "); bitte alle Programme dieser Daten beenden und neu starten"));
}

bool cMapLockArray::TakeProcessMark() {
  const int64_t mark = FMarks.TakeAny(kProcessMarkBase, kProcessMarks);
  if (mark < 0) return false;
  FOwnerId = static_cast<int32_t>(mark - kProcessMarkBase + 1);
  // Whoever held this mark before has gone: what it still holds is free.
  for (int k = 1; k <= kSlots; ++k)
    if (ClearHolds(k, FOwnerId) > 0) WakeWaiters(k);
  return true;
}

cMapLockArray::~cMapLockArray() {
  // Holds this table still has are given back (its mark goes with the file).
  try {
    if (FMutex.Wait(kTableMutexWait)) {
      std::array<bool, kSlots + 1> released{};
      for (int k = 1; k <= kSlots; ++k) {
        while (Release(k)) released[k] = true;
        if (At(Entry(k) + kWaitingWord).load() == FOwnerId || FPending[k]) {
          StopWaiting(k);
          released[k] = true;
        }
      }
      FMutex.Release();
      for (int k = 1; k <= kSlots; ++k)
        if (released[k]) WakeWaiters(k);
    }
  } catch (...) {
  }
}

void cMapLockArray::CheckIndex(int index) const {
  if (index < 1 || index > kSlots)
    throw EListError(AnsiToUnicode("Lock table index out of range: " + std::to_string(index)));
}

int32_t* cMapLockArray::Word(uint32_t offset) const {
  return reinterpret_cast<int32_t*>(static_cast<char*>(FMap.View()) + offset);
}

int32_t* cMapLockArray::Entry(int index) const {
  return Word(kEntriesOffset + static_cast<uint32_t>(index - 1) * kEntryWords * 4);
}

int32_t cMapLockArray::Get(int index) {
  CheckIndex(index);
  return At(Entry(index) + kKeyWord).load();
}

void cMapLockArray::Set(int index, int32_t value) {
  CheckIndex(index);
  At(Entry(index) + kKeyWord).store(value);
}

int32_t cMapLockArray::Poll(int index) const {
  CheckIndex(index);
  return At(Entry(index) + kKeyWord).load();
}

int32_t cMapLockArray::Changes(int index) const {
  CheckIndex(index);
  return At(Entry(index) + kChangesWord).load();
}

void cMapLockArray::WaitForChange(int index, int32_t changes, bool poll_first) const {
  CheckIndex(index);
  int32_t* word = Entry(index) + kChangesWord;
  if (poll_first && platform::SpinWhileEqual(word, changes, kSpinMicroseconds)) return;
  std::atomic_ref<int32_t> sleepers(Entry(index)[kSleepersWord]);
  sleepers.fetch_add(1);
  platform::WaitWhileEqual(word, changes, kPollSleepMicroseconds);
  sleepers.fetch_sub(1);
}

void cMapLockArray::WakeWaiters(int index) const {
  CheckIndex(index);
  // The change count was stepped before (sequentially consistent): a
  // sleeper that counted itself later sees the new count and does not sleep.
  if (At(Entry(index) + kSleepersWord).load() > 0) platform::WakeAllWaiting(Entry(index) + kChangesWord);
}

void cMapLockArray::WaitWhileHolding(int index, int32_t value) const {
  const int32_t changes = Changes(index);
  if (Poll(index) == value) WaitForChange(index, changes);
}

bool cMapLockArray::OwnerAlive(int32_t owner) const {
  if (owner <= 0) return false;
  if (owner == FOwnerId) return true;
  return FMarks.HeldElsewhere(kProcessMarkBase + static_cast<uint32_t>(owner - 1));
}

bool cMapLockArray::HolderAlive(int index) const {
  CheckIndex(index);
  int32_t* e = Entry(index);
  if (FExclusive[index] || FShared[index] > 0) return true;
  if (OwnerAlive(At(e + kWriterWord).load())) return true;
  for (uint32_t p = 0; p < kReaderPlaces; ++p)
    if (OwnerAlive(At(e + kFirstReaderWord + p).load())) return true;
  return false;
}

bool cMapLockArray::AllAlive(int index) const {
  CheckIndex(index);
  int32_t* e = Entry(index);
  for (int word : {kWriterWord, kWaitingWord}) {
    const int32_t owner = At(e + word).load();
    if (owner != 0 && !OwnerAlive(owner)) return false;
  }
  for (uint32_t p = 0; p < kReaderPlaces; ++p) {
    const int32_t owner = At(e + kFirstReaderWord + p).load();
    if (owner != 0 && !OwnerAlive(owner)) return false;
  }
  return true;
}

bool cMapLockArray::HoldsSlots() const {
  for (int k = 1; k <= kSlots; ++k)
    if (FExclusive[k] || FShared[k] > 0) return true;
  return false;
}

bool cMapLockArray::AnyReader(const int32_t* entry) const {
  for (uint32_t p = 0; p < kReaderPlaces; ++p)
    if (std::atomic_ref<int32_t>(const_cast<int32_t&>(entry[kFirstReaderWord + p])).load() != 0) return true;
  return false;
}

void cMapLockArray::FreeIfEmpty(int index) {
  int32_t* e = Entry(index);
  const int32_t key = At(e + kKeyWord).load();
  if (key == 0 || At(e + kWriterWord).load() != 0 || At(e + kWaitingWord).load() != 0 || AnyReader(e)) return;
  // The key first, the places after: a reader that took a place meanwhile
  // is seen here, or sees kFreeing and leaves. The key is kept aside for a
  // program killed in between (RepairFreeing).
  At(e + kFreedKeyWord).store(key);
  At(e + kKeyWord).store(kFreeing);
  At(e + kKeyWord).store(AnyReader(e) ? key : 0);
}

void cMapLockArray::RepairFreeing() {
  for (int k = 1; k <= kSlots; ++k) {
    int32_t* e = Entry(k);
    if (At(e + kKeyWord).load() == kFreeing) At(e + kKeyWord).store(AnyReader(e) ? At(e + kFreedKeyWord).load() : 0);
  }
}

bool cMapLockArray::GiveBackAPlace(int32_t* entry) {
  // Any place of this table will do: the places of its tasks are alike, and
  // while one of them is in (or on its way in) one place stays taken.
  for (uint32_t p = 0; p < kReaderPlaces; ++p) {
    int32_t mine = FOwnerId;
    if (At(entry + kFirstReaderWord + p).compare_exchange_strong(mine, 0)) return true;
  }
  return false;
}

int cMapLockArray::ClearHolds(int index, int32_t owner) {
  int32_t* e = Entry(index);
  if (At(e + kKeyWord).load() == 0) return 0;
  auto gone = [&](int32_t o) { return o != 0 && (owner != 0 ? o == owner : !OwnerAlive(o)); };
  int cleared = 0;
  for (int word : {kWriterWord, kWaitingWord}) {
    if (gone(At(e + word).load())) {
      At(e + word).store(0);
      ++cleared;
    }
  }
  for (uint32_t p = 0; p < kReaderPlaces; ++p) {
    int32_t o = At(e + kFirstReaderWord + p).load();
    // A living reader may take or leave a place meanwhile: only the dead
    // owner's value is cleared.
    if (gone(o) && At(e + kFirstReaderWord + p).compare_exchange_strong(o, 0)) ++cleared;
  }
  if (cleared > 0) {
    At(e + kChangesWord).fetch_add(1);
    FreeIfEmpty(index);
  }
  return cleared;
}

cMapLockArray::Take cMapLockArray::TryTake(int32_t key, bool exclusive, int* index, bool claims, int64_t instance,
                                           int32_t* changes) {
  RepairFreeing();
  int k = Find(key);
  if (k < 0) {
    k = Find(0);
    if (k < 0) {
      // Entries nobody holds or waits for keep their files: freed now.
      for (int j = 1; j <= kSlots; ++j) FreeIfEmpty(j);
      k = Find(0);
    }
    *index = k;
    if (k < 0) return Take::kFull;
    At(Entry(k) + kKeyWord).store(key);
  }
  *index = k;
  // The count before the look at the places: a reader leaves without the
  // mutex, and its step after the look must end the caller's wait.
  if (changes != nullptr) *changes = Changes(k);
  if (!exclusive) return TryTakeShared(key, k);
  int32_t* e = Entry(k);
  const int32_t writer = At(e + kWriterWord).load();
  const int32_t waiting = At(e + kWaitingWord).load();
  const bool mine = writer == FOwnerId && FPending[k] && FPendingInstance[k] == instance;
  if (writer == 0) {
    // A free entry goes to the writer that asks first, waiting or not: a
    // hand-over to a sleeping waiter would leave the file idle until it
    // wakes. Readers in it: a short first wait lets them go on unhindered.
    if (!claims && AnyReader(e)) return Take::kBusy;
    // The word first, the places after (see the header).
    At(e + kWriterWord).store(FOwnerId);
    FPending[k] = true;
    FPendingInstance[k] = instance;
  } else if (!mine) {
    // Another writer holds or waits for the readers: the first writer
    // waiting behind it holds off the readers that come after it.
    if (waiting == 0 && claims) At(e + kWaitingWord).store(FOwnerId);
    return Take::kBusy;
  }
  if (AnyReader(e)) return Take::kBusy;  // pending until the readers in have left
  FPending[k] = false;
  if (At(e + kWaitingWord).load() == FOwnerId) At(e + kWaitingWord).store(0);
  FExclusive[k] = true;
  return Take::kTaken;
}

cMapLockArray::Take cMapLockArray::TryTakeShared(int32_t key, int k) {
  CheckIndex(k);
  int32_t* e = Entry(k);
  // A reader this table already has in the entry is never held off by a
  // pending or waiting writer (that writer waits for it; no writer holds the
  // entry beside it).
  auto held_off = [&] {
    return FShared[k].load() == 0 && (At(e + kWriterWord).load() != 0 || At(e + kWaitingWord).load() != 0);
  };
  if (At(e + kKeyWord).load() != key) return Take::kFull;
  if (held_off()) return Take::kBusy;
  for (uint32_t p = 0; p < kReaderPlaces; ++p) {
    int32_t free = 0;
    if (!At(e + kFirstReaderWord + p).compare_exchange_strong(free, FOwnerId)) continue;
    // The place first, the writer words and the key after (see the header).
    const bool ours = At(e + kKeyWord).load() == key;
    if (ours && !held_off()) {
      FShared[k].fetch_add(1);
      return Take::kTaken;
    }
    // A writer came (or the entry is being freed): a place of this table
    // goes again (another task of it may have given this one back as its
    // own), and a writer that saw it is told.
    GiveBackAPlace(e);
    At(e + kChangesWord).fetch_add(1);
    WakeWaiters(k);
    return ours ? Take::kBusy : Take::kFull;
  }
  return Take::kBusy;  // every place of a reader taken: wait for one to leave
}

bool cMapLockArray::Release(int index) {
  CheckIndex(index);
  int32_t* e = Entry(index);
  if (FExclusive[index]) {
    FExclusive[index] = false;
    if (At(e + kWriterWord).load() == FOwnerId) At(e + kWriterWord).store(0);
    At(e + kChangesWord).fetch_add(1);
    FreeIfEmpty(index);
    return true;
  }
  // A shared hold: one of this table's places (any: they are alike). The
  // entry stays with its file (freed by a writer's release, or when the
  // table needs room).
  int held = FShared[index].load();
  do {
    if (held <= 0) return false;
  } while (!FShared[index].compare_exchange_weak(held, held - 1));
  GiveBackAPlace(e);
  At(e + kChangesWord).fetch_add(1);
  return true;
}

void cMapLockArray::StopWaiting(int index) {
  CheckIndex(index);
  int32_t* e = Entry(index);
  bool stopped = false;
  if (FPending[index]) {
    FPending[index] = false;
    if (At(e + kWriterWord).load() == FOwnerId && !FExclusive[index]) {
      At(e + kWriterWord).store(0);
      stopped = true;
    }
  }
  if (At(e + kWaitingWord).load() == FOwnerId) {
    At(e + kWaitingWord).store(0);
    stopped = true;
  }
  if (stopped) At(e + kChangesWord).fetch_add(1);
  FreeIfEmpty(index);
}

bool cMapLockArray::Add(int32_t value) {
  int k = -1;
  const Take got = TryTake(value, true, &k);
  if (got == Take::kBusy) StopWaiting(k);
  return got == Take::kTaken;
}

bool cMapLockArray::Remove(int32_t value) {
  const int k = Find(value);
  return k >= 0 && FExclusive[k] && Release(k);
}

int cMapLockArray::ReclaimDead() {
  int freed = 0;
  for (int k = 1; k <= kSlots; ++k) freed += ClearHolds(k, 0);
  return freed;
}

bool cMapLockArray::Renumber(int32_t old_value, int32_t new_value) {
  int k = Find(old_value);
  if (k < 0) return false;
  Set(k, new_value);
  return true;
}

void cMapLockArray::Lock() {
  if (!FMutex.Wait(kTableMutexWait)) throw cLockMutexExcept(u"Cannot Lock Mutex");
}

void cMapLockArray::Unlock() { FMutex.Release(); }

// ---- protocol ----

void PumpMessages() { platform::ProcessMessages(); }

namespace {

// A writer that gives up (its wait timed out, or failed): new readers and
// writers are no longer held off for it.
void GiveUpWriting(cMapLockArray& table, int32_t key) {
  int k = -1;
  {
    TableGuard guard(table);
    k = table.Find(key);
    if (k >= 0) table.StopWaiting(k);
  }
  if (k >= 0) table.WakeWaiters(k);
}

// A wait that failed (the host's message handler or the mutex raised)
// leaves no writer word behind that would keep the file from others.
void GiveUpAfterFailure(cMapLockArray& table, int32_t key) {
  try {
    GiveUpWriting(table, key);
  } catch (...) {
  }
}

// Takes the key's entry, alone or shared, as TableLock describes.
bool TakeEntry(cMapLockArray& table, int64_t instance, int32_t key, bool exclusive) {
  const uint32_t start = EngineTickCount();
  bool taken = false;
  try {
    for (bool first = true; !taken; first = false) {
      int k = -1;
      cMapLockArray::Take got = cMapLockArray::Take::kFull;
      int32_t changes = 0;
      // A reader first tries the file's entry without the mutex.
      if (!exclusive && (k = table.Find(key)) > 0) {
        changes = table.Changes(k);
        got = table.TryTakeShared(key, k);
      }
      if (got == cMapLockArray::Take::kFull) {
        TableGuard guard(table);
        got = table.TryTake(key, exclusive, &k, !first, instance, &changes);
        if (got == cMapLockArray::Take::kFull && table.ReclaimDead() > 0)
          got = table.TryTake(key, exclusive, &k, !first, instance, &changes);
      }
      if (got == cMapLockArray::Take::kTaken) {
        taken = true;
        break;
      }
      if (TicksSince(start) > kTableLockTimeout) break;
      if (got == cMapLockArray::Take::kFull) {
        // All entries taken by other files: wait a moment before trying again.
        PumpMessages();
        platform::PauseBetweenAttempts();
        continue;
      }
      // Busy: sleep until a holder leaves. A holder that died never leaves:
      // look at the marks now and then.
      bool dead = false;
      // The first wait is one poll: a writer then claims its preference.
      const int max_polls = first && exclusive ? 1 : kMaxPolls;
      for (int polls = 0; table.Changes(k) == changes && polls < max_polls && TicksSince(start) <= kTableLockTimeout;
           ++polls) {
        if (polls % kLivenessCheckEvery == kLivenessCheckEvery - 1 && !table.AllAlive(k)) {
          dead = true;
          break;
        }
        PumpMessages();
        // Most holds end within microseconds: the first wait polls.
        table.WaitForChange(k, changes, polls == 0);
      }
      if (dead) {
        TableGuard guard(table);
        table.ReclaimDead();
      }
    }
    if (!taken && exclusive) GiveUpWriting(table, key);
  } catch (const Exception& e) {
    if (exclusive && !taken) GiveUpAfterFailure(table, key);
    ReportWithPlace(Log(), InstanceText(e, instance, key), "LockFile");
    throw;
  } catch (...) {
    if (exclusive && !taken) GiveUpAfterFailure(table, key);
    throw;
  }
  return taken;
}

}  // namespace

bool TableLock(cMapLockArray& table, int64_t instance, int32_t key) { return TakeEntry(table, instance, key, true); }

bool TableLockShared(cMapLockArray& table, int64_t instance, int32_t key) {
  return TakeEntry(table, instance, key, false);
}

void TableUnlock(cMapLockArray& table, int64_t instance, int32_t key) {
  try {
    // A shared hold is given back without the mutex (its entry keeps the
    // key while the hold lasts).
    const int shared = table.Find(key);
    if (shared > 0 && !table.HoldsExclusive(shared) && table.Release(shared)) {
      table.WakeWaiters(shared);
      return;
    }
    int index = -1;
    {
      TableGuard guard(table);
      table.RepairFreeing();
      index = table.Find(key);
      if (index < 0 || !table.Release(index)) {
        ReportWithPlace(Log(), "UnlockHandle not found", "UnlockFile");
        index = -1;
      }
    }
    // Woken after the mutex is free again, so that a waiter can take it at once.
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
