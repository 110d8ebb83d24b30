// The menu's message boxes where nobody can see a window: in the suggestion
// mode, and on the self-update's path when no display answers. Each box is
// logged on "qel.install.menu" (as a warning "Meldung "<caption>": <text>"),
// written once to standard error as every headless box is
// (platform::HeadlessMessageBox) and answered with its default button.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui_hooks.h"

int MenuHeadlessBox(const std::u16string& text, const std::u16string& caption, uint32_t flags);

// While it lives, MenuHeadlessBox is the message-box handler; the previous
// handler comes back after.
class cMenuHeadlessBoxes {
 public:
  cMenuHeadlessBoxes();
  ~cMenuHeadlessBoxes();
  cMenuHeadlessBoxes(const cMenuHeadlessBoxes&) = delete;
  cMenuHeadlessBoxes& operator=(const cMenuHeadlessBoxes&) = delete;

 private:
  platform::MessageBoxHandler previous_;
};
