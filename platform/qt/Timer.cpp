#include "platform/qt/Timer.h"

#include "platform/Application.h"

Timer::Timer() : timer_(std::make_unique<QTimer>()) {
  // A tick comes from the event loop: an exception that leaves Action goes to the framework's
  // unhandled-exception handling, not through Qt.
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { platform::DispatchEvent([this] { Fire(); }); });
}

Timer::~Timer() { timer_->stop(); }

void Timer::SetPeriod(int ms) {
  period_ = ms < 1 ? 1 : ms;
  apply();
}

void Timer::SetMode(int mode) {
  mode_ = mode;
  apply();
}

void Timer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  apply();
}

void Timer::Reset() { apply(); }

void Timer::Fire() {
  if (mode_ == ModeSingle) {
    mode_ = ModeOff;
    timer_->stop();
  }
  Event_Action();
}

void Timer::apply() {
  if (!enabled_ || mode_ == ModeOff) {
    timer_->stop();
    return;
  }
  timer_->setSingleShot(mode_ == ModeSingle);
  timer_->start(period_);
}
