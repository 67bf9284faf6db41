// The X11 process list against a real X server (Xvfb) and window manager (icewm), each test on a
// display of its own.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/Services.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/x11/X11ProcessSource.h"
#include "tests/support/TestEnv.h"
#include "tests/support/XTestClient.h"
#include "tests/support/XvfbSession.h"

namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// Handles X events until `done` holds; false when it still does not after a generous while.
bool WaitFor(X11ProcessSource& source, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    source.Pump();
    if (done()) return true;
    pollfd p{source.FileDescriptor(), POLLIN, 0};
    poll(&p, 1, 20);
  }
  return false;
}

Names NamesOf(X11ProcessSource& source) {
  Names names;
  for (ProcessKey p : source.Processes()) names.push_back(source.Name(p));
  return names;
}

ProcessKey KeyOf(X11ProcessSource& source, const std::string& name) {
  for (ProcessKey p : source.Processes())
    if (source.Name(p) == name) return p;
  return 0;
}

bool Flag(X11ProcessSource& source, ProcessKey p, const char* key) {
  auto dict = source.InformationDictionary(p);
  auto* d = dynamic_cast<CFDictionaryMBS*>(dict.raw());
  if (!d) return false;
  auto* b = dynamic_cast<CFBooleanMBS*>(d->Value(NewCFStringMBS(key)).raw());
  return b && b->Value();
}

// The decision of one hiding sweep: every process's name, front, visible and markers.
void Sweep(X11ProcessSource& source, bool hide) {
  for (ProcessKey p : source.Processes()) {
    if (source.Name(p).empty() || source.IsFrontmost(p)) continue;
    if (!source.IsVisible(p)) continue;
    if (Flag(source, p, "LSBackgroundOnly") || Flag(source, p, "LSUIElement")) continue;
    if (hide) source.Hide(p);
  }
}

class X11Desktop : public ::testing::Test {
protected:
  XvfbSession x;
  XTestClient client{x.Display()};
  X11ProcessSource source{x.DisplayName()};

  bool WaitFor(const std::function<bool()>& done) { return ::WaitFor(source, done); }
  bool WaitForNames(const Names& names) {
    return WaitFor([&] { return NamesOf(source) == names; });
  }
};

TEST_F(X11Desktop, OneApplicationPerClassInClientListOrder) {
  client.Create("Alpha");
  client.Create("Beta");
  client.Create("Alpha");
  client.Create("");  // no WM_CLASS: belongs to no application
  client.Create("Gamma");
  EXPECT_TRUE(WaitForNames({"Alpha", "Beta", "Gamma"})) << ::testing::PrintToString(NamesOf(source));
  EXPECT_TRUE(source.WindowManagerRunning());
  // Kept current by events: the list was read whole only once.
  EXPECT_EQ(source.FullReads(), 1u);
}

// Counts the socket notifications that reach the Qt loop: each is a wake-up of the program.
class WakeCounter : public QObject {
public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::SockAct) ++wakes;
    return false;
  }
  int wakes = 0;
};

