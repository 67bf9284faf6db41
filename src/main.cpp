// zimble-rave: wires the real services to the agent and runs the event loop.
#include <unistd.h>

#include <QApplication>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "App.h"
#include "BuildConfig.h"
#include "Globals.h"
#include "QtApplicationHost.h"
#include "QtHttpClient.h"
#include "QtServices.h"
#include "QtStatusBar.h"
#include "Services.h"
#include "WindowHooks.h"
#include "WindowPositionDocument.h"
#include "UserModule.h"
#include "VCardAddressBook.h"
#include "X11ProcessSource.h"
#include "winAbout.h"
#include "winPrefs.h"

namespace {
namespace fs = std::filesystem;

// The program's own tools (plutil) come first on its PATH: libexec/zimble-rave beside the
// installed bin/, else the build tree's tools folder.
void putOwnToolsFirstOnPath() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  fs::path tools = ZR_BUILD_TOOLS_DIR;
  if (n > 0) {
    const fs::path installed =
        fs::path(std::string(buf, static_cast<std::size_t>(n))).parent_path().parent_path() / "libexec" /
        "zimble-rave";
    std::error_code ec;
    if (fs::is_directory(installed, ec)) tools = installed;
  }
  const char* path = std::getenv("PATH");
  const std::string rest =
      path && *path ? std::string(":") + path : std::string(":/usr/local/bin:/usr/bin:/bin");
  setenv("PATH", (tools.string() + rest).c_str(), 1);
}
}  // namespace

int main(int argc, char** argv) {
  putOwnToolsFirstOnPath();
  QApplication qapp(argc, argv);
  QtApplicationHost::NameApplication();

  auto& services = platform::services();
  services.messageBox = std::make_shared<QtMessageBox>();
  services.clipboard = std::make_shared<QtClipboard>();
  services.urlOpener = std::make_shared<QtUrlOpener>();
  services.statusBar = std::make_shared<QtStatusBar>();
  services.processes = std::make_shared<X11ProcessSource>();
  auto http = std::make_shared<QtHttpClient>();
  services.http = http;
  services.addressBook = std::make_shared<VCardAddressBook>(UserModule::OwnCardFile);
  // Positional windows keep their frames in g_MyPList.
  UseGlobalWindowPositionDocument();
  // The preferences (start-up, menu tag 1) and About (tag 4) windows: the single instance,
  // shown and brought to the front.
  WindowHooks::ShowPrefs = [] { winPrefs().Show(); };
  WindowHooks::ShowAbout = [] { winAbout().Show(); };

  int exitCode = 0;
  {
    App app;
    auto host = std::make_shared<QtApplicationHost>();
    services.host = host;
    exitCode = host->Run(app);
    // A file left unsaved at quit is no success.
    if (exitCode == 0 && !app.SavedEverything()) exitCode = 1;
    // Crash reports raised while quitting (a failed save) get two seconds to go out.
    http->FinishPosts(2000);
    ReleaseMenuBar1();
    Globals::ReleaseModuleGlobals();
  }
  // The services go while Qt is still there.
  services = platform::Services{};
  return exitCode;
}
