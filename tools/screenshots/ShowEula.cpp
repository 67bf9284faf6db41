// Shows the end-user agreement window, for screenshots (tools/screenshots/screenshot-eula.sh).
// Prints "agreed" or "declined" when it is answered, and quits. Run it with a scratch home:
// "Agree" writes the marker there.
#include <cstdio>

#include "agent/windows/frmEULA.h"
#include "platform/Application.h"
#include "tools/screenshots/ShownServices.h"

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

int main(int argc, char** argv) { return RunShown<ShowApp>(argc, argv); }
