// The system menu of a window, as a model.
//
// Qt has no window menu of its own, so each form keeps the entries the code
// inserts (a caption and a command identifier, or a separator) in this
// list, which tests inspect and a context menu may show. Choosing an entry
// sends the form the system command (TForm::SysCommand).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::qt {

struct TSystemMenuEntry {
  uint32_t Id = 0;            // the command; 0 for a separator
  std::u16string Caption;     // empty for a separator
  bool Separator = false;

  static TSystemMenuEntry MakeSeparator() { return {0, u"", true}; }
  bool operator==(const TSystemMenuEntry&) const = default;
};

class TSystemMenu {
 public:
  const std::vector<TSystemMenuEntry>& Entries() const { return FEntries; }
  int Count() const { return static_cast<int>(FEntries.size()); }
  // Inserts at Position (0: the top; beyond the end: appended).
  void Insert(int Position, const TSystemMenuEntry& Entry);
  // Removes the entry at Position; false when there is none.
  bool Remove(int Position);
  // The position of the command, -1 when absent.
  int IndexOfCommand(uint32_t Id) const;
  // Chooses the command: calls OnCommand; false when the menu has no such
  // entry.
  bool Choose(uint32_t Id) const;

  std::function<void(uint32_t Id)> OnCommand;

 private:
  std::vector<TSystemMenuEntry> FEntries;
};

}  // namespace platform::qt
