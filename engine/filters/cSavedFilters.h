// Filter chains that a caller detached from an opened file (IdxNewFilter) to
// put them back later (IdxSetOldFilter).
//
// The caller holds a 32-bit handle for a detached chain. The handle is a
// number given out by a running counter of the file (1, 2, 3, ...), never an
// address: an unknown number finds nothing and is refused, and a chain that
// is never put back is freed with the file. T is what one handle stands for
// (one chain of a record file, or the chains of both parts of a linked file).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

template <typename T>
class cSavedFilters {
 public:
  // Keeps the entry and answers its handle (> 0).
  int32_t Keep(T entry) {
    do {
      FCounter = FCounter >= INT32_MAX ? 1 : FCounter + 1;
    } while (FEntries.count(FCounter) != 0);
    FEntries.emplace(FCounter, std::move(entry));
    return FCounter;
  }
  // The entry of the handle, removed from the store; nothing when the
  // handle is unknown.
  std::optional<T> Take(int32_t handle) {
    auto it = FEntries.find(handle);
    if (it == FEntries.end()) return std::nullopt;
    std::optional<T> entry(std::move(it->second));
    FEntries.erase(it);
    return entry;
  }
  size_t Size() const { return FEntries.size(); }
  void Clear() { FEntries.clear(); }

 private:
  int32_t FCounter = 0;
  std::map<int32_t, T> FEntries;
};
