#pragma once
#include <functional>
#include <memory>

/// A watch on a file descriptor; destroying it ends the calls.
class ReadWatch {
public:
  virtual ~ReadWatch() = default;
  /// Stops or resumes the calls, e.g. once the descriptor can only report an error.
  virtual void SetEnabled(bool enabled) = 0;
};

/// The event loop's watch on file descriptors, for sources with a connection of their own (the
/// X11 process list) that handle what arrives as it comes.
class EventLoop {
public:
  virtual ~EventLoop() = default;
  /// Calls `onReadable` on the loop whenever `fd` has data to read; nullptr when there is no
  /// loop to watch with.
  virtual std::unique_ptr<ReadWatch> WatchRead(int fd, std::function<void()> onReadable) = 0;
};
