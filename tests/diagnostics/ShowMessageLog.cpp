// Shows the message log window with two reports, for screenshots (scripts/screenshot-debug.sh).
// Prints "ready" once the window is on screen and runs until it is told to quit (SIGTERM).
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "Application.h"
#include "DebugGlobals.h"
#include "FakeHttp.h"
#include "QtApplicationHost.h"
#include "QtServices.h"
#include "Services.h"

namespace {
class ShowApp : public Application {
public:
  void Event_Open() override {
    // Short stacks, so that both entries fit in the window.
    NilObjectException nil;
    nil.SetStack({"_ZN3App10Event_OpenEv", "_ZN17QtApplicationHost3RunER11Application", "main"});
    DebugGlobals::ExceptionReport(nil, "App.Events.Open");
    KeyNotFoundException key;
    key.SetStack({"_ZN8winPrefs14lstApps_ChangeEv", "_ZN7Listbox12SetListIndexEi", "libQt6Core.so.6+0x2e3c1a"});
    DebugGlobals::ExceptionReport(key, "winPrefs.Controls.lstApps.Change");
    QTimer::singleShot(500, [] {
      std::puts("ready");
      std::fflush(stdout);
    });
  }
};
}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  auto host = std::make_shared<QtApplicationHost>();
  auto& s = platform::services();
  s.host = host;
  s.clipboard = std::make_shared<QtClipboard>();
  s.http = std::make_shared<FakeHttp>();  // the picture needs no web site
  ShowApp app;
  return host->Run(app);
}
