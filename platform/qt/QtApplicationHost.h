#pragma once
#include <memory>

#include "platform/Application.h"

class QSocketNotifier;

/// Runs the application object on the QApplication event loop.
///
/// Quit leaves the loop, and every loop nested in it, then closes the open windows (their Close
/// events) and raises the application object's Close event once no loop runs any more. SIGTERM,
/// SIGINT and the end of the desktop session quit the same way with exit code 0; when the X server
/// goes away the Close events still run (they save the files), and the exit code is Qt's 1. Closing the last
/// window does not quit: the program lives in the tray.
class QtApplicationHost : public ApplicationHost {
public:
  QtApplicationHost();
  ~QtApplicationHost() override;

  /// The product's name as people read it: the title of its message boxes.
  static constexpr const char* kDisplayName = "Zimble Rave";

  /// Gives the QApplication the program's identity: its name "zimble-rave" (the windows'
  /// WM_CLASS) and its menu entry. It sets no display name, which X11 would append to every
  /// window title.
  static void NameApplication();

  /// Runs the loop for `app` (a QApplication must exist): raises its Open event once the loop
  /// runs and returns the exit code once it has quit.
  int Run(Application& app);

  void Quit(int exitCode) override;
  void QuitNow(int exitCode) override;
  /// Writes the exception to stderr and quits with exit code 1; while quitting, only writes it.
  void UnhandledException(const RuntimeException& err) override;

  bool Quitting() const override { return quitting_; }

  /// For a process ended by exit() while the loop runs (Qt does so when the X server goes away):
  /// raises the Close events as Quit would, unless they ran already, then ends the process with
  /// status 1, Qt's own, running no further exit hook. Called by the host's exit hook.
  [[noreturn]] void EndAtExit();

  /// True once the X server has gone and the exit hook runs: Qt's data is being torn down, so
  /// the platform's objects hide, close and free no Qt object any more; the process ends
  /// moments later and takes them with it.
  static bool ServerGone();

private:
  void closeAll();
  void watchSignals();

  Application* app_ = nullptr;
  bool quitting_ = false;
  bool asked_ = false;
  bool closed_ = false;
  bool running_ = false;
  int exitCode_ = 0;
  std::unique_ptr<QSocketNotifier> signalNotifier_;
};
