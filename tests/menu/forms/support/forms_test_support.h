// Helpers of the toolkit's tests: an ini section over a file, a widget
// shown and waited for, the log lines of the module's logging root.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/config/QELIniFiles.h"
#include "core/config/TCustomIniFile.h"

namespace formstest {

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
// Shows the window, activates it and waits until it is the active window
// (focus and keys need that).
void ShowActive(QWidget* window);

// Records the lines the module's logging root writes for the category and
// its children, from debug on, while it lives (writer "FormsRecorder");
// then the root is cleared.
class ScopedLogRecorder {
 public:
  explicit ScopedLogRecorder(const std::u16string& category);
  ~ScopedLogRecorder();
  ScopedLogRecorder(const ScopedLogRecorder&) = delete;
  ScopedLogRecorder& operator=(const ScopedLogRecorder&) = delete;

  const std::vector<std::u16string>& lines() const { return *lines_; }
  // The lines that contain the piece.
  int Count(const std::u16string& piece) const;

 private:
  std::shared_ptr<std::vector<std::u16string>> lines_;
};

std::string U8(const std::u16string& text);

}  // namespace formstest
