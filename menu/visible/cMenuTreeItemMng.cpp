#include "menu/visible/cMenuTreeItemMng.h"

#include <functional>
#include <queue>
#include <unordered_map>
#include <utility>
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
  // The passes of the header, without running them: an entry is placed in
  // the first pass in which a node of its parent id exists when the pass
  // reaches it. So when the first node of an id was placed in pass p at
  // source index i, its children are placed in pass p (those after i) or
  // p + 1 (those before). Entries are placed in the order (pass, index),
  // taken from a queue, which adds the nodes in the order the passes would.
  const int32_t count = source.Count();
  std::vector<cMenuTreeItem*> nodes(static_cast<size_t>(count), nullptr);
  std::unordered_map<int32_t, std::vector<int32_t>> childrenOf;  // parent id -> source indexes
  using Rank = std::pair<int64_t, int32_t>;                       // pass, source index
  std::priority_queue<Rank, std::vector<Rank>, std::greater<Rank>> queue;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t parent = source.GetItem(i)->FParId;
    if (parent == -1) queue.push({0, i});
    else childrenOf[parent].push_back(i);
  }
  while (!queue.empty()) {
    const auto [pass, i] = queue.top();
    queue.pop();
    const cMenuItem* entry = source.GetItem(i);
    cMenuTreeItems* parentList = &FMenuTree;
    if (entry->FParId != -1) parentList = &FFlatList.lower_bound(entry->FParId)->second->FSubItems;
    auto* node = new cMenuTreeItem(entry);
    parentList->Add(node);
    const bool firstOfId = FFlatList.count(node->FMenuId) == 0;
    FFlatList.emplace(node->FMenuId, node);
    nodes[static_cast<size_t>(i)] = node;
    if (!firstOfId) continue;
    const auto children = childrenOf.find(node->FMenuId);
    if (children == childrenOf.end()) continue;
    for (int32_t child : children->second) queue.push({child > i ? pass : pass + 1, child});
    childrenOf.erase(children);
  }
  for (const auto& [id, node] : FFlatList) FJumpTargets.emplace(node->FMenuItem->FJump, node);  // first in id order
  return nodes;
}

cMenuTreeItem* cMenuTreeItemMng::findJumpTarget(int32_t jump) const {
  const auto found = FJumpTargets.find(jump);
  return found == FJumpTargets.end() ? nullptr : found->second;
}

void cMenuTreeItemMng::clear() {
  FFlatList.clear();
  FJumpTargets.clear();
  FMenuTree.Clear();
}
