// TListViewCursor: keeps the painting of focus and selection right in an
// owner-data list view, whose items the view does not keep.
//
// For each item painted it reads the item's focused and selected state:
// when the focus has moved away from the recorded focus item, that item is
// painted anew and the new one recorded; a recorded selected item painted
// unselected is painted anew and dropped from the record; selected items
// are recorded.
#pragma once

#include <vector>

class TQELListView;

class TListViewCursor {
 public:
  explicit TListViewCursor(TQELListView* ListView) : FListView(ListView) {}

  void paintItem(int Index);

  int FocusItem() const { return FFocusItem; }
  const std::vector<int>& SelItems() const { return FSelItems; }

 private:
  TQELListView* FListView;
  int FFocusItem = -1;
  std::vector<int> FSelItems;  // sorted item indices
};
