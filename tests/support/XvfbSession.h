#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

/// A private X server for one test or benchmark: Xvfb on a display number it picks itself, and
/// optionally a window manager on it. Both run with a scratch home and are stopped by their
/// process id. The caller's own DISPLAY is never read or changed: programs started here get the
/// session's display in their own environment only.
class XvfbSession {
public:
  /// Starts Xvfb and waits until it accepts connections; then starts `windowManager` unless it
  /// is empty. Throws std::runtime_error when either cannot be started.
  explicit XvfbSession(const std::vector<std::string>& windowManager = {"icewm"});
  ~XvfbSession();
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  /// The display name, ":N".
  const std::string& Display() const { return display_; }
  const char* DisplayName() const { return display_.c_str(); }

  /// Starts the window manager `argv` and waits until it has announced itself
  /// (_NET_SUPPORTING_WM_CHECK on the root window naming a window that names itself) and
  /// manages a window that is mapped.
  void StartWindowManager(const std::vector<std::string>& argv);
  /// Stops the window manager with `signal` (SIGKILL: as if it crashed) and waits until it has
  /// gone.
  void StopWindowManager(int signal = 15);
  pid_t WindowManagerPid() const { return wm_; }

  /// Starts `argv` with DISPLAY set to this session; output goes to the session's log.
  pid_t Spawn(const std::vector<std::string>& argv);
  /// Sends `signal` to `pid` (one of Spawn's) and to what it started, and waits for it; SIGKILL
  /// after a grace period.
  static void Stop(pid_t pid, int signal = 15);
  /// Stops the X server at once, leaving clients with a broken connection.
  void KillServer();

  /// True when `program` is found on PATH.
  static bool Installed(const std::string& program);

private:
  bool windowManagerAnnounced() const;
  bool waitUntilManaging(std::chrono::steady_clock::time_point deadline);

  std::filesystem::path home_;
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
};
