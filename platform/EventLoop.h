#pragma once
#include <chrono>
#include <functional>
#include <memory>

/// A call that the event loop repeats; destroying it ends the calls.
class RepeatingCall {
public:
  virtual ~RepeatingCall() = default;
};

/// The event loop's slow timers, for sources with a connection of their own (the X11 process
/// list) that need a little housekeeping even when nobody reads them.
class EventLoop {
public:
  virtual ~EventLoop() = default;
  /// Calls `action` on the loop about every `period`; the loop may shift a call by up to a
  /// second to wake together with others. nullptr when there is no loop to call it from.
  virtual std::unique_ptr<RepeatingCall> Every(std::chrono::milliseconds period,
                                               std::function<void()> action) = 0;
};
