/*
 * Helpers for the toolkit's tests: an ini section backed by a file on disk, a widget shown and
 * waited for, and UTF-16 to UTF-8 conversion.
 */
#include "tests/menu/forms/support/forms_test_support.h"

#include <QTest>

#include "platform/utf8.h"

namespace formstest {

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
