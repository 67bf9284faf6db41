#pragma once
#include <QApplication>
#include <memory>

#include "platform/qt/QtApplicationHost.h"

/// Wires the services a window shown for a screenshot uses: the Qt host and clipboard, and no
/// web site (the picture needs none). Returns the host, to run the application on; a
/// QApplication must exist.
std::shared_ptr<QtApplicationHost> WireShownServices();

/// Runs an App on those services until it quits; its exit code.
template <class App>
int RunShown(int& argc, char** argv) {
  QApplication qt(argc, argv);
  auto host = WireShownServices();
  App app;
  return host->Run(app);
}
