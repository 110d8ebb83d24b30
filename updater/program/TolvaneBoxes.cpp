#include "updater/program/TolvaneBoxes.h"

#include "core/logging/cScribo.h"
#include "platform/env.h"
#include "platform/qt/application.h"
#include "platform/ui_hooks.h"

namespace {

// A platform without a screen named by hand: no QApplication is needed.
bool HeadlessPlatformNamed() {
  const std::string qpa = platform::EnvironmentValue("QT_QPA_PLATFORM");
  return qpa == "offscreen" || qpa == "minimal";
}

void LogBox(const std::u16string& text, const std::u16string& caption) {
  if (cScribo* root = cScribo::GetScribo()) {
    const String line = caption.empty() ? text : caption + u": " + text;
    root->GetLogger(u"qel.setup.updater")->info(line);
  }
}

}  // namespace

void SetUpTolvaneBoxes() {
  // Makes none where no display answers (the boxes then go to stderr).
  if (!HeadlessPlatformNamed()) platform::qt::EnsureApplication();
  // Whatever shows the box (the Qt handler or the headless default), it is
  // logged first.
  platform::MessageBoxHandler shown = platform::SetMessageBoxHandler({});
  platform::SetMessageBoxHandler([shown](const std::u16string& text, const std::u16string& caption, uint32_t flags) {
    LogBox(text, caption);
    return shown ? shown(text, caption, flags) : platform::HeadlessMessageBox(text, caption, flags);
  });
}

void ReleaseTolvaneBoxes() {
  platform::SetMessageBoxHandler({});
  platform::qt::ReleaseApplication();
}
