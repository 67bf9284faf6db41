#include "platform/qt/QtApplicationHost.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/qt/RootPropertyEvents.h"
#include "platform/qt/Window.h"

namespace {
// The signal handler only writes to this socket; the loop reads it and quits.
int g_signalFds[2] = {-1, -1};
// Quit requests: kill, Ctrl+C, and the terminal it was started from going away.
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int) {
  const char byte = 1;
  const ssize_t written = ::write(g_signalFds[0], &byte, 1);
  (void)written;
}

// The host whose loop runs, and the loop's thread, for the exit hook.
QtApplicationHost* g_runningHost = nullptr;
std::thread::id g_loopThread;
bool g_serverGone = false;

void onExit() {
  if (g_runningHost && std::this_thread::get_id() == g_loopThread) g_runningHost->EndAtExit();
}

// Qt's own quit (its session management's when the desktop session ends, QCoreApplication::quit)
// comes as a Quit event to the application: it quits the host's way instead, so that code
// returning from a modal window or message box sees that quitting has begun.
class QtQuitEvents : public QObject {
public:
  explicit QtQuitEvents(QtApplicationHost& host) : host_(host) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit) return false;
    host_.Quit(0);
    return true;
  }

private:
  QtApplicationHost& host_;
};
}  // namespace

QtApplicationHost::QtApplicationHost() = default;

QtApplicationHost::~QtApplicationHost() {
  if (signalNotifier_) {
    for (int sig : kQuitSignals) std::signal(sig, SIG_DFL);
  }
}

void QtApplicationHost::watchSignals() {
  if (g_signalFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0) return;
  // A signal that came while an earlier run was closing is that run's: this one starts without it.
  char stale[16];
  while (::recv(g_signalFds[1], stale, sizeof stale, MSG_DONTWAIT) > 0) {
  }
  signalNotifier_ = std::make_unique<QSocketNotifier>(g_signalFds[1], QSocketNotifier::Read);
  QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, [this] {
    char byte;
    if (::recv(g_signalFds[1], &byte, 1, MSG_DONTWAIT) == 1) Quit(0);
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : kQuitSignals) sigaction(sig, &action, nullptr);
}

void QtApplicationHost::NameApplication() {
  QApplication::setApplicationName("zimble-rave");
  QGuiApplication::setDesktopFileName("zimble-rave");
}

int QtApplicationHost::Run(Application& app) {
  // A quit asked for before the loop ran has nothing to leave.
  if (quitting_) return exitCode_;
  app_ = &app;
  QApplication::setQuitOnLastWindowClosed(false);
  watchSignals();
  // The desktop's window churn is none of the agent's business between ticks.
  RootPropertyEvents::Quieten();
  // However the loop ends (Quit, a signal, the desktop session ending), everything closes once it
  // has returned, nested loops included: nothing is freed under a loop that still runs on it.
  const auto ending = QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [this] {
    quitting_ = true;
    closeAll();
  });
  QTimer::singleShot(0, qApp, [this] {
    if (app_ && !quitting_) platform::DispatchEvent([this] { app_->Event_Open(); });
  });
  QtQuitEvents quitEvents(*this);
  qApp->installEventFilter(&quitEvents);
  static const bool exitHooked = std::atexit(onExit) == 0;
  (void)exitHooked;
  g_runningHost = this;
  g_loopThread = std::this_thread::get_id();
  running_ = true;
  const int code = QApplication::exec();
  running_ = false;
  // Signals from here on are left for a later run to drop; this one reads no more of them.
  if (signalNotifier_) signalNotifier_->setEnabled(false);
  qApp->removeEventFilter(&quitEvents);
  g_runningHost = nullptr;
  QObject::disconnect(ending);
  platform::ReleaseClosedWindows();
  app_ = nullptr;
  return asked_ ? exitCode_ : code;
}

// WORKAROUND: when the X server goes away (a logout without a session manager ends the session
// so), Qt's xcb plugin calls exit(1) from inside the event loop, so neither the loop nor the
// signal path gets to quit. exit still runs the atexit hooks on the loop's thread, but by then
// Qt may have freed its own data (its exit hooks registered after ours run first): the windows
// and the application object get their Close events, which save the files, while the platform
// objects leave every Qt object alone (ServerGone), and the process ends right there, before
// any later exit hook or static destructor can run over Qt's half-freed state.
void QtApplicationHost::EndAtExit() {
  g_serverGone = true;
  quitting_ = true;
  if (app_) closeAll();
  std::fflush(nullptr);
  ::_exit(1);
}

bool QtApplicationHost::ServerGone() { return g_serverGone; }

void QtApplicationHost::closeAll() {
  if (closed_) return;
  closed_ = true;
  platform::CloseAllWindows();
  if (app_) platform::DispatchEvent([this] { app_->Event_Close(); });
}

void QtApplicationHost::Quit(int exitCode) {
  if (quitting_) return;
  quitting_ = true;
  asked_ = true;
  exitCode_ = exitCode;
  if (!running_) {
    closeAll();
    return;
  }
  // Leaves every running loop, a modal window's, a message box's or a query's too; their callers
  // see a loop that ended, and Run closes everything once they all have returned.
  QCoreApplication::exit(exitCode);
}

void QtApplicationHost::QuitNow(int exitCode) {
  std::fflush(nullptr);
  ::_exit(exitCode);
}

void QtApplicationHost::UnhandledException(const RuntimeException& err) {
  ApplicationHost::UnhandledException(err);
  Quit(1);
}
