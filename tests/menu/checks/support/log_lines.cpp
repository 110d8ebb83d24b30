/*
 * Captures log lines for a test. The constructor clears the logging root, attaches a writer that
 * appends each line to a shared vector, and defines the category to use that writer at debug
 * level. The destructor clears the root again, so the writer does not outlive the object.
 */
#include "tests/menu/checks/support/log_lines.h"

#include "core/logging/cScribo.h"

namespace menutest {

namespace {

class RecordingWriter : public cScriboWriter {
 public:
  RecordingWriter(String name, std::shared_ptr<std::vector<std::u16string>> lines)
      : cScriboWriter(std::move(name), u" - ", ScxLBBreak), lines_(std::move(lines)) {}
  // Each formatted line is stored as is, with nothing written to a file.
  void InternWrite(const String& line) override { lines_->push_back(line); }
  // Clones share the same vector, so lines the root writes through a copy are still collected.
  std::unique_ptr<cScriboWriter> doClone() const override {
    return std::make_unique<RecordingWriter>(Name(), lines_);
  }
  String KindName() const override { return u"RecordingWriter"; }

 private:
  std::shared_ptr<std::vector<std::u16string>> lines_;
};

}  // namespace

LogLines::LogLines(const std::u16string& category) : lines_(std::make_shared<std::vector<std::u16string>>()) {
  cScribo* root = cScribo::GetScribo();
  root->tsaClear();
  root->AddWriter(std::make_unique<RecordingWriter>(u"menutest", lines_));
  root->tusDefineCategory(category, u"menutest", ScxLDebug, false);
}

LogLines::~LogLines() { cScribo::GetScribo()->tsaClear(); }

int LogLines::Count(const std::u16string& piece) const {
  int n = 0;
  // A substring match, so a line containing the piece twice still counts once.
  for (const auto& line : *lines_)
    if (line.find(piece) != std::u16string::npos) ++n;
  return n;
}

}  // namespace menutest
