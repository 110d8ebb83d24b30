/*
 * Keeps the process's single component list, which getInstance builds on first use and a
 * module-level object's destructor frees at unload. Components enter either through getCanInstall,
 * which adds an unknown name as selected with its title and price book, or through getCompInfo,
 * which adds a blank, unselected one. Both look the name up with Find first, so a name is added
 * only once. getOverwriteKapitels then walks the list in order and keeps the selected components
 * whose price-book file already exists in the given folder.
 */
#include "installer/components/QELComponents.h"

#include "core/strings/Paths.h"
#include "core/system/FileHelpers.h"
#include "installer/frame/InstallerWindow.h"
#include "platform/ui_hooks.h"

namespace tarnwick {

namespace {

// Null until the first getInstance; freeInstance resets it, so a later call builds a fresh, empty
// list.
cCompList* g_instance = nullptr;

// Freed with the module (its static objects).
struct FreeList {
  ~FreeList() { cCompList::freeInstance(); }
} g_freeList;

}  // namespace

String cCompInfo::preisbuchFile(const String& folder) const { return ConcatPath(folder, FPreisbuch + u"AT.DAT"); }

bool cCompInfo::wouldOverwrite(const String& folder, bool checkSelected) const {
  // With checkSelected, an unselected component never counts, whether or not its file exists.
  if (!FSelected && checkSelected) return false;
  return FileExistsReconnect(preisbuchFile(folder));
}

void cCompInfo::check(const String& preisbuch, const String& title) const {
  // Either field differing raises the box, but the stored values are not updated, so later lookups
  // still see the first registration.
  if (preisbuch != FPreisbuch || title != FTitle)
    ShowInstallerBox(u"Fatal: compdata <> ", Name(), platform::kMbOk, false);
}

void cCompList::freeInstance() {
  delete g_instance;
  g_instance = nullptr;
}

cCompList& cCompList::getInstance() {
  if (g_instance == nullptr) g_instance = new cCompList();
  return *g_instance;
}

cCompInfo* cCompList::getCompInfo(const String& name) {
  if (auto* found = static_cast<cCompInfo*>(Find(name))) return found;
  auto* info = new cCompInfo(name, String(), String(), false);
  Add(info);
  return info;
}

String cCompList::getAllCompNames() const { return Text(); }

String cCompList::getOverwriteKapitels(const String& folder, bool getTitle) const {
  String text;
  for (int32_t i = 0; i < Count(); ++i) {
    const cCompInfo* info = getCompItem(i);
    // Example: a selected component with price book "X" whose "<folder>\XAT.DAT" exists appends
    // "X\r\n", or its title when getTitle is set.
    if (info->wouldOverwrite(folder, true)) text += (getTitle ? info->FTitle : info->FPreisbuch) + u"\r\n";
  }
  return text;
}

bool cCompList::getCanInstall(const String& name, const String& preisbuch, const String& title) {
  if (auto* known = static_cast<cCompInfo*>(Find(name)))
    known->check(preisbuch, title);
  else
    Add(new cCompInfo(name, title, preisbuch, true));
  return true;
}

}  // namespace tarnwick
