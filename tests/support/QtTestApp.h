#pragma once
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <functional>

#include "platform/Services.h"
#include "tests/support/TestEnv.h"

/// The one QApplication of a test program (offscreen through QT_QPA_PLATFORM), made on first use.
inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "zr-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return a;
  }();
  return *app;
}

/// Delivers what is waiting in the event loop, including windows released after closing.
inline void ProcessEvents() {
  TestApp();
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // What was closed outside any loop is freed here, as a loop would once it returned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

/// Runs the event loop until `done` holds; false when it still does not after `limitMs` (a
/// safety net against a hanging test, not a speed check).
inline bool RunUntil(const std::function<bool()>& done, int limitMs = 20000) {
  TestApp();
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}
