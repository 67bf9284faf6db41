#include "MinimalHost.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

namespace {
int g_signalPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// The framework's last resort for an exception that no handler took: say so and go on.
template <class F>
void guarded(const char* what, F&& f) {
  try {
    f();
  } catch (...) {
    auto e = CurrentException();
    std::fprintf(stderr, "zimble-rave: unhandled %s in %s: %s\n", e->ClassName(), what, e->Message.c_str());
  }
}
}  // namespace

MinimalHost::MinimalHost(Application& app) : app_(app) {
  // Signals become a byte on a pipe, read on the event loop.
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    signals_ = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(signals_, &QSocketNotifier::activated, [this] {
      char buf[16];
      while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
      }
      Quit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
  }
#ifndef QT_NO_SESSIONMANAGER
  // Logout: the files are written before the session ends.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, [this](QSessionManager&) { Quit(0); });
#endif
}

MinimalHost::~MinimalHost() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
  delete signals_;
  for (int& fd : g_signalPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int MinimalHost::Run() {
  QTimer::singleShot(0, qApp, [this] { guarded("App.Open", [this] { app_.Event_Open(); }); });
  return QApplication::exec();
}

void MinimalHost::Quit(int exitCode) {
  if (quitting_) return;
  quitting_ = true;
  QApplication::closeAllWindows();
  guarded("App.Close", [this] { app_.Event_Close(); });
  // Leaves the loop once this event is done, also when called before the loop runs.
  QTimer::singleShot(0, qApp, [exitCode] { QCoreApplication::exit(exitCode); });
}

void MinimalHost::QuitNow(int exitCode) {
  std::fflush(nullptr);
  ::_exit(exitCode);
}
