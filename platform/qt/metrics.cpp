/*
 * Reads the style's title-bar height and the family of the system title font, answering 0 or empty
 * when the needed application object is absent.
 */
#include "platform/qt/metrics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStyle>

namespace platform::qt {

int CaptionHeight() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;
  return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

std::u16string CaptionFontName() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return u"";
  return QFontDatabase::systemFont(QFontDatabase::TitleFont).family().toStdU16String();
}

}  // namespace platform::qt
