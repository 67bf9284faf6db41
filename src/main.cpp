// zimble-rave: wires the real services to the agent and runs the event loop.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "agent/App.h"
#include "agent/Globals.h"
#include "agent/UserModule.h"
#include "agent/WindowPositionDocumentPList.h"
#include "agent/windows/InstallWindowHooks.h"
#include "agent/windows/winPrefs.h"
#include "platform/Application.h"
#include "platform/Services.h"
#include "platform/qt/QtApplicationHost.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtStatusBar.h"
#include "platform/vcard/VCardAddressBook.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11ProcessSource.h"

namespace {
// The program's own tools (plutil) come first on its PATH.
void putOwnToolsFirstOnPath() {
  const char* path = std::getenv("PATH");
  const std::string rest =
      path && *path ? std::string(":") + path : std::string(":/usr/local/bin:/usr/bin:/bin");
  setenv("PATH", (platform::ToolsFolder().string() + rest).c_str(), 1);
}

void tellCannotStart(const std::string& why) {
  std::fprintf(stderr, "zimble-rave: Zimble Rave cannot start: %s\n", why.c_str());
}

// WORKAROUND: Qt aborts (a core) when it cannot open its display, which happens when the X server
// goes between the check in main and Qt's own connection. While the QApplication is made, a fatal
// message is told as any start that cannot go on, and the program exits with 1.
QtMessageHandler g_qtMessages = nullptr;
void fatalAtStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) return g_qtMessages(type, context, text);
  const std::string display = x11::DisplayProblem();
  tellCannotStart(display.empty() ? text.toStdString() : display);
  ::_exit(1);
}
}  // namespace

int main(int argc, char** argv) {
  putOwnToolsFirstOnPath();
  // Without its display the program has nothing to do; it touches no file on its way out.
  if (const std::string problem = x11::DisplayProblem(); !problem.empty()) {
    tellCannotStart(problem);
    return 1;
  }
  g_qtMessages = qInstallMessageHandler(fatalAtStart);
  QApplication qapp(argc, argv);
  qInstallMessageHandler(g_qtMessages);
  QtApplicationHost::NameApplication();

  auto& services = platform::services();
  services.messageBox = std::make_shared<QtMessageBox>();
  services.clipboard = std::make_shared<QtClipboard>();
  services.urlOpener = std::make_shared<QtUrlOpener>();
  services.statusBar = std::make_shared<QtStatusBar>();
  services.eventLoop = std::make_shared<QtEventLoop>();  // before the sources that keep timers on it
  services.processes = std::make_shared<X11ProcessSource>();
  auto http = std::make_shared<QtHttpClient>();
  services.http = http;
  services.addressBook = std::make_shared<VCardAddressBook>(UserModule::OwnCardFile);
  // Positional windows keep their frames in g_MyPList.
  UseGlobalWindowPositionDocument();
  // The preferences, About and agreement windows.
  InstallWindowHooks();

  int exitCode = 0;
  {
    App app;
    auto host = std::make_shared<QtApplicationHost>();
    services.host = host;
    exitCode = host->Run(app);
    // A start-up that could not go on, or a file left unsaved at quit, is no success.
    if (exitCode == 0 && (app.StartFailed() || !app.SavedEverything())) exitCode = 1;
    // Crash reports raised while quitting (a failed save) get two seconds to go out.
    http->FinishPosts(2000);
    ReleaseMenuBar1();
    Globals::ReleaseModuleGlobals();
  }
  // The services go while Qt is still there.
  services = platform::Services{};
  return exitCode;
}