TEST_F(X11Desktop, TitleChangesCostNoWakeUpAndNoRequestWhileClassStateAndListChangesAreSeen) {
  int argc = 1;
  char name[] = "x11-test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  WakeCounter counter;
  app.installEventFilter(&counter);
  ServicesScope scope;
  platform::services().eventLoop = std::make_shared<QtEventLoop>();  // as the program has it
  X11ProcessSource onLoop(x.DisplayName());
  const auto a = client.Create("Alpha");
  const auto b = client.Create("Beta");
  ASSERT_TRUE(::WaitFor(onLoop, [&] { return NamesOf(onLoop) == Names{"Alpha", "Beta"}; }));
  const ProcessKey beta = KeyOf(onLoop, "Beta");
  auto requestsOfOneRead = [&] {
    const auto before = onLoop.Requests();
    onLoop.Processes();
    return onLoop.Requests() - before;
  };
  // Whatever the window manager still does with the new windows is over once a read asks nothing.
  ASSERT_TRUE(::WaitFor(onLoop, [&] { return requestsOfOneRead() == 0; }));

  counter.wakes = 0;
  for (int n = 0; n < 50; ++n) client.SetTitle(n % 2 ? a : b, "title " + std::to_string(n));
  client.Sync();
  const auto until = std::chrono::steady_clock::now() + 300ms;
  while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(counter.wakes, 0) << "title changes woke the program";
  EXPECT_EQ(requestsOfOneRead(), 0u) << "title changes made the list read";

  client.SetClass(a, "Delta");
  EXPECT_TRUE(::WaitFor(onLoop, [&] {
    return NamesOf(onLoop) == Names{"Delta", "Beta"};
  })) << ::testing::PrintToString(NamesOf(onLoop));
  client.Iconify(b);
  EXPECT_TRUE(::WaitFor(onLoop, [&] {
    onLoop.Processes();
    return !onLoop.IsVisible(beta);
  }));
  client.Create("Gamma");
  EXPECT_TRUE(::WaitFor(onLoop, [&] {
    return NamesOf(onLoop) == Names{"Delta", "Beta", "Gamma"};
  })) << ::testing::PrintToString(NamesOf(onLoop));
}

TEST_F(X11Desktop, FrontmostFollowsTheActiveWindow) {
  const auto a1 = client.Create("Alpha");
  const auto b = client.Create("Beta");
  const auto a2 = client.Create("Alpha");
  ASSERT_TRUE(WaitForNames({"Alpha", "Beta"}));
  const ProcessKey alpha = KeyOf(source, "Alpha"), beta = KeyOf(source, "Beta");
  struct Step {
    std::uint32_t window;
    ProcessKey front, back;
  };
  for (const Step& step :
       {Step{b, beta, alpha}, Step{a1, alpha, beta}, Step{b, beta, alpha}, Step{a2, alpha, beta}}) {
    client.Activate(step.window);
    EXPECT_TRUE(WaitFor([&] {
      source.Processes();
      return source.IsFrontmost(step.front) && !source.IsFrontmost(step.back);
    })) << "window "
        << step.window;
  }
}

TEST_F(X11Desktop, HideIconifiesEveryWindowOfThatApplicationOnly) {
  const auto a1 = client.Create("Alpha");
  const auto a2 = client.Create("Alpha");
  const auto b = client.Create("Beta");
  ASSERT_TRUE(WaitForNames({"Alpha", "Beta"}));
  const ProcessKey alpha = KeyOf(source, "Alpha"), beta = KeyOf(source, "Beta");
  ASSERT_TRUE(WaitFor([&] {
    source.Processes();
    return source.IsVisible(alpha) && source.IsVisible(beta);
  }));

  source.Hide(alpha);
  EXPECT_TRUE(WaitFor([&] {
    source.Processes();
    return !source.IsVisible(alpha);
  }));
  EXPECT_EQ(client.WmState(a1), 3u);
  EXPECT_EQ(client.WmState(a2), 3u);
  EXPECT_EQ(client.WmState(b), 1u);
  EXPECT_TRUE(source.IsVisible(beta));
}

TEST_F(X11Desktop, VisibleWhileAnyOfItsWindowsIsShown) {
  const auto a1 = client.Create("Alpha");
  const auto a2 = client.Create("Alpha");
  ASSERT_TRUE(WaitForNames({"Alpha"}));
  const ProcessKey alpha = KeyOf(source, "Alpha");
  client.Iconify(a1);
  ASSERT_TRUE(WaitFor([&] { return client.WmState(a1) == 3; }));
  source.Processes();
  EXPECT_TRUE(source.IsVisible(alpha));
  client.Iconify(a2);
  EXPECT_TRUE(WaitFor([&] {
    source.Processes();
    return !source.IsVisible(alpha);
  }));
}

