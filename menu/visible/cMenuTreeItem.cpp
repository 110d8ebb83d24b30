#include "menu/visible/cMenuTreeItem.h"

#include <vector>

#include "core/lists/Compare.h"
#include "menu/model/cMenuItem.h"

namespace {

TShouldShowType Answer(bool shown) { return shown ? sstYes : sstNo; }

}  // namespace

bool cMenuTreeItems::shouldShow() {
  if (FShouldShow == sstUndef) {
    bool shown = Count() == 0;
    for (int32_t i = 0; i < Count() && !shown; ++i) shown = GetNode(i)->shouldShow();
    FShouldShow = Answer(shown);
  }
  return FShouldShow == sstYes;
}

cMenuTreeItem::cMenuTreeItem(const cMenuItem* menuItem) : FMenuItem(menuItem), FMenuId(menuItem->FId) {}

cMenuTreeItem::~cMenuTreeItem() {
  // Frees the subtree with a list of its own instead of recursion: every node
  // gives its children to that list before it is deleted, so no node ever
  // frees children itself.
  std::vector<cMenuTreeItem*> pending;
  auto takeChildren = [&pending](cMenuTreeItems& children) {
    for (int32_t i = 0; i < children.Count(); ++i) pending.push_back(children.GetNode(i));
    children.clearOnlyInList();
  };
  takeChildren(FSubItems);
  while (!pending.empty()) {
    cMenuTreeItem* node = pending.back();
    pending.pop_back();
    takeChildren(node->FSubItems);
    delete node;
  }
}

int cMenuTreeItem::compare(const cUrLstElement* SecEle) const {
  return CompareInteger(FMenuId, static_cast<const cMenuTreeItem*>(SecEle)->FMenuId);
}

bool cMenuTreeItem::shouldShow() {
  // The same answers as "visible and the children shown", each child asked in
  // order until one is shown, but walked with a stack of its own, so that a
  // deep tree does not exhaust the program's stack.
  struct Frame {
    cMenuTreeItem* node;
    int32_t next;  // the child asked next
  };
  std::vector<Frame> stack{{this, 0}};
  while (!stack.empty()) {
    cMenuTreeItem* node = stack.back().node;
    if (node->FShouldShow != sstUndef) {
      stack.pop_back();
      continue;
    }
    if (!node->FVisible) {
      node->FShouldShow = sstNo;
      stack.pop_back();
      continue;
    }
    cMenuTreeItems& children = node->FSubItems;
    if (children.FShouldShow == sstUndef) {
      bool shown = children.Count() == 0;
      cMenuTreeItem* unanswered = nullptr;
      for (int32_t& i = stack.back().next; i < children.Count() && !shown; ++i) {
        cMenuTreeItem* child = children.GetNode(i);
        if (child->FShouldShow == sstUndef) {
          unanswered = child;
          break;
        }
        shown = child->FShouldShow == sstYes;
      }
      if (unanswered != nullptr) {
        stack.push_back({unanswered, 0});
        continue;
      }
      children.FShouldShow = Answer(shown);
    }
    node->FShouldShow = children.FShouldShow;
    stack.pop_back();
  }
  return FShouldShow == sstYes;
}
