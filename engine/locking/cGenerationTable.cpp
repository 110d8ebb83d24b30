/*
 * Keeps one 32-byte entry per index file (device and inode) in a shared mapped region, giving each
 * file a generation counter. Entries are found by linear probing from a hash. Entry looks the file
 * up without locking first and takes the lock table's mutex only to add it. Holds, Load and Step
 * then work on the entry number Entry returned. Since entries are never freed, a probe that
 * reaches a free slot proves the file has no entry.
 */
#include "engine/locking/cGenerationTable.h"

#include <atomic>
#include <cstring>

#include "engine/locking/cMutex.h"

namespace {

constexpr uint32_t kStateInUse = 1;
constexpr uint32_t kLockTableMutexWait = 10000;

// Starts at 1 and each constructed table takes the next value, so two table objects of one process
// get different serials.
std::atomic<uint64_t> g_next_serial{1};

uint32_t Hash(const platform::FileIdentity& file) {
  uint64_t h = file.inode * 0x9E3779B97F4A7C15ull ^ (file.device + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  // The upper 32 bits of the mixed value are reduced modulo kEntries (4096) to give the first slot
  // a probe looks at.
  return static_cast<uint32_t>(h >> 32) % cGenerationTable::kEntries;
}

}  // namespace

cGenerationTable::cGenerationTable(const AnsiString& name, const platform::MachineObjectScope& scope)
    : FMap(-1, kEntries * kEntrySize, name + ".gen", scope), FSerial(g_next_serial.fetch_add(1)) {}

uint8_t* cGenerationTable::At(int32_t entry) const {
  // No range check here: callers must pass 0..kEntries-1, so entry 5 is byte 160 of the view.
  return static_cast<uint8_t*>(FMap.View()) + static_cast<size_t>(entry) * kEntrySize;
}

bool cGenerationTable::Holds(int32_t entry, const platform::FileIdentity& file) const {
  if (entry < 0 || entry >= static_cast<int32_t>(kEntries)) return false;
  uint8_t* e = At(entry);
  // The acquire load pairs with the release store in Entry, so a reader that sees state 1 also
  // sees that entry's device and inode.
  if (std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(e)).load(std::memory_order_acquire) != kStateInUse)
    return false;
  return *reinterpret_cast<uint64_t*>(e + 8) == file.device && *reinterpret_cast<uint64_t*>(e + 16) == file.inode;
}

int32_t cGenerationTable::Search(const platform::FileIdentity& file, bool* free_found, int32_t* free_entry) const {
  *free_found = false;
  const uint32_t start = Hash(file);
  for (uint32_t i = 0; i < kEntries; ++i) {
    // Probing wraps around: with start 4095, the step i=1 looks at entry 0.
    const int32_t entry = static_cast<int32_t>((start + i) % kEntries);
    uint8_t* e = At(entry);
    if (std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(e)).load(std::memory_order_acquire) != kStateInUse) {
      // Entries are only ever added: the first free one ends the search.
      *free_found = true;
      *free_entry = entry;
      return -1;
    }
    if (Holds(entry, file)) return entry;
  }
  // All 4096 entries are in use and none matches, so free_found stays false: the table is full.
  return -1;
}

int32_t cGenerationTable::Entry(const platform::FileIdentity& file, cMutex& mutex) {
  bool free_found = false;
  int32_t free_entry = -1;
  int32_t entry = Search(file, &free_found, &free_entry);
  // The fast path without the mutex: the file was found, or the table is full.
  if (entry >= 0 || !free_found) return entry;
  // Added under the lock table's mutex, so two processes never add one file
  // twice; the state is written last, so a reader sees a whole entry.
  if (!mutex.Wait(kLockTableMutexWait)) return -1;
  // Searched again because another process may have added this file, or taken the free slot,
  // between the first search and the wait.
  entry = Search(file, &free_found, &free_entry);
  if (entry < 0 && free_found) {
    uint8_t* e = At(free_entry);
    std::memcpy(e + 8, &file.device, 8);
    std::memcpy(e + 16, &file.inode, 8);
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(e)).store(kStateInUse, std::memory_order_release);
    entry = free_entry;
  }
  mutex.Release();
  return entry;
}

uint64_t cGenerationTable::Load(int32_t entry) const {
  return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(At(entry) + 24)).load();
}

uint64_t cGenerationTable::Step(int32_t entry) {
  // fetch_add answers the old value, so a caller can compare it with the generation it saw before.
  return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(At(entry) + 24)).fetch_add(1);
}