TEST_F(X11Desktop, MarkersFollowWindowTypeTaskbarStateAndOwner) {
  const auto self = static_cast<std::uint32_t>(getpid());
  char hostBuf[256] = {};
  gethostname(hostBuf, sizeof hostBuf - 1);
  const std::string host = hostBuf;
  struct Case {
    std::vector<TestWindow> windows;
    bool backgroundOnly, uiElement;
  };
  const Case cases[] = {
      {{TestWindow("Plain")}, false, false},
      {{TestWindow("Dock").Dock()}, true, false},
      {{TestWindow("Desk").Desktop()}, true, false},
      {{TestWindow("Tray").SkipTaskbar()}, false, true},
      {{TestWindow("Mixed").Dock(), TestWindow("Mixed")}, false, false},
      {{TestWindow("Quiet").SkipTaskbar(), TestWindow("Quiet").SkipTaskbar()}, false, true},
      // The program's own windows (this process on this machine) are a UI element, never an
      // application to list or hide.
      {{TestWindow("Mine").Owner(self)}, false, true},
      {{TestWindow("MineHere").Owner(self, host)}, false, true},
      {{TestWindow("Elsewhere").Owner(self, "elsewhere.example")}, false, false},
      {{TestWindow("Other").Owner(self + 1, host)}, false, false},
      {{TestWindow("Shared").Owner(self + 1), TestWindow("Shared").Owner(self)}, false, true},
  };
  for (const Case& c : cases)
    for (const TestWindow& w : c.windows) client.Create(w);
  ASSERT_TRUE(WaitForNames({"Plain", "Dock", "Desk", "Tray", "Mixed", "Quiet", "Mine", "MineHere",
                            "Elsewhere", "Other", "Shared"}))
      << ::testing::PrintToString(NamesOf(source));
  // A name is listed from its first window on: give the later windows of "Mixed", "Quiet" and
  // "Shared" their time too. Any case still wrong after that is named below.
  WaitFor([&] {
    for (const Case& c : cases) {
      const ProcessKey p = KeyOf(source, c.windows.front().cls);
      if (Flag(source, p, "LSBackgroundOnly") != c.backgroundOnly ||
          Flag(source, p, "LSUIElement") != c.uiElement)
        return false;
    }
    return true;
  });
  for (const Case& c : cases) {
    const std::string& name = c.windows.front().cls;
    const ProcessKey p = KeyOf(source, name);
    EXPECT_EQ(Flag(source, p, "LSBackgroundOnly"), c.backgroundOnly) << name;
    EXPECT_EQ(Flag(source, p, "LSUIElement"), c.uiElement) << name;
  }
}

TEST_F(X11Desktop, IconTakesTheBestNetWmIconElseTheHintsPixmap) {
  client.Create(TestWindow("Sized").Icons({16, 48, 128}));
  client.Create(TestWindow("Pixmap").PixmapIcon());
  client.Create("Bare");
  ASSERT_TRUE(WaitForNames({"Sized", "Pixmap", "Bare"}));

  const Bitmap big = source.Icon(KeyOf(source, "Sized"), 24);
  ASSERT_EQ(big.width(), 24);
  ASSERT_EQ(big.height(), 24);
  EXPECT_EQ(big.pixel(12, 12), XTestClient::IconColour(48));
  const Bitmap small = source.Icon(KeyOf(source, "Sized"), 8);
  EXPECT_EQ(small.pixel(4, 4), XTestClient::IconColour(16));

  const Bitmap pixmap = source.Icon(KeyOf(source, "Pixmap"), 32);
  ASSERT_EQ(pixmap.width(), 32);
  ASSERT_EQ(pixmap.height(), 32);
  EXPECT_EQ(pixmap.pixel(4, 16), 0xff000000u | XTestClient::kPixmapColour);
  EXPECT_EQ(pixmap.pixel(28, 16) >> 24, 0u);  // masked out

  EXPECT_TRUE(source.Icon(KeyOf(source, "Bare"), 24).isNull());
}

