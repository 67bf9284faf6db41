#pragma once
#include <chrono>

/// Where "now" comes from, so that a test can move the clock.
class Clock {
public:
  virtual ~Clock() = default;
  /// The current moment.
  virtual std::chrono::system_clock::time_point Now() const = 0;
};

/// The system clock.
class SystemClock : public Clock {
public:
  std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }
};
