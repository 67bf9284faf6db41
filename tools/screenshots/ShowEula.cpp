// Shows the end-user agreement window, for screenshots (tools/screenshots/screenshot-eula.sh).
// Prints "agreed" or "declined" when it is answered, and quits. Run it with a scratch home:
// "Agree" writes the marker there.
#include <QApplication>
#include <cstdio>

#include "agent/windows/frmEULA.h"
#include "platform/Application.h"
#include "platform/Services.h"
#include "platform/fake/FakeHttp.h"
#include "platform/qt/QtApplicationHost.h"
#include "platform/qt/QtServices.h"

namespace {
class ShowApp : public Application {
public:
  void Event_Open() override {
    const bool agreed = frmEULA().ShowIt();
    std::puts(agreed ? "agreed" : "declined");
    std::fflush(stdout);
    Quit(0);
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
