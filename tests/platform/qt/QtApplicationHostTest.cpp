/*
 * Runs a real QtApplicationHost with a TestApplication and checks the order in which the
 * application and its windows get Open and Close. The run is ended in several ways: Quit, a
 * termination signal, Qt leaving the loop, an unhandled exception and a session Quit event.
 * Handlers log into g_order, which SetUp clears, and each test compares the whole list. Run
 * returns the exit code, and closing the last window alone does not end the run.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <csignal>
#include <string>
#include <vector>

#include "platform/qt/QtApplicationHost.h"
#include "platform/qt/Window.h"
#include "tests/support/QtTestApp.h"

namespace {
// Global so that the window and application handlers, which have no link to the fixture, can log
// into it.
std::vector<std::string> g_order;

class winOpenAtQuit : public Window {
protected:
  void Layout() override { SetTitle("Open at quit"); }
  void Event_Close() override { g_order.push_back("window Close"); }
};

/// An application object whose Open runs `onOpen`.
class TestApplication : public Application {
public:
  // Optional hooks run after Open or Close is logged, so a test can create windows or quit from
  // inside the run.
  std::function<void()> onOpen;
  void Event_Open() override {
    g_order.push_back("app Open");
    if (onOpen) onOpen();
  }
  std::function<void()> onClose;
  void Event_Close() override {
    g_order.push_back("app Close");
    if (onClose) onClose();
  }
};

class QtApplicationHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    g_order.clear();
    host = std::make_shared<QtApplicationHost>();
    platform::services().host = host;
  }
  void TearDown() override {
    platform::CloseAllWindows();
    ProcessEvents();
  }
  ServicesScope services;
  std::shared_ptr<QtApplicationHost> host;
  TestApplication app;
};
}  // namespace

TEST_F(QtApplicationHostTest, QuitClosesTheWindowsBeforeTheApplication) {
  app.onOpen = [&] {
    ImplicitInstance<winOpenAtQuit>();
    // The zero-delay timer defers Quit until Open has returned and the loop is running; the 3
    // passed to Quit is what Run returns.
    QTimer::singleShot(0, [&] { app.Quit(3); });
  };
  EXPECT_EQ(host->Run(app), 3);
  EXPECT_EQ(g_order, (std::vector<std::string>{"app Open", "window Close", "app Close"}));
  EXPECT_TRUE(platform::OpenWindows().empty());
}

class QtApplicationHostSignal : public QtApplicationHostTest, public ::testing::WithParamInterface<int> {};

TEST_P(QtApplicationHostSignal, QuitsTheSameWay) {
  app.onOpen = [&] {
    ImplicitInstance<winOpenAtQuit>();
    // Raising SIGTERM, SIGINT or SIGHUP during Open must end the run with code 0 and the same
    // closing order as Quit.
    std::raise(GetParam());
  };
  EXPECT_EQ(host->Run(app), 0);
  EXPECT_EQ(g_order, (std::vector<std::string>{"app Open", "window Close", "app Close"}));
}

INSTANTIATE_TEST_SUITE_P(TermIntHup, QtApplicationHostSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// A signal that comes while a run is closing is left over for no one: a later run in the same
// process starts without it.
TEST_F(QtApplicationHostTest, ASignalLeftFromAnEarlierRunDoesNotQuitTheNext) {
  app.onOpen = [] { std::raise(SIGTERM); };
  // This second SIGTERM arrives from Close, while the first run is already ending.
  app.onClose = [] { std::raise(SIGTERM); };
  EXPECT_EQ(host->Run(app), 0);
  g_order.clear();
  auto next = std::make_shared<QtApplicationHost>();
  platform::services().host = next;
  TestApplication nextApp;
  // The next run is quit after 50 ms with code 5; getting 5 back shows that the leftover signal
  // did not end it sooner.
  nextApp.onOpen = [&] { QTimer::singleShot(50, [&] { nextApp.Quit(5); }); };
  EXPECT_EQ(next->Run(nextApp), 5);
  EXPECT_EQ(g_order, (std::vector<std::string>{"app Open", "app Close"}));
}

TEST_F(QtApplicationHostTest, LeavingTheLoopOtherwiseStillClosesEverything) {
  // As when the desktop session ends and Qt stops the loop itself.
  app.onOpen = [&] {
    ImplicitInstance<winOpenAtQuit>();
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  };
  host->Run(app);
  EXPECT_EQ(g_order, (std::vector<std::string>{"app Open", "window Close", "app Close"}));
}

TEST_F(QtApplicationHostTest, AnUnhandledExceptionQuitsWithCodeOne) {
  app.onOpen = [] { throw NilObjectException(); };
  // Run must return 1 and print the exception's name to stderr. No window was opened, so only the
  // application events appear.
  testing::internal::CaptureStderr();
  const int code = host->Run(app);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("NilObjectException"), std::string::npos);
  EXPECT_EQ(g_order, (std::vector<std::string>{"app Open", "app Close"}));
}

TEST_F(QtApplicationHostTest, ClosingTheLastWindowDoesNotQuit) {
  int ticks = 0;
  app.onOpen = [&] {
    auto& w = ImplicitInstance<winOpenAtQuit>();
    // The window closes on the first pass of the loop; the run has to stay alive for the timer to
    // reach three ticks and quit.
    QTimer::singleShot(0, [&w] { w.widget()->close(); });
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
      if (++ticks == 3) {
        timer->deleteLater();
        app.Quit(0);
      }
    });
    timer->start(1);
  };
  EXPECT_EQ(host->Run(app), 0);
  EXPECT_EQ(ticks, 3);
}

TEST(QtApplicationHostDeathTest, QuitNowEndsTheProcessAtOnce) {
  // The threadsafe style makes the death test run in a freshly started child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(QtApplicationHost().QuitNow(7), testing::ExitedWithCode(7), "");
}

TEST_F(QtApplicationHostTest, TheSessionManagersDieClosesEverythingAsQuitDoes) {
  // What Qt's xcb session client sends the application when the session manager says "die".
  app.onOpen = [&] {
    ImplicitInstance<winOpenAtQuit>().Show();
    QTimer::singleShot(0, [] {
      QEvent die(QEvent::Quit);
      // A plain QEvent::Quit sent to the application must lead to the same closing order as Quit.
      QCoreApplication::sendEvent(qApp, &die);
    });
  };
  EXPECT_EQ(host->Run(app), 0);
  EXPECT_EQ(g_order, (std::vector<std::string>{"app Open", "window Close", "app Close"}));
}
