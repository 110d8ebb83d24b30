// Records the message boxes shown while it lives (answering each with OK,
// or with the answer given) instead of showing them, and puts the previous
// handler back at its end.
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
  };

  explicit ScopedMessageBoxRecorder(int answer = platform::kIdOk) {
    previous_ = platform::SetMessageBoxHandler(
        [this, answer](const std::u16string& text, const std::u16string& caption, uint32_t flags) {
          boxes.push_back({text, caption, flags});
          return answer;
        });
  }
  ~ScopedMessageBoxRecorder() { platform::SetMessageBoxHandler(previous_); }
  ScopedMessageBoxRecorder(const ScopedMessageBoxRecorder&) = delete;
  ScopedMessageBoxRecorder& operator=(const ScopedMessageBoxRecorder&) = delete;

  std::vector<Box> boxes;

 private:
  platform::MessageBoxHandler previous_;
};

}  // namespace qeltest
