#pragma once
#include <string>

/// One running instance per user and display. The lock is an exclusive flock on a file named
/// after the display, in the user's runtime folder ($XDG_RUNTIME_DIR when it is a folder of the
/// user's own that only they can enter), else in `zimble-rave/` of the user's cache folder
/// ($XDG_CACHE_HOME, else ~/.cache; no link, the user's own, made 0700 when it is not), named
/// after the host as well. A lock file that is a link is never followed. It goes with the process
/// however the process ends.
class InstanceLock {
public:
  /// Tries to take the lock for $DISPLAY at once, without waiting.
  InstanceLock();
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  /// True when another process holds the lock: the program already runs on this display.
  bool HeldElsewhere() const { return heldElsewhere_; }
  /// Why the lock could not be tried at all ("" when it could): the place and the reason
  /// ("no place for the instance lock: PATH: it belongs to another user"). Without the lock the
  /// program must not run, or two could.
  const std::string& Failure() const { return failure_; }

private:
  int fd_ = -1;
  bool heldElsewhere_ = false;
  std::string failure_;
};
