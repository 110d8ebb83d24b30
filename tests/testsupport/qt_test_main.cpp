// The main of the test suites with windows (the form toolkit, the installer
// library): the QApplication first (offscreen unless the caller chose a
// platform, so that listing the tests needs no display), then the module's
// hooks on it (platform/qt/application.h), then the tests. A test's message
// box recorder set afterwards stays in place when the code under test asks
// for its application.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/qt/application.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::qt::EnsureApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
