// A node of the tree that the update-filtered menu is built on
// (cMenuTreeItemMng.h): one entry of the menu and the nodes of its children.
//
// Shown: a node is shown when it is visible and its children are shown; a
// children list is shown when it is empty or when at least one child is
// shown (the children are asked in id order until one is). Each answer is
// computed on its first request and kept: a later change of FVisible does
// not change an answer already given. So a parent whose children are all
// hidden is hidden, and a leaf is shown exactly when it is visible.
#pragma once

#include <cstdint>

#include "core/lists/cList.h"
#include "menu/visible/TShouldShowType.h"

class cMenuItem;
class cMenuTreeItem;

// The children of a node: an owning list sorted by FMenuId.
class cMenuTreeItems : public cList {
 public:
  cMenuTreeItems() : cList(true) {}

  cMenuTreeItem* GetNode(int32_t index) const { return ItemAs<cMenuTreeItem>(index); }
  // Empty, or some child shown (computed once).
  bool shouldShow();

  TShouldShowType FShouldShow = sstUndef;
};

class cMenuTreeItem : public cUrLstElement {
 public:
  explicit cMenuTreeItem(const cMenuItem* menuItem);
  // Frees the subtree without recursion (a chain of entries may be deep).
  ~cMenuTreeItem() override;

  // By FMenuId.
  int compare(const cUrLstElement* SecEle) const override;
  // Visible and the children shown (computed once, without recursion).
  bool shouldShow();

  const cMenuItem* FMenuItem;  // not owned
  int32_t FMenuId;
  cMenuTreeItems FSubItems;
  bool FVisible = true;
  TShouldShowType FShouldShow = sstUndef;
};
