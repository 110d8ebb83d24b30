/*
 * Tracks which item holds the focus and which items are selected, repainting items whose earlier
 * painting is stale.
 */
#include "forms/TListViewCursor.h"

#include <algorithm>

#include "forms/TQELListView.h"

void TListViewCursor::paintItem(int Index) {
  const bool focused = FListView->IsFocused(Index);
  const bool selected = FListView->IsSelected(Index);
  if (focused && FFocusItem != Index) {
    if (FFocusItem >= 0) FListView->InvalidateItem(FFocusItem);
    FFocusItem = Index;
  }
  // FSelItems stays sorted, because the search finds either Index or the position to insert it.
  auto it = std::lower_bound(FSelItems.begin(), FSelItems.end(), Index);
  const bool recorded = it != FSelItems.end() && *it == Index;
  if (recorded && !selected) {
    FListView->InvalidateItem(Index);
    FSelItems.erase(it);
  } else if (!recorded && selected) {
    FSelItems.insert(it, Index);
  }
}