TEST_F(X11Desktop, ClassChangeMovesTheWindowAndKeysLiveWithTheApplication) {
  const auto a = client.Create("Alpha");
  client.Create("Beta");
  ASSERT_TRUE(WaitForNames({"Alpha", "Beta"}));
  const ProcessKey alpha = KeyOf(source, "Alpha"), beta = KeyOf(source, "Beta");

  client.SetClass(a, "Delta");
  ASSERT_TRUE(WaitForNames({"Delta", "Beta"}));
  EXPECT_EQ(KeyOf(source, "Beta"), beta);
  EXPECT_NE(KeyOf(source, "Delta"), alpha);
  EXPECT_EQ(source.Name(alpha), "");  // the old key names nothing now
  source.Hide(alpha);                 // and hides nothing
  EXPECT_FALSE(source.IsVisible(alpha));
  EXPECT_TRUE(source.InformationDictionary(alpha).IsNil());
}

TEST_F(X11Desktop, WindowsComingAndGoingDuringSweepsLeaveNoStaleEntry) {
  client.Create("Steady");
  ASSERT_TRUE(WaitForNames({"Steady"}));
  for (int cycle = 0; cycle < 1000; ++cycle) {
    const std::string cls = "Churn" + std::to_string(cycle % 7);
    const auto w = client.Create(TestWindow(cls).SkipTaskbar(cycle % 3 == 0));
    Sweep(source, cycle % 2 == 0);
    // Every other window is known to the list before it goes; then the change below is read
    // after the window has gone, and the server answers BadWindow.
    if (cycle % 2) WaitFor([&] { return KeyOf(source, cls) != 0; });
    if (cycle % 5 == 0) source.Icon(KeyOf(source, cls), 24);
    client.SetClass(w, cls + "b");
    client.Destroy(w);
    Sweep(source, true);
    if (cycle % 100 == 50) {
      // Another client dies abruptly, windows and all.
      const pid_t pid = x.Spawn({ZR_TESTCLIENT, "--class", "Doomed", "--count", "3"});
      WaitFor([&] { return KeyOf(source, "Doomed") != 0; });
      Sweep(source, true);
      XvfbSession::Stop(pid, SIGKILL);
      Sweep(source, true);
    }
  }
  client.Sync();
  EXPECT_TRUE(WaitForNames({"Steady"})) << ::testing::PrintToString(NamesOf(source));
}

TEST_F(X11Desktop, WindowIdsHandedOutAgainAreReadAsTheNewWindows) {
  // A client killed and started again gets the same ids for its windows from the server; the
  // list may go from the old windows to the new ones without ever leaving them out.
  pid_t pid = -1;
  for (int round = 0; round < 10; ++round) {
    const std::string cls = "Round" + std::to_string(round);
    if (pid > 0) XvfbSession::Stop(pid, SIGKILL);
    pid = x.Spawn({ZR_TESTCLIENT, "--class", cls, "--count", "20", "--numbered"});
    EXPECT_TRUE(WaitFor([&] {
      return NamesOf(source).size() == 20 && source.Name(KeyOf(source, cls + "1")) != "";
    })) << "round "
        << round << ": " << ::testing::PrintToString(NamesOf(source));
  }
}

TEST_F(X11Desktop, RestartedWindowManagerIsPickedUpAgain) {
  client.Create("Alpha");
  ASSERT_TRUE(WaitForNames({"Alpha"}));
  // Stopped cleanly, then crashed: either way its lists left on the root must not count.
  for (int signal : {SIGTERM, SIGKILL}) {
    x.StopWindowManager(signal);
    EXPECT_TRUE(WaitFor([&] { return NamesOf(source).empty() && !source.WindowManagerRunning(); }))
        << "signal " << signal;
    source.Hide(KeyOf(source, "Alpha"));  // nothing to hide without a window manager

    x.StartWindowManager({"icewm"});
    ASSERT_TRUE(WaitForNames({"Alpha"})) << "signal " << signal;
    EXPECT_TRUE(source.WindowManagerRunning());
  }
  const ProcessKey alpha = KeyOf(source, "Alpha");
  source.Hide(alpha);
  EXPECT_TRUE(WaitFor([&] {
    source.Processes();
    return !source.IsVisible(alpha);
  }));
}

