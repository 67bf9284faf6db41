#pragma once
#include "Application.h"

class QSocketNotifier;

// SEAM (window layer change): a stand-in for the Qt application host until that one is here.
// Runs the event loop for `app`: raises Open once the loop runs; Quit closes the open windows,
// raises the application's Close and then leaves the loop. SIGTERM, SIGINT, SIGHUP and the end
// of the desktop session quit the same way.
class MinimalHost : public ApplicationHost {
 public:
  explicit MinimalHost(Application& app);
  ~MinimalHost() override;

  /// Runs the loop until Quit; returns the exit code.
  int Run();
  void Quit(int exitCode) override;
  void QuitNow(int exitCode) override;

 private:
  Application& app_;
  bool quitting_ = false;
  QSocketNotifier* signals_ = nullptr;
};
