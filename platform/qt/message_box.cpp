/*
 * Shows platform message boxes as a QMessageBox and maps the answer back to the platform's answer
 * numbers. The low four bits of the flags choose the button set and the next four choose the icon.
 * The box is replaced by HeadlessMessageBox when IsHeadless is true or the caller is not on the
 * application's thread. A window handle is a widget's address, and WidgetOfHandle turns it back
 * into a widget only when a live widget with that address is among QApplication::allWidgets.
 */
#include "platform/qt/message_box.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <vector>

namespace platform::qt {

namespace {

// -1 means detect; 0 or 1 forces the answer of IsHeadless, as set by SetHeadlessForTesting.
int g_headless_override = -1;

struct ButtonSpec {
  QMessageBox::StandardButton button;
  int answer;
};

// The buttons of the flags' button set, in their order on the box.
std::vector<ButtonSpec> ButtonsOf(uint32_t flags) {
  // Any value of the low four bits not listed gets a lone Ok button.
  switch (flags & 0xF) {
    case platform::kMbOkCancel:
      return {{QMessageBox::Ok, platform::kIdOk}, {QMessageBox::Cancel, platform::kIdCancel}};
    case platform::kMbAbortRetryIgnore:
      return {{QMessageBox::Abort, platform::kIdAbort},
              {QMessageBox::Retry, platform::kIdRetry},
              {QMessageBox::Ignore, platform::kIdIgnore}};
    case platform::kMbYesNoCancel:
      return {{QMessageBox::Yes, platform::kIdYes}, {QMessageBox::No, platform::kIdNo}, {QMessageBox::Cancel, platform::kIdCancel}};
    case platform::kMbYesNo:
      return {{QMessageBox::Yes, platform::kIdYes}, {QMessageBox::No, platform::kIdNo}};
    case platform::kMbRetryCancel:
      return {{QMessageBox::Retry, platform::kIdRetry}, {QMessageBox::Cancel, platform::kIdCancel}};
    default:
      return {{QMessageBox::Ok, platform::kIdOk}};
  }
}

QMessageBox::Icon IconOf(uint32_t flags) {
  // Bits 4 to 7 pick the icon; any other value shows none.
  switch (flags & 0xF0) {
    case platform::kMbIconError:
      return QMessageBox::Critical;
    case platform::kMbIconQuestion:
      return QMessageBox::Question;
    case platform::kMbIconWarning:
      return QMessageBox::Warning;
    case platform::kMbIconInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

bool IsHeadless() {
  if (g_headless_override >= 0) return g_headless_override != 0;
  // A QCoreApplication alone, or no application at all, cannot show widgets, so it counts as
  // headless.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return true;
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void SetHeadlessForTesting(int value) { g_headless_override = value; }

platform::WindowHandle HandleOf(const QWidget* widget) { return reinterpret_cast<platform::WindowHandle>(widget); }

QWidget* WidgetOfHandle(platform::WindowHandle handle) {
  if (handle == 0 || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  // Only a live widget is taken: the handle may name a window long gone.
  const QWidgetList widgets = QApplication::allWidgets();
  for (QWidget* w : widgets) {
    if (HandleOf(w) == handle) return w;
  }
  return nullptr;
}

int QtMessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags) {
  // Widgets live on the application's thread only: a box asked for on
  // another thread (a worker's engine call) is answered as without a screen.
  if (IsHeadless() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
    return platform::HeadlessMessageBox(text, caption, flags);
  }
  QWidget* owner = WidgetOfHandle(platform::MessageBoxOwner());
  // The box is parented to the owner when a live widget was found, and has no parent otherwise.
  QMessageBox box(IconOf(flags), QString::fromStdU16String(caption), QString::fromStdU16String(text),
                  QMessageBox::NoButton, owner);
  const std::vector<ButtonSpec> buttons = ButtonsOf(flags);
  const int default_answer = platform::DefaultMessageBoxAnswer(flags);
  for (const ButtonSpec& spec : buttons) {
    QPushButton* b = box.addButton(spec.button);
    // The button whose answer equals DefaultMessageBoxAnswer becomes the default, so Enter chooses
    // it.
    if (spec.answer == default_answer) box.setDefaultButton(b);
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const ButtonSpec& spec : buttons) {
    // standardButton maps the clicked push button back to its StandardButton, which selects the
    // answer of the same entry.
    if (clicked != nullptr && box.standardButton(clicked) == spec.button) return spec.answer;
  }
  // Closed without a button (Escape, the window's close box).
  for (const ButtonSpec& spec : buttons) {
    // In a button set with Cancel, closing the box answers Cancel.
    if (spec.answer == platform::kIdCancel) return platform::kIdCancel;
  }
  // Otherwise a lone button's answer is returned (Ok alone gives kIdOk), and any larger set gives
  // the default answer.
  return buttons.size() == 1 ? buttons.front().answer : default_answer;
}

}  // namespace platform::qt
