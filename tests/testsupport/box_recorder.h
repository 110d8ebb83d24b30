// Records every message box while it lives (text, caption, flags and the
// owning window) and answers each with `answer` (OK unless a test sets
// another).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui_hooks.h"

namespace qeltest {

class BoxRecorder {
 public:
  struct Box {
    std::u16string text;
    std::u16string caption;
    uint32_t flags;
    platform::WindowHandle owner;
  };
  BoxRecorder();
  ~BoxRecorder();
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  std::vector<Box> boxes;
  int answer = platform::kIdOk;
  // The boxes whose text contains the piece.
  int Count(const std::u16string& piece) const;
  // The boxes with exactly this caption.
  int CountCaption(const std::u16string& caption) const;

 private:
  platform::MessageBoxHandler previous_;
};

}  // namespace qeltest
