#include "tests/menu/forms/support/forms_test_support.h"

#include <QTest>

#include "core/logging/cScribo.h"
#include "core/logging/cScriboWriter.h"
#include "platform/utf8.h"

namespace formstest {

namespace {

// Records the lines written to it.
class LineRecorder : public cScriboWriter {
 public:
  explicit LineRecorder(std::shared_ptr<std::vector<String>> sink)
      : cScriboWriter(u"FormsRecorder", u" - ", ScxLBBreak), sink_(std::move(sink)) {}
  void InternWrite(const String& Line) override { sink_->push_back(Line); }
  std::unique_ptr<cScriboWriter> doClone() const override { return std::make_unique<LineRecorder>(sink_); }
  String KindName() const override { return u"FormsRecorder"; }

 private:
  std::shared_ptr<std::vector<String>> sink_;
};

}  // namespace

ScopedLogRecorder::ScopedLogRecorder(const std::u16string& category)
    : lines_(std::make_shared<std::vector<std::u16string>>()) {
  cScribo* root = cScribo::GetScribo();
  root->AddWriter(std::make_unique<LineRecorder>(lines_));
  root->tusDefineCategory(category, u"FormsRecorder", ScxLDebug, false);
}

ScopedLogRecorder::~ScopedLogRecorder() { cScribo::GetScribo()->tsaClear(); }

int ScopedLogRecorder::Count(const std::u16string& piece) const {
  int n = 0;
  for (const std::u16string& line : *lines_) n += line.find(piece) != std::u16string::npos ? 1 : 0;
  return n;
}

FileIniSection::FileIniSection(const std::string& path, const std::u16string& section)
    : file_(platform::Utf8ToUtf16(path)) {
  SetSection(section);
}

void ShowAndWait(QWidget* widget) {
  widget->show();
  (void)QTest::qWaitForWindowExposed(widget);
}

void ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  (void)QTest::qWaitForWindowActive(window);
}

std::string U8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

}  // namespace formstest
