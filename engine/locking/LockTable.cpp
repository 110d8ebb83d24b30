#include "engine/locking/LockTable.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/Ticks.h"
#include "engine/locking/cLockArray.h"
#include "engine/net/NetworkRecord.h"
#include "platform/ipc/named_object.h"
#include "platform/ipc/object_place.h"
#include "platform/win/win_error.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.uidxfile.lockobject"); }

constexpr uint32_t kSlotWait = 60000;

// Made on first use, freed by FreeLockObject (library unload).
cMapLockArray* g_table = nullptr;
// The scope set by SetLockTableScope; nullptr: the platform root's.
platform::MachineObjectScope* g_scope = nullptr;
// The place of the lock file's objects, held while the scope is set (local
// mode; nullptr: none).
platform::ObjectPlaceHold* g_place = nullptr;
// Tables removed from /dev/shm that this process left while others may still
// hold slots on them (see the header).
std::vector<cMapLockArray*>* g_left = nullptr;
uint64_t g_taken = 0;

// The table is left: the next LockObject opens the one of its name.
void LeaveTable() {
  Log()->info("Locktabelle aus dem gemeinsamen Speicher entfernt, sie wird neu geoeffnet");
  if (g_left == nullptr) g_left = new std::vector<cMapLockArray*>();
  g_left->push_back(std::exchange(g_table, nullptr));
}

// Whether a living holder (of another process: this one holds none there)
// has a slot on the table; the first such slot in *index.
bool HeldByTheLiving(const cMapLockArray& table, int* index) {
  for (int k = 1; k <= cLockArray::kSlots; ++k) {
    if (table.Poll(k) != 0 && table.HolderAlive(k)) {
      *index = k;
      return true;
    }
  }
  return false;
}

// Waits until no living holder has a slot on any table this process left,
// and lets those tables go; false when one still does after the wait.
bool WaitForLeftTables(uint32_t start) {
  while (g_left != nullptr) {
    cMapLockArray* table = g_left->back();
    int k = 0;
    while (HeldByTheLiving(*table, &k)) {
      if (TicksSince(start) > kSlotWait) return false;
      PumpMessages();
      table->WaitWhileHolding(k, table->Poll(k));
    }
    g_left->pop_back();
    delete table;
    if (g_left->empty()) delete std::exchange(g_left, nullptr);
  }
  return true;
}

}  // namespace

cMapLockArray& LockObject() {
  if (g_table == nullptr)
    g_table = new cMapLockArray("QELVornixsLock", g_scope != nullptr ? *g_scope : platform::DefaultObjectScope());
  return *g_table;
}

bool TakeTransactionSlot(int64_t instance, int32_t key, bool shared) {
  const uint32_t start = EngineTickCount();
  for (;;) {
    cMapLockArray& table = LockObject();
    const bool first = !table.HoldsSlots();
    if (!(shared ? TableLockShared(table, instance, key) : TableLock(table, instance, key))) return false;
    ++g_taken;
    // A slot on a table the process already holds slots on stays there; the
    // first one is looked at (in the objects folder without a system call).
    if (!first || table.StillNamed()) break;
    TableUnlock(table, instance, key);
    LeaveTable();
    if (TicksSince(start) > kSlotWait) return false;
  }
  if (WaitForLeftTables(start)) return true;
  ReleaseTransactionSlot(instance, key);
  return false;
}

void ReleaseTransactionSlot(int64_t instance, int32_t key) { TableUnlock(LockObject(), instance, key); }

uint64_t TransactionSlotsTaken() { return g_taken; }

bool SetLockTableScope(const AnsiString& lock_file, std::string* refusal) {
  const std::string path = AnsiToUtf8(lock_file);
  platform::MachineObjectScope scope;
  const bool of_file = platform::SharedFileObjectScope(path, &scope);
  if (!of_file) scope = platform::DefaultObjectScope();
  if (g_scope != nullptr && *g_scope == scope) return true;
  FreeLockObject();
  if (of_file && !NetworkIsInstalled()) {
    auto place = std::make_unique<platform::ObjectPlaceHold>();
    if (!place->Hold(path, scope.file, refusal)) {
      if (refusal != nullptr && refusal->empty())
        *refusal = "Objekte von " + path + " nicht angelegt (Fehler " + std::to_string(platform::GetLastError()) + ")";
      return false;
    }
    g_place = place.release();
  }
  g_scope = new platform::MachineObjectScope(scope);
  return true;
}

void FreeLockObject() {
  // The table before the place of its objects.
  delete std::exchange(g_table, nullptr);
  delete std::exchange(g_place, nullptr);
  delete std::exchange(g_scope, nullptr);
  if (g_left != nullptr)
    for (cMapLockArray* table : *g_left) delete table;
  delete std::exchange(g_left, nullptr);
}
