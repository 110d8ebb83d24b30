/*
 * Keeps a window's system-menu entries as an ordered list; Choose finds a command by Id and passes
 * it to OnCommand.
 */
#include "platform/qt/system_menu.h"

namespace platform::qt {

void TSystemMenu::Insert(int Position, const TSystemMenuEntry& Entry) {
  // A negative or too-large position appends.
  if (Position < 0 || Position > Count()) Position = Count();
  FEntries.insert(FEntries.begin() + Position, Entry);
}

bool TSystemMenu::Remove(int Position) {
  if (Position < 0 || Position >= Count()) return false;
  FEntries.erase(FEntries.begin() + Position);
  return true;
}

int TSystemMenu::IndexOfCommand(uint32_t Id) const {
  for (int i = 0; i < Count(); ++i) {
    // Separators are skipped, so Id 0 never matches one, and duplicate Ids answer the first.
    if (!FEntries[static_cast<size_t>(i)].Separator && FEntries[static_cast<size_t>(i)].Id == Id) return i;
  }
  return -1;
}

bool TSystemMenu::Choose(uint32_t Id) const {
  if (IndexOfCommand(Id) < 0) return false;
  if (OnCommand) OnCommand(Id);
  return true;
}

}  // namespace platform::qt
