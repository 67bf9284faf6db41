#pragma once
#include <QTimer>
#include <memory>

/// The framework's timer: `Period` in milliseconds, `Mode` 0 off, 1 one tick, 2 repeating,
/// `Enabled`, and the Action event on the event loop. A timer that is freed never ticks.
class Timer {
public:
  enum { ModeOff = 0, ModeSingle = 1, ModeMultiple = 2 };
  Timer();
  virtual ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  int Period() const { return period_; }
  void SetPeriod(int ms);
  int Mode() const { return mode_; }
  void SetMode(int mode);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  /// Restarts the period from now.
  void Reset();

  /// The Action event.
  virtual void Event_Action() {}
  /// Raises Action as the loop would (a single-tick timer switches its mode off first); an
  /// exception from Action passes to the caller here, while from the loop it goes to the
  /// framework's unhandled-exception handling.
  void Fire();

private:
  void apply();
  std::unique_ptr<QTimer> timer_;
  int period_ = 1000;
  int mode_ = ModeSingle;
  bool enabled_ = true;
};
