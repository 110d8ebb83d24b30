// Drives modal dialogs from the event loop: a test states what to do with the
// next dialog of a class before the code under test shows it modally; a timer
// waits for that dialog to be visible, then runs the step on it (type a text,
// tick a box, press a button). Steps run in the order given, one dialog each.
// A modal window that no step waits for is closed and counted, so that a
// dialog nobody expected fails the test instead of hanging it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

namespace dialogtest {

class DialogDriver {
 public:
  DialogDriver() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
  }

  // What to do with the next visible top-level window of class T.
  template <class T>
  void Next(std::function<void(T*)> step) {
    steps_.push_back([step](QWidget* widget) {
      T* dialog = dynamic_cast<T*>(widget);
      if (dialog == nullptr) return false;
      step(dialog);
      return true;
    });
  }
  // How many steps ran (dialogs met), steps still waiting, and modal windows
  // that came unexpected.
  int ran() const { return ran_; }
  int pending() const { return static_cast<int>(steps_.size()); }
  int unexpected() const { return unexpected_; }

 private:
  void Poll() {
    if (steps_.empty()) {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ++unexpected_;
        modal->close();
      }
      return;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (!widget->isVisible()) continue;
      if (steps_.front()(widget)) {
        steps_.pop_front();
        ++ran_;
        return;
      }
    }
  }

  QTimer timer_;
  std::deque<std::function<bool(QWidget*)>> steps_;
  int ran_ = 0;
  int unexpected_ = 0;
};

}  // namespace dialogtest
