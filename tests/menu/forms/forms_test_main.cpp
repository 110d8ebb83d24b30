// The suite's main: the QApplication first (offscreen unless the caller
// chose a platform, so that listing the tests needs no display), then the
// layer's hooks on it, then the tests.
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
