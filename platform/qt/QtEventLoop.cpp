/*
 * Each call to Every makes a TimerCall that owns its QTimer, so destroying the returned
 * RepeatingCall stops the repeats.
 */
#include "platform/qt/QtEventLoop.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
class TimerCall : public RepeatingCall {
public:
  TimerCall(std::chrono::milliseconds period, std::function<void()> action) : action_(std::move(action)) {
    // A very coarse timer lets Qt move the timeouts to save wake-ups; the period is not kept
    // exactly.
    timer_.setTimerType(Qt::VeryCoarseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { action_(); });
    timer_.start(period);
  }

private:
  QTimer timer_;
  std::function<void()> action_;
};
}  // namespace

std::unique_ptr<RepeatingCall> QtEventLoop::Every(std::chrono::milliseconds period,
                                                  std::function<void()> action) {
  // Without a QCoreApplication there is no loop to run a timer, so no call is made.
  if (!QCoreApplication::instance()) return nullptr;
  return std::make_unique<TimerCall>(period, std::move(action));
}
