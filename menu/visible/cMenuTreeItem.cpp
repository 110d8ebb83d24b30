#include "menu/visible/cMenuTreeItem.h"

#include "core/lists/Compare.h"
#include "menu/model/cMenuItem.h"

bool cMenuTreeItems::shouldShow() {
  if (FShouldShow == sstUndef) {
    bool shown = Count() == 0;
    for (int32_t i = 0; i < Count() && !shown; ++i) shown = GetNode(i)->shouldShow();
    FShouldShow = shown ? sstYes : sstNo;
  }
  return FShouldShow == sstYes;
}

cMenuTreeItem::cMenuTreeItem(const cMenuItem* menuItem) : FMenuItem(menuItem), FMenuId(menuItem->FId) {}

int cMenuTreeItem::compare(const cUrLstElement* SecEle) const {
  return CompareInteger(FMenuId, static_cast<const cMenuTreeItem*>(SecEle)->FMenuId);
}

bool cMenuTreeItem::shouldShow() {
  if (FShouldShow == sstUndef) FShouldShow = FVisible && FSubItems.shouldShow() ? sstYes : sstNo;
  return FShouldShow == sstYes;
}
