// The hourglass: the wait cursor shown while a call blocks the program's
// thread (Windows: Screen.Cursor := crHourGlass, and back afterwards).
//
// Qt's override cursor, set for the life of a ScopedWaitCursor and restored
// at its end (nested ones stack). Only when the module's process has a
// QApplication and the caller is on its thread; otherwise it does nothing
// (a library called by a program without windows shows no cursor).
#pragma once

namespace platform::qt {

class ScopedWaitCursor {
 public:
  ScopedWaitCursor();
  ~ScopedWaitCursor();
  ScopedWaitCursor(const ScopedWaitCursor&) = delete;
  ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;

  // Whether this one set the override cursor.
  bool Shown() const { return FShown; }

 private:
  bool FShown = false;
};

}  // namespace platform::qt
