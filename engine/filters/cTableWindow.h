// The window of a scrolling table view (IdxExtTableInitFunc): while a walk
// goes through the entries of a key range, the window keeps the last
// `capacity` entries up to the current key (and the first one beyond it when
// the current key itself is not in the range), so that the view can show a
// page of rows around the current record without a second walk.
//
// Offer every entry of the walk in order (ordinal from 1, its key in the
// index's normalised form, its record position, and for a linked file the
// part it comes from); then Choose the top row.
#pragma once

#include <cstdint>
#include <deque>

#include "core/text/text.h"

class cTableWindow {
 public:
  struct Entry {
    int32_t ordinal = 0;
    int32_t position = 0;
    AnsiString key;
    bool shared = false;  // linked files: the entry comes from the shared part
  };

  // capacity >= 1; target: the current key in normalised form (empty when
  // none is given).
  cTableWindow(int32_t capacity, AnsiString target) : FCapacity(capacity), FTarget(std::move(target)) {}

  void Offer(int32_t ordinal, const AnsiString& key, int32_t position, bool shared);

  // The ordinal of the last entry whose key is not above the target (0 when
  // none).
  int32_t CurrentOrdinal() const { return FCurrent; }

  // After the walk of `count` entries: the current ordinal (one more when
  // the current key was passed, naming the first entry above it) and the
  // top row: the window's entry of the top ordinal, or its first entry when
  // it has none of that ordinal; nullptr when the window is empty.
  const Entry* Choose(int32_t count, int32_t* current_ordinal);

  const std::deque<Entry>& Entries() const { return FEntries; }

 private:
  int32_t FCapacity;
  AnsiString FTarget;
  bool FCollecting = true;
  bool FPassed = false;
  int32_t FCurrent = 0;
  std::deque<Entry> FEntries;
};
