/*
 * Checks how failures from timer ticks are routed. When the event loop fires a Timer and its
 * Event_Action throws, the exception goes to the host's UnhandledException and does not escape the
 * loop; calling Fire directly rethrows it to the caller. A second test checks that a repeating
 * call from QtEventLoop::Every runs until the handle it returns is released.
 */
#include <gtest/gtest.h>

#include "platform/fake/FakeHost.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/Timer.h"
#include "tests/support/QtTestApp.h"

namespace {
class RecordingHost : public FakeHost {
public:
  // Keeps only the class name of each reported exception, in the order reported.
  void UnhandledException(const RuntimeException& err) override { unhandled.push_back(err.ClassName()); }
  std::vector<std::string> unhandled;
};

class FailingTimer : public Timer {
public:
  int ticks = 0;
  void Event_Action() override {
    ++ticks;
    throw NilObjectException();
  }
};
}  // namespace

TEST(Timer, AnExceptionFromATickGoesToTheFrameworkHandling) {
  TestApp();
  ServicesScope scope;
  auto host = std::make_shared<RecordingHost>();
  platform::services().host = host;
  FailingTimer timer;
  timer.SetPeriod(1);
  timer.SetMode(Timer::ModeMultiple);
  ASSERT_TRUE(RunUntil([&] { return timer.ticks >= 2; }));
  timer.SetMode(Timer::ModeOff);
  // Every tick throws once, so the number of reports must equal the tick count.
  EXPECT_EQ(host->unhandled.size(), static_cast<std::size_t>(timer.ticks));
  EXPECT_EQ(host->unhandled.front(), "NilObjectException");
  // Raised by hand, the exception reaches the caller.
  EXPECT_THROW(timer.Fire(), NilObjectException);
}

TEST(QtEventLoop, RepeatsACallUntilItsHandleGoes) {
  TestApp();
  int calls = 0;
  auto call = QtEventLoop().Every(std::chrono::milliseconds(10), [&] { ++calls; });
  ASSERT_NE(call, nullptr);
  ASSERT_TRUE(RunUntil([&] { return calls >= 2; }));
  // Releasing the handle must cancel the call; the 200 ms of event processing that follows gives
  // any leftover tick time to show up.
  call.reset();
  const int before = calls;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(calls, before);
}