TEST_F(X11Desktop, MinimizeWindowsIconifiesTheNamedApplication) {
  const auto a1 = client.Create("Alpha");
  const auto a2 = client.Create("Alpha");
  const auto b = client.Create("Beta");
  ASSERT_TRUE(WaitForNames({"Alpha", "Beta"}));
  EXPECT_TRUE(source.MinimizeWindows("Alpha"));
  EXPECT_TRUE(WaitFor([&] { return client.WmState(a1) == 3 && client.WmState(a2) == 3; }));
  EXPECT_EQ(client.WmState(b), 1u);
  EXPECT_FALSE(source.MinimizeWindows("Nowhere"));
}

TEST_F(X11Desktop, OnTheQtLoopTheListIsCurrentAtEachRead) {
  int argc = 1;
  char name[] = "x11-test";
  char* argv[] = {name, nullptr};
  auto app = std::make_unique<QCoreApplication>(argc, argv);
  ServicesScope scope;
  platform::services().eventLoop = std::make_shared<QtEventLoop>();
  X11ProcessSource onLoop(x.DisplayName());
  client.Create("Alpha");
  const auto b = client.Create("Beta");
  ASSERT_TRUE(::WaitFor(onLoop, [&] { return NamesOf(onLoop) == Names{"Alpha", "Beta"}; }));
  const ProcessKey beta = KeyOf(onLoop, "Beta");

  client.Activate(b);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    onLoop.Processes();
    if (onLoop.IsFrontmost(beta)) break;
  }
  EXPECT_TRUE(onLoop.IsFrontmost(beta));

  // The program's registry outlives its application object; the source must survive that.
  app.reset();
  client.Activate(client.Create("Gamma"));
  EXPECT_TRUE(::WaitFor(onLoop, [&] { return onLoop.IsFrontmost(KeyOf(onLoop, "Gamma")); }));
}

TEST_F(X11Desktop, LostServerEmptiesTheListWithoutCrashing) {
  client.Create("Alpha");
  ASSERT_TRUE(WaitForNames({"Alpha"}));
  const ProcessKey alpha = KeyOf(source, "Alpha");
  x.KillServer();
  EXPECT_TRUE(NamesOf(source).empty());
  EXPECT_FALSE(source.Connected());
  source.Hide(alpha);
  EXPECT_TRUE(source.Icon(alpha, 24).isNull());
  EXPECT_FALSE(source.MinimizeWindows("Alpha"));
}

TEST(X11NoWindowManager, ListIsEmptyAndNothingIsHidden) {
  XvfbSession x(std::vector<std::string>{});
  XTestClient client(x.Display());
  const auto a = client.Create("Alpha");
  // What a window manager killed without cleaning up leaves behind: a client list and a
  // supporting window that no longer names itself.
  const auto stale = client.Create("Stale");
  client.SetWindows(0, "_NET_CLIENT_LIST", {a, stale});
  client.SetWindows(0, "_NET_ACTIVE_WINDOW", {a});
  client.SetWindows(0, "_NET_SUPPORTING_WM_CHECK", {stale});
  client.SetWindows(stale, "_NET_SUPPORTING_WM_CHECK", {a});
  client.Sync();

  X11ProcessSource source(x.DisplayName());
  EXPECT_TRUE(source.Connected());
  EXPECT_FALSE(source.WindowManagerRunning());
  EXPECT_TRUE(source.Processes().empty());
  EXPECT_FALSE(source.MinimizeWindows("Alpha"));
  Sweep(source, true);
  client.Sync();
  EXPECT_EQ(client.WmState(a), 0u);
}

