// Collects the log lines of one category of the module's logging root while
// it lives (the category is defined with a recording writer at debug level).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace menutest {

class LogLines {
 public:
  explicit LogLines(const std::u16string& category);
  ~LogLines();
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  const std::vector<std::u16string>& lines() const { return *lines_; }
  // The number of lines that contain the piece.
  int Count(const std::u16string& piece) const;

 private:
  std::shared_ptr<std::vector<std::u16string>> lines_;
};

}  // namespace menutest
