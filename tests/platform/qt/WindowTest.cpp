/*
 * Tests drive Qt-backed Window subclasses through the same hooks the program's own windows use. An
 * ImplicitInstance accessor builds a window; its Layout, CreateControls, AddMenuHandlers and
 * Event_Open run in that order and append to g_events, which the tests compare. The tests also
 * cover size limits and centring, control anchoring, modal runs ended by default, cancel or close,
 * menu handlers found by item name, exception routing to the host, the order of close-all and
 * focus, and how long a window closed inside a nested event loop lives. SetUp resets the shared
 * globals and host; TearDown closes and releases every window.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/fake/FakeHost.h"
#include "platform/qt/PushButton.h"
#include "platform/qt/TextArea.h"
#include "platform/qt/Window.h"
#include "tests/support/QtTestApp.h"

namespace {
// Both globals are shared by all tests in this file and are reset in SetUp; g_built counts
// winSample constructions.
std::vector<std::string> g_events;
int g_built = 0;

/// A window as the program's windows are written: layout, controls, handlers.
class winSample : public Window {
public:
  winSample() { ++g_built; }
  Ref<PushButton> btnNo;
  Ref<PushButton> btnYes;
  Ref<TextArea> txtBody;
  bool answer = false;

protected:
  // The size 300x200 and the limits of 200 to 600 wide and 100 to 500 high are the values
  // FrameSizeLimitsAndPlacement checks clamping against.
  void Layout() override {
    g_events.push_back("Layout");
    SetTitle("Sample");
    SetWidth(300);
    SetHeight(200);
    SetMinWidth(200);
    SetMinHeight(100);
    SetMaxWidth(600);
    SetMaxHeight(500);
    SetPlacement(2);
    // visibleAtStart lets the ShowModal test build the window hidden.
    SetVisible(visibleAtStart);
  }
  // At 300x200, btnNo leaves 100 px to the right edge (300 - 120 - 80) and 10 px to the bottom
  // (200 - 170 - 20). txtBody leaves 10 px right and 40 px bottom. The anchoring test derives its
  // expected numbers from these gaps.
  void CreateControls() override {
    g_events.push_back("CreateControls");
    btnNo = AddControl<PushButton>("btnNo");
    btnNo->SetBounds(120, 170, 80, 20);
    btnNo->SetCaption("No");
    // The default button is pressed by Return and the cancel button (btnYes) by Escape. Tab
    // indexes put btnYes first, btnNo second and txtBody third.
    btnNo->SetDefault(true);
    btnNo->SetLockRight(true);
    btnNo->SetLockBottom(true);
    btnNo->SetTabIndex(1);
    // The actions hide the window rather than close it, which ends ShowModal while keeping the
    // same instance for the next run.
    btnNo->Action = [this] {
      answer = false;
      Hide();
    };
    btnYes = AddControl<PushButton>("btnYes");
    btnYes->SetBounds(210, 170, 80, 20);
    btnYes->SetCaption("Yes");
    btnYes->SetCancel(true);
    btnYes->SetTabIndex(0);
    btnYes->Action = [this] {
      answer = true;
      Hide();
    };
    txtBody = AddControl<TextArea>("txtBody");
    txtBody->SetBounds(10, 10, 280, 150);
    txtBody->SetLockLeft(true);
    txtBody->SetLockTop(true);
    txtBody->SetLockRight(true);
    txtBody->SetLockBottom(true);
    txtBody->SetReadOnly(true);
    txtBody->SetTabIndex(2);
  }
  void AddMenuHandlers() override {
    g_events.push_back("AddMenuHandlers");
    // A handler that returns false makes HandleMenuItem report false, even though HasMenuHandler
    // is true for that name.
    AddMenuHandler("EditCopy", [] { return false; });
    AddMenuHandler("FileSave", [] {
      g_events.push_back("FileSave");
      return true;
    });
  }
  // The first test expects "hidden" here, so Event_Open runs before the window is shown, even when
  // it is visible at start.
  void Event_Open() override {
    g_events.push_back("Open:" + std::string(widget()->isVisible() ? "shown" : "hidden"));
  }
  void Event_Close() override { g_events.push_back("Close"); }

public:
  static bool visibleAtStart;
};
bool winSample::visibleAtStart = true;

// Each call returns the single live instance of the class. It is built on the first call and built
// again after that instance has closed and been released.
class winSample& winSample() {
  return ImplicitInstance<class winSample>();
}

/// A second window class, to see that each class has its own instance.
class winOther : public Window {
protected:
  void Layout() override { SetTitle("Other"); }
  void Event_Close() override { g_events.push_back("Close:Other"); }
};

/// Records what reached the framework's unhandled-exception handling.
class RecordingHost : public FakeHost {
public:
  void UnhandledException(const RuntimeException& err) override { unhandled.push_back(err.ClassName()); }
  std::vector<std::string> unhandled;
};

class WindowTest : public ::testing::Test {
protected:
  // A fresh RecordingHost per test keeps exception reports from leaking between tests.
  void SetUp() override {
    TestApp();
    g_events.clear();
    g_built = 0;
    winSample::visibleAtStart = true;
    host = std::make_shared<RecordingHost>();
    platform::services().host = host;
  }
  // ProcessEvents after closing lets deferred deletions finish before the next test builds its
  // windows.
  void TearDown() override {
    platform::CloseAllWindows();
    ProcessEvents();
  }
  ServicesScope services;
  std::shared_ptr<RecordingHost> host;
};

// sendEvent delivers the key synchronously to the window widget, whichever child has focus.
void PressKey(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
}
}  // namespace

TEST_F(WindowTest, TheAccessorBuildsOnceAndClosingEndsTheInstance) {
  class winSample& first = winSample();
  EXPECT_EQ(&winSample(), &first);
  EXPECT_EQ(g_built, 1);
  EXPECT_EQ(g_events,
            (std::vector<std::string>{"Layout", "CreateControls", "AddMenuHandlers", "Open:hidden"}));
  EXPECT_TRUE(first.Visible());

  // A different class gets its own instance, so two windows are open at once.
  ImplicitInstance<winOther>();
  EXPECT_EQ(platform::OpenWindows().size(), 2u);

  first.btnNo->SetEnabled(true);
  first.Close();
  EXPECT_TRUE(first.IsClosed());
  EXPECT_EQ(g_events.back(), "Close");
  EXPECT_EQ(platform::OpenWindows().size(), 1u);
  // Processing events releases the closed window, so the accessor below has to construct a new one
  // and g_built becomes 2.
  ProcessEvents();

  winSample();
  EXPECT_EQ(g_built, 2);
}

TEST_F(WindowTest, FrameSizeLimitsAndPlacement) {
  class winSample& w = winSample();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Centred in the available area: for a 1920-wide area at x 0, Left is (1920 - 300) / 2 = 810.
  EXPECT_EQ(w.Left(), screen.x() + (screen.width() - 300) / 2);
  EXPECT_EQ(w.Top(), screen.y() + (screen.height() - 200) / 2);
  EXPECT_EQ(w.Width(), 300);
  EXPECT_EQ(w.Height(), 200);

  // Negative and off-centre positions are stored as given, not pulled back onto the screen.
  w.SetTop(-20);
  w.SetLeft(40);
  w.SetWidth(421);
  w.SetHeight(176);
  EXPECT_EQ(w.Top(), -20);
  EXPECT_EQ(w.Left(), 40);
  EXPECT_EQ(w.Width(), 421);
  EXPECT_EQ(w.Height(), 176);

  // Out-of-range sizes are clamped to the Layout limits: width 10 becomes 200 and height 9000
  // becomes 500.
  w.SetWidth(10);
  w.SetHeight(9000);
  EXPECT_EQ(w.Width(), 200);
  EXPECT_EQ(w.Height(), 500);
  EXPECT_EQ(w.Title(), "Sample");
}

TEST_F(WindowTest, AnchoredControlsFollowTheWindowEdges) {
  class winSample& w = winSample();
  w.SetWidth(400);
  // New gaps: btnNo Left = 400 - 100 - 80 = 220 and Top = 250 - 10 - 20 = 220. txtBody Width = 400
  // - 10 - 10 = 380 and Height = 250 - 10 - 40 = 200.
  w.SetHeight(250);
  // Locked right and bottom: moves with that corner.
  EXPECT_EQ(w.btnNo->Left(), 220);
  EXPECT_EQ(w.btnNo->Top(), 220);
  // Locked on all sides: grows with the window.
  EXPECT_EQ(w.txtBody->Width(), 380);
  EXPECT_EQ(w.txtBody->Height(), 200);
  // Not locked: stays.
  EXPECT_EQ(w.btnYes->Left(), 210);
  EXPECT_EQ(w.btnYes->Top(), 170);
}

TEST_F(WindowTest, ShowModalReturnsOnceTheWindowIsHiddenOrClosed) {
  winSample::visibleAtStart = false;
  class winSample& w = winSample();
  EXPECT_FALSE(w.Visible());

  // A zero-delay timer fires inside the loop that ShowModal runs; the button's action hides the
  // window, which makes ShowModal return.
  QTimer::singleShot(0, [&] { w.btnYes->Push(); });
  w.ShowModal();
  EXPECT_TRUE(w.answer);
  EXPECT_FALSE(w.Visible());

  // Return presses the default button, also when the focus is elsewhere.
  QTimer::singleShot(0, [&] { PressKey(w.widget(), Qt::Key_Return); });
  w.ShowModal();
  EXPECT_FALSE(w.answer);

  // Escape presses the cancel button.
  QTimer::singleShot(0, [&] { PressKey(w.widget(), Qt::Key_Escape); });
  w.ShowModal();
  EXPECT_TRUE(w.answer);

  // The window's close button.
  QTimer::singleShot(0, [&] { w.widget()->close(); });
  w.ShowModal();
  EXPECT_TRUE(w.IsClosed());
  EXPECT_EQ(g_events.back(), "Close");
}

TEST_F(WindowTest, MenuHandlersByItemName) {
  class winSample& w = winSample();
  EXPECT_TRUE(w.HasMenuHandler("EditCopy"));
  EXPECT_FALSE(w.HandleMenuItem("EditCopy"));
  EXPECT_TRUE(w.HandleMenuItem("FileSave"));
  EXPECT_FALSE(w.HandleMenuItem("NoSuchItem"));

  // A menu bar without menus takes no room; one with menus sits above the content area.
  const int height = w.Height();
  w.SetMenuBar(New<MenuBar>());
  EXPECT_EQ(w.Height(), height);
  EXPECT_FALSE(w.widget()->findChild<QMenuBar*>()->isVisible());

  auto bar = New<MenuBar>();
  auto file = New<MenuItem>("FileMenu", "File");
  file->Append(New<MenuItem>("FileSave", "Save"));
  bar->Append(file);
  w.SetMenuBar(bar);
  EXPECT_EQ(w.Height(), height);
  EXPECT_GT(w.contentWidget()->y(), 0);
  auto* qbar = w.widget()->findChild<QMenuBar*>();
  ASSERT_EQ(qbar->actions().size(), 1);
  // Triggering the Qt action reaches the handler registered under the item name "FileSave".
  qbar->actions().first()->menu()->actions().first()->trigger();
  EXPECT_EQ(g_events.back(), "FileSave");
}

TEST_F(WindowTest, AnExceptionFromAUserEventGoesToTheFrameworkHandling) {
  class winSample& w = winSample();
  // The exception from the action is caught and reported to the host; the window stays open.
  w.btnYes->Action = [] { throw KeyNotFoundException(); };
  w.btnYes->Push();
  EXPECT_EQ(host->unhandled, (std::vector<std::string>{"KeyNotFoundException"}));
  EXPECT_FALSE(w.IsClosed());
}

TEST_F(WindowTest, CloseEventFailureStillClosesAndReachesTheCaller) {
  class FailingClose : public Window {
  protected:
    // Even when Event_Close throws, the window ends up closed and unregistered, and the exception
    // still reaches the caller of Close.
    void Event_Close() override { throw IOException(); }
  };
  auto& w = ImplicitInstance<FailingClose>();
  EXPECT_THROW(w.Close(), IOException);
  EXPECT_TRUE(w.IsClosed());
  EXPECT_TRUE(platform::OpenWindows().empty());
}

TEST_F(WindowTest, CloseAllWindowsClosesTheNewestFirst) {
  winSample();
  ImplicitInstance<winOther>();
  g_events.clear();
  // winOther was opened last, so its Close runs first.
  platform::CloseAllWindows();
  EXPECT_EQ(g_events, (std::vector<std::string>{"Close:Other", "Close"}));
  EXPECT_TRUE(platform::OpenWindows().empty());
}

TEST_F(WindowTest, KeyboardFocusFollowsTheTabIndexes) {
  class winSample& w = winSample();
  // Tab index 0 (btnYes) is followed in the focus chain by index 1 (btnNo).
  EXPECT_EQ(w.btnYes->widget()->nextInFocusChain(), w.btnNo->widget());
}

TEST_F(WindowTest, AWindowThatCannotBeResizedKeepsItsSizeButTheProgramMayStillSetIt) {
  class winFixed : public Window {
  protected:
    void Layout() override {
      SetTitle("About");
      SetResizeable(false);
      SetWidth(285);
      SetHeight(190);
    }
  };
  auto& w = ImplicitInstance<winFixed>();
  // A window that cannot be resized gets its Layout size as both its minimum and maximum. A user
  // resize to 400x400 changes nothing, while SetWidth(300) moves both limits with it, so the
  // maximum becomes 300x190.
  EXPECT_EQ(w.widget()->minimumSize(), QSize(285, 190));
  EXPECT_EQ(w.widget()->maximumSize(), QSize(285, 190));
  w.widget()->resize(400, 400);
  EXPECT_EQ(w.Width(), 285);
  w.SetWidth(300);
  EXPECT_EQ(w.Width(), 300);
  EXPECT_EQ(w.widget()->maximumSize(), QSize(300, 190));
}

TEST_F(WindowTest, AWindowClosedUnderANestedLoopLivesUntilThatLoopHasReturned) {
  class winSample& w = winSample();
  // The weak pointer watches the instance without keeping it alive.
  std::weak_ptr<Window> weak = w.weak_from_this();
  bool aliveAfterNestedLoop = false;
  // Code on the event loop closes the window, then waits in a loop of its own (as a message box
  // does) before it goes on.
  auto closeThenWait = [&] {
    w.Close();
    QEventLoop nested;
    // The nested loop stands in for a message box: it quits after 30 ms, and the window must still
    // exist when it returns.
    QTimer::singleShot(30, &nested, &QEventLoop::quit);
    nested.exec();
    aliveAfterNestedLoop = !weak.expired();
  };
  QEventLoop outer;
  QTimer::singleShot(1, &outer, closeThenWait);
  // The outer loop runs until the window has gone, or a generous while; a fixed short time fails
  // on a loaded machine, where the quit can fall due inside the nested loop.
  QTimer poll;
  // Polling every 5 ms ends the outer loop as soon as the window has been released; the 5 s timer
  // below caps the wait.
  QObject::connect(&poll, &QTimer::timeout, &outer, [&] {
    if (weak.expired()) outer.quit();
  });
  poll.start(5);
  QTimer::singleShot(5000, &outer, &QEventLoop::quit);
  outer.exec();
  EXPECT_TRUE(aliveAfterNestedLoop);
  EXPECT_TRUE(weak.expired());
}
