// Records the message boxes shown while it lives (answering each with
// `answer`, OK unless the test sets another) instead of showing them, and
// puts the previous handler back at its end. Each box keeps the window that
// owns it (platform::MessageBoxOwner, 0 for none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui_hooks.h"

namespace qeltest {

class ScopedMessageBoxRecorder {
 public:
  struct Box {
    std::u16string text, caption;
    uint32_t flags;
    platform::WindowHandle owner;
  };

  // answer: what each box answers until the test sets `answer` again.
  explicit ScopedMessageBoxRecorder(int answerGiven = platform::kIdOk) : answer(answerGiven) {
    previous_ = platform::SetMessageBoxHandler(
        [this](const std::u16string& text, const std::u16string& caption, uint32_t flags) {
          boxes.push_back({text, caption, flags, platform::MessageBoxOwner()});
          return answer;
        });
  }
  ~ScopedMessageBoxRecorder() { platform::SetMessageBoxHandler(previous_); }
  ScopedMessageBoxRecorder(const ScopedMessageBoxRecorder&) = delete;
  ScopedMessageBoxRecorder& operator=(const ScopedMessageBoxRecorder&) = delete;

  // The boxes whose text contains the piece.
  int Count(const std::u16string& piece) const {
    int n = 0;
    for (const Box& b : boxes) n += b.text.find(piece) != std::u16string::npos ? 1 : 0;
    return n;
  }
  // The boxes with exactly this caption.
  int CountCaption(const std::u16string& caption) const {
    int n = 0;
    for (const Box& b : boxes) n += b.caption == caption ? 1 : 0;
    return n;
  }

  std::vector<Box> boxes;
  int answer = platform::kIdOk;

 private:
  platform::MessageBoxHandler previous_;
};

}  // namespace qeltest
