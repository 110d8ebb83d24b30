#include "engine/filters/cTableWindow.h"

#include <algorithm>

void cTableWindow::Offer(int32_t ordinal, const AnsiString& key, int32_t position, bool shared) {
  const bool above = key > FTarget;
  if (!above) FCurrent = ordinal;
  if (!FCollecting) return;
  if (!above) {
    FEntries.push_back(Entry{ordinal, position, key, shared});
  } else {
    // The first entry above the current key joins the window only when the
    // current key itself is not in the range: it is then the row to show.
    if (FEntries.empty() || FEntries.back().key != FTarget) {
      FEntries.push_back(Entry{ordinal, position, key, shared});
      FPassed = true;
    }
    FCollecting = false;
  }
  while (static_cast<int32_t>(FEntries.size()) > FCapacity) FEntries.pop_front();
}

const cTableWindow::Entry* cTableWindow::Choose(int32_t count, int32_t* current_ordinal) {
  int32_t current = FCurrent;
  if (FPassed) ++current;
  *current_ordinal = current;
  int32_t top = 1;
  if (FCapacity < count) {
    top = std::max(0, current - FCapacity / 2);
    while (top > 0 && count - top < FCapacity) --top;
    ++top;
  }
  if (FEntries.empty()) return nullptr;
  for (const Entry& e : FEntries)
    if (e.ordinal == top) return &e;
  return &FEntries.front();
}
