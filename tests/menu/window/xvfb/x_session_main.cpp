// The main of the suites that run on a real X server. When the tests run
// (not when they are only listed) it starts an Xvfb of its own, points
// DISPLAY at it, drops QT_QPA_PLATFORM (Qt opens X through xcb) and makes
// the QApplication with the toolkit's hooks; at the end it releases the
// application and stops the server. Where Xvfb cannot run, every test is
// skipped with the reason.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "platform/qt/application.h"
#include "tests/menu/window/xvfb/x_session.h"
#include "tests/testsupport/x_display.h"

namespace {

std::string g_error = "the X session was not set up";

class XSession : public ::testing::Environment {
 public:
  void SetUp() override {
    server_ = std::make_unique<qeltest::XvfbServer>();
    if (!server_->running()) {
      g_error = "Xvfb cannot run here: " + server_->error();
      return;
    }
    qunsetenv("QT_QPA_PLATFORM");
    qputenv("DISPLAY", server_->display().c_str());
    if (platform::qt::EnsureApplication() == nullptr) {
      g_error = "no QApplication on the Xvfb display " + server_->display();
      return;
    }
    g_error.clear();
  }
  void TearDown() override {
    platform::qt::ReleaseApplication();
    server_.reset();
  }

 private:
  std::unique_ptr<qeltest::XvfbServer> server_;
};

}  // namespace

namespace xtest {

const std::string& SessionError() { return g_error; }

}  // namespace xtest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new XSession);
  return RUN_ALL_TESTS();
}
