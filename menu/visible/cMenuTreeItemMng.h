// The update-filtered menu: the entries of a menu list that remain when the
// entries whose install checks fail are hidden, together with everything
// that only leads to them.
//
// fillVisibleItems (source, target, check type, loaded menu):
//   1. Tree: passes run over the entries not yet placed, in source order. An
//      entry whose FParId is -1 becomes a root; an entry whose parent id has
//      a node already (placed earlier, also earlier in the same pass)
//      becomes a child of that node. Passes repeat while entries remain; a
//      pass that places none ends the building, and the entries left get no
//      node (an entry whose parent id names no entry is never shown).
//   2. Hiding by checks: each entry's node is hidden when the loaded menu's
//      isVisible with the check type is false.
//   3. Hiding jumps: for each entry with a jump number (ProgNameAsInt), the
//      first node in id order whose entry's FJump equals it is the target;
//      when the target is not shown, the jumping entry's node is hidden. A
//      jump without target stays.
//   4. Copy: the target list is emptied and receives a copy of each entry
//      whose node exists and is shown, in source order.
// "Shown" is computed once per node (cMenuTreeItem.h), so step 3 depends on
// the order of the entries: with E1 jumping to E2, E2 to E3 and E3 hidden,
// E1 before E2 keeps both (E2 was answered shown before it was hidden), E2
// before E1 loses both.
//
// The tree exists only while the list is built. Building it, and each step,
// costs n log n for n entries, whatever the order of the entries and the
// depth of the tree.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "menu/checks/TSetupCheckType.h"
#include "menu/visible/cMenuTreeItem.h"

class cMenuList;
class cMenuMenuAndChecks;

class cMenuTreeItemMng {
 public:
  cMenuTreeItemMng() = default;
  cMenuTreeItemMng(const cMenuTreeItemMng&) = delete;
  cMenuTreeItemMng& operator=(const cMenuTreeItemMng&) = delete;

  // fillVisibleItems with sctUpdate.
  void fillVisibleItemsForUpdate(const cMenuList& source, cMenuList& target, cMenuMenuAndChecks& loadedMenu);
  void fillVisibleItems(const cMenuList& source, cMenuList& target, TSetupCheckType checkType,
                        cMenuMenuAndChecks& loadedMenu);

  // The roots (owning) and every node by id (not owning).
  cMenuTreeItems FMenuTree;
  std::multimap<int32_t, cMenuTreeItem*> FFlatList;
  // Each jump number's first node in id order (not owning).
  std::unordered_map<int32_t, cMenuTreeItem*> FJumpTargets;

 private:
  // Step 1; answers the node of each source entry (nullptr: none).
  std::vector<cMenuTreeItem*> buildTree(const cMenuList& source);
  // The first node in id order whose entry's FJump equals the number.
  cMenuTreeItem* findJumpTarget(int32_t jump) const;
  void clear();
};
