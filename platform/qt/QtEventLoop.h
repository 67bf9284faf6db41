#pragma once
#include "platform/EventLoop.h"

/// Repeats calls with coarse timers on the Qt event loop. Without an application object there
/// is no loop and no call; a call may outlive the application object.
class QtEventLoop : public EventLoop {
public:
  std::unique_ptr<RepeatingCall> Every(std::chrono::milliseconds period,
                                       std::function<void()> action) override;
};