TEST(X11NoServer, ListIsEmpty) {
  X11ProcessSource source(":65000");  // far above the numbers that Xvfb picks
  EXPECT_FALSE(source.Connected());
  EXPECT_TRUE(source.Processes().empty());
  EXPECT_EQ(source.FileDescriptor(), -1);
}

// The same basic behaviour under each window manager that is installed.
struct WindowManager {
  std::string name;
  std::vector<std::string> argv;  // what must be installed is the name and argv's first program
  bool minimises = true;          // i3 ignores every iconify request
};

// The tests' own i3 set-up: no bar, no wizard.
std::string I3Config() { return TestDataFile("i3.conf").string(); }

void PrintTo(const WindowManager& wm, std::ostream* os) { *os << wm.name; }

class X11WindowManagers : public ::testing::TestWithParam<WindowManager> {};

TEST_P(X11WindowManagers, ListFrontmostAndHide) {
  const WindowManager& wm = GetParam();
  for (const std::string& program : {wm.name, wm.argv.front()})
    if (!XvfbSession::Installed(program)) GTEST_SKIP() << program << " is not installed";
  XvfbSession x(wm.argv);
  XTestClient client(x.Display());
  X11ProcessSource source(x.DisplayName());
  const auto a = client.Create("Alpha");
  const auto b = client.Create("Beta");
  // The test's own applications, in the window manager's own order (awesome puts new windows
  // first). The manager's own windows (fvwm's panel) are listed too, and are no concern here.
  auto ours = [&] {
    Names names;
    for (const std::string& name : NamesOf(source))
      if (name == "Alpha" || name == "Beta") names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
  };
  ASSERT_TRUE(WaitFor(source, [&] {
    return ours() == Names{"Alpha", "Beta"};
  })) << ::testing::PrintToString(NamesOf(source));
  const ProcessKey alpha = KeyOf(source, "Alpha"), beta = KeyOf(source, "Beta");
  // Listed comes before shown: a manager that focuses a new window once it shows it would
  // otherwise take the front from Beta after Beta got it.
  ASSERT_TRUE(WaitFor(source, [&] { return client.Shown(a) && client.Shown(b); }));
  client.Activate(b);
  ASSERT_TRUE(WaitFor(source, [&] {
    source.Processes();
    return source.IsFrontmost(beta);
  }));
  ASSERT_TRUE(WaitFor(source, [&] {
    source.Processes();
    return source.IsVisible(alpha);
  }));
  Sweep(source, true);
  if (wm.minimises) {
    EXPECT_TRUE(WaitFor(source, [&] {
      source.Processes();
      return !source.IsVisible(alpha);
    }));
    EXPECT_FALSE(source.MinimisingIgnored());
  } else {
    // Told apart once the request has waited long enough; nothing was hidden.
    EXPECT_TRUE(WaitFor(source, [&] { return source.MinimisingIgnored(); }));
    EXPECT_TRUE(source.IsVisible(alpha));
  }
  EXPECT_TRUE(source.IsVisible(beta));
}

INSTANTIATE_TEST_SUITE_P(
    Installed, X11WindowManagers,
    ::testing::Values(WindowManager{"icewm", {"icewm"}}, WindowManager{"openbox", {"openbox"}},
                      // xfwm4 reads its settings over D-Bus and quits without a session bus.
                      WindowManager{
                          "xfwm4",
                          {"dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"}},
                      WindowManager{"mutter", {"mutter", "--x11", "--replace"}},
                      WindowManager{"fluxbox", {"fluxbox"}},
                      WindowManager{"kwin_x11", {"dbus-run-session", "--", "kwin_x11", "--replace"}},
                      WindowManager{"marco", {"dbus-run-session", "--", "marco", "--replace"}},
                      WindowManager{"metacity", {"dbus-run-session", "--", "metacity", "--replace"}},
                      WindowManager{"awesome", {"awesome"}}, WindowManager{"fvwm", {"fvwm"}},
                      WindowManager{"i3", {"i3", "-c", I3Config()}, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
