// Shows the message log window with two reports, for screenshots
// (tools/screenshots/screenshot-debug.sh). Runs until it is told to quit (SIGTERM).

#include "diagnostics/DebugGlobals.h"
#include "platform/Application.h"
#include "tools/screenshots/ShownServices.h"

namespace {
class ShowApp : public Application {
public:
  void Event_Open() override {
    // Short stacks, so that both entries fit in the window.
    NilObjectException nil;
    nil.SetStack({"_ZN3App10Event_OpenEv", "_ZN17QtApplicationHost3RunER11Application", "main"});
    DebugGlobals::ExceptionReport(nil, "App.Events.Open");
    KeyNotFoundException key;
    key.SetStack(
        {"_ZN8winPrefs14lstApps_ChangeEv", "_ZN7Listbox12SetListIndexEi", "libQt6Core.so.6+0x2e3c1a"});
    DebugGlobals::ExceptionReport(key, "winPrefs.Controls.lstApps.Change");
  }
};
}  // namespace

int main(int argc, char** argv) { return RunShown<ShowApp>(argc, argv); }
