/*
 * Implements the forms test helpers. It provides an ini section over a file on disk and a
 * temporary ini file written before its link is bound. It also saves widget pictures under the
 * build folder and reads them back, and waits for a shown widget to be exposed or active.
 */
#include "tests/forms/support/forms_test_support.h"

#include <QDir>
#include <QTest>

#include "platform/utf8.h"

namespace formstest {

FileIniSection::FileIniSection(const std::string& path, const std::u16string& section)
    : file_(platform::Utf8ToUtf16(path)) {
  SetSection(section);
}

// Members are built in declaration order, so dir_ exists before path_ names a file in it, and
// path_ exists before section_ opens it.
LinkedIniFile::LinkedIniFile(const std::string& contents, const std::u16string& section)
    : path_(dir_.file("test.ini")), section_(path_, section) {
  // The ini file is read on every call, so it may be written now.
  qeltest::WriteFileBytes(path_, contents);
  link_.SetIniFile(&section_);
}

std::string LinkedIniFile::Contents() const { return qeltest::ReadFileBytes(path_); }

QImage SavePicture(QWidget* widget, const std::string& name) {
  const QImage image = widget->grab().toImage();
  const QString folder = QStringLiteral(QEL_BUILD_DIR) + QStringLiteral("/test-output/forms");
  const QString file = folder + QStringLiteral("/") + QString::fromStdString(name) + QStringLiteral(".png");
  // An empty QImage tells the caller that either the folder or the PNG could not be made.
  if (!QDir().mkpath(folder) || !image.save(file)) return QImage();
  // Reading the saved file back and converting it to RGB32 gives every caller the stored pixels in
  // one format.
  return QImage(file).convertToFormat(QImage::Format_RGB32);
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
