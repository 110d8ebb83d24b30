// The main of the test suites with windows (the form toolkit, the installer
// library): the QApplication first (offscreen unless the caller chose a
// platform), then the module's hooks on it (platform/qt/application.h),
// then the tests. A test's message box recorder set afterwards stays in
// place when the code under test asks for its application. Listing the
// tests (the build does, to register them) makes no application: it needs
// no display, and Qt's messages stay out of the build's output.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/qt/application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::qt::EnsureApplication();
  return RUN_ALL_TESTS();
}
