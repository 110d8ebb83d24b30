#include "platform/qt/wait_cursor.h"

#include <QApplication>
#include <QCursor>
#include <QThread>

namespace platform::qt {

namespace {

bool OnTheApplicationsThread() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

ScopedWaitCursor::ScopedWaitCursor() {
  if (!OnTheApplicationsThread()) return;
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  FShown = true;
}

ScopedWaitCursor::~ScopedWaitCursor() {
  // The application may be gone meanwhile; then there is nothing to restore.
  if (FShown && OnTheApplicationsThread()) QApplication::restoreOverrideCursor();
}

}  // namespace platform::qt
