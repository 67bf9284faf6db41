#pragma once
#include "platform/EventLoop.h"

/// Watches file descriptors with socket notifiers on the Qt event loop. Without an application
/// object there is no loop and no watch; a watch may outlive the application object.
class QtEventLoop : public EventLoop {
public:
  std::unique_ptr<ReadWatch> WatchRead(int fd, std::function<void()> onReadable) override;
};
