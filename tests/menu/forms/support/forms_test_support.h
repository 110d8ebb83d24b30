// Helpers of the toolkit's tests: a recorder of message boxes (with their
// owner), an ini section over a file, and a form shown and waited for.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/config/QELIniFiles.h"
#include "core/config/TCustomIniFile.h"
#include "platform/ui_hooks.h"

namespace formstest {

// Records every box while it lives (answers the box's default, or the
// scripted answer).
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
  int answer = 0;  // 0: the box's default
  // Boxes whose caption is the given one.
  int CountCaption(const std::u16string& caption) const;

 private:
  platform::MessageBoxHandler previous_;
};

// A section of an ini file on disk (TIniFile: every write at once).
class FileIniSection : public TUrExtIniFile {
 public:
  FileIniSection(const std::string& path, const std::u16string& section);
  TCustomIniFile* IniFile() override { return &file_; }

 private:
  TIniFile file_;
};

// Shows the widget and waits until it is exposed.
void ShowAndWait(QWidget* widget);

std::string U8(const std::u16string& text);

}  // namespace formstest
