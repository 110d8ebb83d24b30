/*
 * Implements the test helpers that swap global state for their own lifetime. ProgramFolder makes a
 * temporary folder the current name server's executables path and hands back the replaced server
 * on destruction. ProgressRecorder does the same with the progress sink. PatchLogLines adds a
 * recording writer to the root logger that shares one vector of lines, prefixing each with its
 * event's level.
 */
#include "tests/patcher/support/patch_test_support.h"

#include <fstream>
#include <sstream>

#include "core/logging/cScribo.h"
#include "core/logging/cScriboParameter.h"
#include "core/text/codec.h"

namespace patchtest {

ProgramFolder::ProgramFolder() {
  server_.SetQELExePath(Utf8ToUnicode(dir_.path()));
  previous_ = cNameServer::MakeCurrent(&server_);
}

ProgramFolder::~ProgramFolder() { cNameServer::MakeCurrent(previous_); }

std::vector<std::string> ProgramFolder::FailureLines() const {
  std::ifstream in(dir_.file("patchfai.txt"), std::ios::binary);
  if (!in) return {};
  std::stringstream all;
  all << in.rdbuf();
  return CrLfLines(all.str());
}

// Splits only on the pair CR LF, so a lone LF stays inside a line. For example, "a\r\nb" gives "a"
// and "b", "a\r\n" gives just "a", and an empty text gives no lines.
std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    // With no CR LF left, end is the size, so start passes it and the loop ends.
    start = end + 2;
  }
  return lines;
}

ProgressRecorder::ProgressRecorder() : previous_(PatchProgress::SetSink(this)) {}

ProgressRecorder::~ProgressRecorder() { PatchProgress::SetSink(previous_); }

namespace {

class RecordingWriter : public cScriboWriter {
 public:
  RecordingWriter(String name, std::shared_ptr<std::vector<std::u16string>> lines)
      : cScriboWriter(std::move(name), u" - ", ScxLBBreak), lines_(std::move(lines)) {}
  // Keeps the event's level name so that InternWrite can put it before each line.
  void doWrite(const String& Category, cScriboParameter& Event, TDateTime Time) override {
    level_ = ScriboLevelToName(Event.Level());
    cScriboWriter::doWrite(Category, Event, Time);
  }
  void InternWrite(const String& line) override { lines_->push_back(level_ + u" " + line); }
  // A clone shares the same vector, so its lines land in the same list.
  std::unique_ptr<cScriboWriter> doClone() const override { return std::make_unique<RecordingWriter>(Name(), lines_); }
  String KindName() const override { return u"RecordingWriter"; }

 private:
  std::shared_ptr<std::vector<std::u16string>> lines_;
  String level_;
};

}  // namespace

PatchLogLines::PatchLogLines() : lines_(std::make_shared<std::vector<std::u16string>>()) {
  cScribo* root = cScribo::GetScribo();
  root->tsaClear();
  root->AddWriter(std::make_unique<RecordingWriter>(u"patchtest", lines_));
  root->tusDefineCategory(u"qel.patchtool.patch", u"patchtest", ScxLDebug, false);
}

PatchLogLines::~PatchLogLines() { cScribo::GetScribo()->tsaClear(); }

// Each line counts at most once, however often the piece appears in it.
int PatchLogLines::Count(const std::u16string& piece) const {
  int n = 0;
  for (const auto& line : *lines_)
    if (line.find(piece) != std::u16string::npos) ++n;
  return n;
}

std::string Ansi(const std::string& utf8) { return Utf8ToAnsi(utf8); }
std::string U8(const std::u16string& text) { return UnicodeToUtf8(text); }
std::u16string U16(const std::string& utf8) { return Utf8ToUnicode(utf8); }

}  // namespace patchtest
