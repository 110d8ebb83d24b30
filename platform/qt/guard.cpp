/*
 * Implements the handler guard: exceptions from a handler are caught and shown in an error box,
 * and any failure of the box itself is swallowed. The box's caption comes from a module-wide
 * title.
 */
#include "platform/qt/guard.h"

#include <QCoreApplication>
#include <QString>

#include "platform/ui_hooks.h"
#include "platform/utf8.h"

namespace platform::qt {

namespace {

std::u16string g_title;

}  // namespace

std::u16string ApplicationTitle() {
  // The fallback order is the title set here, then Qt's application name while an application
  // object exists, then an empty string.
  if (!g_title.empty()) return g_title;
  if (QCoreApplication::instance() != nullptr) {
    const QString name = QCoreApplication::applicationName();
    if (!name.isEmpty()) return name.toStdU16String();
  }
  return u"";
}

void SetApplicationTitle(const std::u16string& title) { g_title = title; }

void ShowException(const std::exception_ptr& error) noexcept {
  try {
    std::u16string text;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text = platform::Utf8ToUtf16(e.what());
    } catch (...) {
      text = u"Unbekannte Exception";
    }
    platform::MessageBox(text, ApplicationTitle(), platform::kMbOk | platform::kMbIconError);
  } catch (...) {
    // A box that cannot be shown (or a handler that raises) ends here.
  }
}

// An empty handler counts as success.
bool Guard(const std::function<void()>& handler) noexcept {
  try {
    if (handler) handler();
    return true;
  } catch (...) {
    ShowException(std::current_exception());
    return false;
  }
}

}  // namespace platform::qt
