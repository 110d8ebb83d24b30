#include "menu/visible/cMenuTreeItemMng.h"

#include <vector>

#include "menu/model/cMenuList.h"
#include "menu/visible/cMenuMenuAndChecks.h"

void cMenuTreeItemMng::fillVisibleItemsForUpdate(const cMenuList& source, cMenuList& target,
                                                 cMenuMenuAndChecks& loadedMenu) {
  fillVisibleItems(source, target, sctUpdate, loadedMenu);
}

void cMenuTreeItemMng::fillVisibleItems(const cMenuList& source, cMenuList& target, TSetupCheckType checkType,
                                        cMenuMenuAndChecks& loadedMenu) {
  clear();
  const std::vector<cMenuTreeItem*> nodes = buildTree(source);

  for (int32_t i = 0; i < source.Count(); ++i)
    if (nodes[i] != nullptr && !loadedMenu.isVisible(source.GetItem(i), checkType)) nodes[i]->FVisible = false;

  for (int32_t i = 0; i < source.Count(); ++i) {
    const int32_t jump = source.GetItem(i)->ProgNameAsInt();
    if (jump == -1) continue;
    cMenuTreeItem* target = findJumpTarget(jump);
    if (target != nullptr && !target->shouldShow() && nodes[i] != nullptr) nodes[i]->FVisible = false;
  }

  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i)
    if (nodes[i] != nullptr && nodes[i]->shouldShow()) target.Add(new cMenuItem(source.GetItem(i)));
  clear();
}

std::vector<cMenuTreeItem*> cMenuTreeItemMng::buildTree(const cMenuList& source) {
  std::vector<cMenuTreeItem*> nodes(static_cast<size_t>(source.Count()), nullptr);
  std::vector<int32_t> work;
  for (int32_t i = 0; i < source.Count(); ++i) work.push_back(i);
  bool placed = true;
  while (!work.empty() && placed) {
    placed = false;
    std::vector<int32_t> left;
    for (int32_t i : work) {
      const cMenuItem* entry = source.GetItem(i);
      cMenuTreeItems* parentList = nullptr;
      if (entry->FParId == -1) {
        parentList = &FMenuTree;
      } else {
        auto parent = FFlatList.lower_bound(entry->FParId);  // the first node of that id
        if (parent != FFlatList.end() && parent->first == entry->FParId) parentList = &parent->second->FSubItems;
      }
      if (parentList == nullptr) {
        left.push_back(i);
        continue;
      }
      auto* node = new cMenuTreeItem(entry);
      parentList->Add(node);
      FFlatList.emplace(node->FMenuId, node);
      nodes[static_cast<size_t>(i)] = node;
      placed = true;
    }
    work.swap(left);
  }
  return nodes;
}

cMenuTreeItem* cMenuTreeItemMng::findJumpTarget(int32_t jump) const {
  for (const auto& [id, node] : FFlatList)
    if (node->FMenuItem->FJump == jump) return node;
  return nullptr;
}

void cMenuTreeItemMng::clear() {
  FFlatList.clear();
  FMenuTree.Clear();
}
