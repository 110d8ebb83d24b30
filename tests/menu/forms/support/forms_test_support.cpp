#include "tests/menu/forms/support/forms_test_support.h"

#include <QTest>

#include "platform/utf8.h"

namespace formstest {

BoxRecorder::BoxRecorder() {
  previous_ = platform::SetMessageBoxHandler([this](const std::u16string& text, const std::u16string& caption,
                                                    uint32_t flags) {
    boxes.push_back({text, caption, flags, platform::MessageBoxOwner()});
    return answer != 0 ? answer : platform::DefaultMessageBoxAnswer(flags);
  });
}

BoxRecorder::~BoxRecorder() { platform::SetMessageBoxHandler(previous_); }

int BoxRecorder::CountCaption(const std::u16string& caption) const {
  int n = 0;
  for (const Box& b : boxes) n += b.caption == caption ? 1 : 0;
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

std::string U8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

}  // namespace formstest
