// Helpers of the toolkit's tests: an ini section over a file and a linked
// ini file, a data server over texts, a widget shown and waited for, and
// its picture saved. (The log lines of the module's root: the menu tests'
// LogLines, tests/menu/checks/support/log_lines.h.)
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/config/QELIniFiles.h"
#include "core/config/TCustomIniFile.h"
#include "forms/TCtrlDtaServer.h"
#include "tests/testsupport/temp_dir.h"

namespace formstest {

// A section of an ini file on disk (TIniFile: every write at once).
class FileIniSection : public TUrExtIniFile {
 public:
  FileIniSection(const std::string& path, const std::u16string& section);
  TCustomIniFile* IniFile() override { return &file_; }

 private:
  TIniFile file_;
};

// An ini file in a temporary folder, written with the contents, one section
// of it and an ini link bound to that section.
class LinkedIniFile {
 public:
  LinkedIniFile(const std::string& contents, const std::u16string& section);
  const std::string& path() const { return path_; }
  // The file's bytes now.
  std::string Contents() const;
  FileIniSection& section() { return section_; }
  TIniFileLink& link() { return link_; }

 private:
  qeltest::TempDir dir_;
  std::string path_;
  FileIniSection section_;
  TIniFileLink link_;
};

// A data server over a list of texts.
class ListServer : public TCtrlDtaServer {
 public:
  explicit ListServer(std::vector<String> items) : items_(std::move(items)) {}
  int32_t DataItemCount() const override { return static_cast<int32_t>(items_.size()); }
  String DataItem(int32_t Index) const override { return items_.at(static_cast<size_t>(Index)); }
  void SetItemIndex(int32_t Index) override { index_ = Index; }
  int32_t GetItemIndex() const override { return index_; }
  void Clear() override { items_.clear(); }
  void SetItem(int32_t Index, const String& Text) override {
    if (Index >= static_cast<int32_t>(items_.size())) items_.resize(static_cast<size_t>(Index) + 1);
    items_[static_cast<size_t>(Index)] = Text;
  }
  std::vector<String> items_;
  int32_t index_ = -1;
};

// Saves a picture of the widget as <build>/test-output/forms/<name>.png and
// answers the picture read back from the file (null when saving failed).
QImage SavePicture(QWidget* widget, const std::string& name);

// Shows the widget and waits until it is exposed.
void ShowAndWait(QWidget* widget);
// Shows the window, activates it and waits until it is the active window
// (focus and keys need that).
void ShowActive(QWidget* window);

std::string U8(const std::u16string& text);

}  // namespace formstest
