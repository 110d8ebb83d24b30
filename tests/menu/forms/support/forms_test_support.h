// Helpers of the toolkit's tests: an ini section over a file, and a
// widget shown and waited for.
#pragma once

#include <QWidget>
#include <string>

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

std::string U8(const std::u16string& text);

}  // namespace formstest
