/*
 * Installs a message box handler for the recorder's lifetime. The handler appends each box with
 * its owner and returns the current `answer`. The destructor puts back the handler it replaced.
 */
#include "tests/testsupport/box_recorder.h"

namespace qeltest {

BoxRecorder::BoxRecorder() {
  previous_ = platform::SetMessageBoxHandler([this](const std::u16string& text, const std::u16string& caption,
                                                    uint32_t flags) {
    boxes.push_back({text, caption, flags, platform::MessageBoxOwner()});
    return answer;
  });
}

BoxRecorder::~BoxRecorder() { platform::SetMessageBoxHandler(previous_); }

int BoxRecorder::Count(const std::u16string& piece) const {
  int n = 0;
  for (const Box& b : boxes) {
    // Counts boxes, not occurrences: a text holding the piece twice adds one.
    if (b.text.find(piece) != std::u16string::npos) ++n;
  }
  return n;
}

int BoxRecorder::CountCaption(const std::u16string& caption) const {
  int n = 0;
  for (const Box& b : boxes) {
    if (b.caption == caption) ++n;
  }
  return n;
}

}  // namespace qeltest
