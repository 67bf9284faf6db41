#include "platform/qt/QtEventLoop.h"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace {
class NotifierWatch : public ReadWatch {
public:
  NotifierWatch(int fd, std::function<void()> onReadable)
      : notifier_(fd, QSocketNotifier::Read), onReadable_(std::move(onReadable)) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { onReadable_(); });
  }
  void SetEnabled(bool enabled) override {
    if (QCoreApplication::instance()) notifier_.setEnabled(enabled);
  }

private:
  QSocketNotifier notifier_;
  std::function<void()> onReadable_;
};
}  // namespace

std::unique_ptr<ReadWatch> QtEventLoop::WatchRead(int fd, std::function<void()> onReadable) {
  if (!QCoreApplication::instance()) return nullptr;
  return std::make_unique<NotifierWatch>(fd, std::move(onReadable));
}
