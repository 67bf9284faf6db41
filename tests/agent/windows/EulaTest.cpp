/*
 * Tests the modal licence-agreement window on real Qt widgets, with the clock, host and HTTP
 * services replaced by fakes. Each test drives the window's blocking ShowIt through ShowWith,
 * which queues the test's answer on the event loop so that it runs while the modal display is up.
 * Agreeing writes a marker file in the support folder under the temporary data home, and ShowIt
 * returns true. Declining by the Disagree button, by Return or by the close button returns false
 * and writes nothing. The fakes and the Application are installed before frmEULA() is first asked
 * for, and TearDown closes every window so that each test starts from a freshly built one.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/windows/frmEULA.h"
#include "diagnostics/winDebug.h"
#include "platform/Application.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakeHttp.h"
#include "platform/fake/FakeServices.h"
#include "platform/qt/Window.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

/// Runs `answer` from the event loop, that is inside the window's modal display.
void Answer(std::function<void()> answer) {
  // A queued call waits until the event loop next runs, and inside ShowWith that first happens in
  // ShowIt's modal loop. A direct call would run before the window is shown.
  QMetaObject::invokeMethod(&TestApp(), std::move(answer), Qt::QueuedConnection);
}

/// A key press as the keyboard delivers it to `target`: passed on to the parents while no
/// widget takes it.
void PressKey(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  // sendEvent delivers the press at once, bypassing the event queue, so it is handled before
  // PressKey returns. Qt passes a key event that the widget ignores on to its parent.
  QCoreApplication::sendEvent(target, &press);
}

// Left, top, width and height are packed into one vector, so a single EXPECT_EQ compares all four
// and prints them together on failure.
std::vector<int> Bounds(const Control& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }

class EulaTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    auto& s = platform::services();
    s.clock = std::make_shared<FakeClock>();
    s.host = host;
    s.http = http;
    // The Application is built after the fakes are in place. The marker writes and the
    // failure-report posts seen below go through these services.
    app = std::make_unique<Application>();
  }
  void TearDown() override {
    // Windows are closed and the pending events handled before the members are destroyed, so no
    // window outlives the fixture and the next test builds a new one.
    platform::CloseAllWindows();
    ProcessEvents();
  }

  /// ShowIt, with `answer` run from inside its modal display. A window that is still up after
  /// a long while is hidden, so that a broken answer fails the test instead of hanging it.
  bool ShowWith(std::function<void()> answer) {
    class frmEULA& w = frmEULA();
    // The guard lives on the stack, so it is stopped and destroyed when ShowWith returns after a
    // normal answer. It fires only after 20000 ms.
    QTimer guard;
    guard.setSingleShot(true);
    // Hiding the window ends the modal display, so ShowIt returns and the failure is reported
    // instead of the test blocking forever.
    QObject::connect(&guard, &QTimer::timeout, [&w] {
      ADD_FAILURE() << "the agreement window was not answered";
      w.Hide();
    });
    guard.start(20000);
    // The answer is queued before ShowIt starts its modal loop, so it runs as that loop's first
    // work.
    Answer(std::move(answer));
    // ShowIt returns only once the window is hidden or closed. The tests below show it is true
    // only after Agree has written the marker.
    return w.ShowIt();
  }

  fs::path Support() const { return home.data() / "Brackwen"; }
  fs::path Marker() const { return Support() / "VI1dOdezar"; }

  /// The open message log's text, "" when it is not open.
  static std::string LogText() {
    // Takes the first open window that is a winDebug and reads its txtLog control.
    for (const auto& w : platform::OpenWindows())
      if (auto* log = dynamic_cast<class winDebug*>(w.get())) return log->txtLog->Text();
    return "";
  }

  // Members are destroyed in reverse order: app first, then the HTTP and host fakes, then the
  // services scope, then the temporary home.
  TempHome home;
  ServicesScope services;
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
  std::unique_ptr<Application> app;
};

TEST_F(EulaTest, IsBuiltHiddenWithItsLayout) {
  class frmEULA& w = frmEULA();
  EXPECT_FALSE(w.Visible());
  EXPECT_FALSE(w.IsClosed());
  EXPECT_EQ(&frmEULA(), &w);

  EXPECT_EQ(w.Title(), "End User License Agreement");
  // The drawn size, 588 by 347. The resize loop further down checks that the controls stay put
  // when this size changes.
  EXPECT_EQ((std::vector<int>{w.Width(), w.Height()}), (std::vector<int>{588, 347}));
  EXPECT_EQ((std::vector<int>{w.MinWidth(), w.MinHeight(), w.MaxWidth(), w.MaxHeight()}),
            (std::vector<int>{64, 64, 32000, 32000}));
  EXPECT_EQ(w.Frame(), 7);
  EXPECT_EQ(w.Placement(), 2);
  EXPECT_TRUE(w.Resizeable());
  EXPECT_FALSE(w.LiveResize());
  EXPECT_TRUE(w.CloseButton() && w.MinimizeButton() && w.MaximizeButton());
  EXPECT_TRUE(w.MenuBarVisible());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The window is centred on the primary screen's available area, not on the whole screen.
  EXPECT_EQ(w.widget()->geometry().center(), screen.center());

  // The order is checked by index, and the tab indexes further down follow it from 0 to 2.
  ASSERT_EQ(w.Controls().size(), 3u);
  EXPECT_EQ(w.Controls()[0]->Name(), "btnDisagree");
  EXPECT_EQ(w.Controls()[1]->Name(), "btnAgree");
  EXPECT_EQ(w.Controls()[2]->Name(), "txtEULA");

  EXPECT_EQ(w.btnDisagree->Caption(), "Disagree");
  EXPECT_EQ(Bounds(*w.btnDisagree), (std::vector<int>{216, 307, 78, 20}));
  // Disagree is the default button, which is why Return declines in DecliningWritesNothing.
  EXPECT_TRUE(w.btnDisagree->Default());
  EXPECT_FALSE(w.btnDisagree->Cancel());
  EXPECT_EQ(w.btnDisagree->TabIndex(), 0);

  EXPECT_EQ(w.btnAgree->Caption(), "Agree");
  EXPECT_EQ(Bounds(*w.btnAgree), (std::vector<int>{318, 307, 75, 20}));
  EXPECT_FALSE(w.btnAgree->Default());
  EXPECT_FALSE(w.btnAgree->Cancel());
  EXPECT_EQ(w.btnAgree->TabIndex(), 1);

  EXPECT_EQ(Bounds(*w.txtEULA), (std::vector<int>{20, 14, 548, 273}));
  const fs::path terms = ResourcesDir() / "eula.txt";
  EXPECT_EQ(w.txtEULA->Text(), ReadFileText(terms));
  // The length check keeps an empty eula.txt from passing through an equally empty read of the
  // file.
  EXPECT_GT(w.txtEULA->Text().size(), 2000u);
  EXPECT_TRUE(w.txtEULA->ReadOnly());
  EXPECT_TRUE(w.txtEULA->Border());
  EXPECT_TRUE(w.txtEULA->ScrollbarVertical());
  EXPECT_FALSE(w.txtEULA->ScrollbarHorizontal());
  EXPECT_TRUE(w.txtEULA->HideSelection());
  EXPECT_FALSE(w.txtEULA->UseFocusRing());
  EXPECT_EQ(w.txtEULA->TabIndex(), 2);

  for (const auto& c : w.Controls()) {
    EXPECT_EQ(c->TextFont(), "System") << c->Name();
    EXPECT_EQ(c->widget()->font().pixelSize(), 12) << c->Name();
  }

  // Nothing is anchored: resizing leaves every control where it was.
  for (auto [width, height] : {std::pair{900, 600}, std::pair{200, 100}}) {
    w.SetWidth(width);
    w.SetHeight(height);
    EXPECT_EQ(Bounds(*w.btnDisagree), (std::vector<int>{216, 307, 78, 20}));
    EXPECT_EQ(Bounds(*w.btnAgree), (std::vector<int>{318, 307, 75, 20}));
    EXPECT_EQ(Bounds(*w.txtEULA), (std::vector<int>{20, 14, 548, 273}));
  }
}

TEST_F(EulaTest, AgreeingWritesTheMarkerAndHidesTheWindow) {
  // What may already stand where the marker goes; each is replaced by the marker.
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"first start, no data folder", [&] { fs::remove_all(home.data()); }},
      {"nothing there", [] {}},
      {"an old marker",
       [&] {
         fs::create_directories(Support());
         // An old marker with extra lines must be replaced whole, leaving exactly "Agreed\n" and
         // not a prefix over old text.
         WriteFileText(Marker(), "Disagreed\nand more\n");
       }},
      {"an empty folder", [&] { fs::create_directories(Marker()); }},
  };
  // Each case starts from a removed support folder and then builds its own obstacle. The "first
  // start" case also removes the data folder, so agreeing must create both folders.
  for (const auto& [name, prepare] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(Support());
    prepare();
    bool shownWhileAsked = false;
    const bool agreed = ShowWith([&] {
      // Visibility is read inside the answer to prove that the answer runs while the window is
      // shown.
      shownWhileAsked = frmEULA().Visible();
      frmEULA().btnAgree->Push();
    });
    EXPECT_TRUE(shownWhileAsked);
    EXPECT_TRUE(agreed);
    EXPECT_EQ(ReadFileText(Marker()), "Agreed\n");
    EXPECT_TRUE(fs::is_regular_file(Marker()));
    // Hidden, not closed: the start-up closes it.
    class frmEULA& w = frmEULA();
    EXPECT_FALSE(w.Visible());
    EXPECT_FALSE(w.IsClosed());
    // The window is closed, and its close handled, so the next case meets a newly built window.
    w.Close();
    ProcessEvents();
  }
  EXPECT_TRUE(http->posts.empty());
  // Only temporary files would be left beside the marker; there are none.
  EXPECT_EQ(std::distance(fs::directory_iterator(Support()), fs::directory_iterator()), 1);
}

TEST_F(EulaTest, DecliningWritesNothing) {
  const std::vector<std::pair<std::string, std::function<void()>>> answers = {
      {"Disagree", [] { frmEULA().btnDisagree->Push(); }},
      {"Return in the text", [] { PressKey(frmEULA().txtEULA->widget(), Qt::Key_Return); }},
      {"Return on the Disagree button", [] { PressKey(frmEULA().btnDisagree->widget(), Qt::Key_Return); }},
      // Return presses the default button, whichever button has the focus.
      {"Return on the Agree button", [] { PressKey(frmEULA().btnAgree->widget(), Qt::Key_Enter); }},
      {"the close button", [] { frmEULA().widget()->close(); }},
  };
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    // Every way of declining makes ShowIt return false, and none of them leaves a marker.
    EXPECT_FALSE(ShowWith(answer));
    EXPECT_FALSE(fs::exists(Marker()));
    // Closing here makes each answer meet a fresh window.
    platform::CloseAllWindows();
    ProcessEvents();
  }
  EXPECT_TRUE(http->posts.empty());
}

TEST_F(EulaTest, ClosingTheWindowEndsItsInstance) {
  std::weak_ptr<Window> first;
  EXPECT_FALSE(ShowWith([&] {
    // The weak pointer does not keep the window alive, so it shows whether the instance is freed
    // after closing.
    first = frmEULA().weak_from_this();
    frmEULA().widget()->close();
  }));
  // The release happens only once the event loop has run, which is why expiry is checked after
  // ProcessEvents.
  ProcessEvents();
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(platform::OpenWindows().empty());
  // The next use builds a new, hidden window, and its answer is its own.
  EXPECT_FALSE(frmEULA().Visible());
  // The rebuilt window has a fresh answer: true here, although the closed one answered false.
  EXPECT_TRUE(ShowWith([] { frmEULA().btnAgree->Push(); }));
}

TEST_F(EulaTest, AMarkerThatCannotBeWrittenKeepsTheWindowOpen) {
  struct Obstacle {
    std::string name;
    std::function<void()> put;
    std::function<void()> remove;
    std::string firstLine;
  };
  // Each failure report's first line ends with this location of the Agree button's action.
  const std::string where = " was raised in frmEULA.Controls.btnAgree.Action";
  // The root is saved as a string before HOME is unset, so the remove step can set it back.
  const std::string home_ = home.root.string();
  const std::vector<Obstacle> obstacles = {
      {"a folder with files in the marker's place",
       [&] {
         fs::create_directories(Marker());
         WriteFileText(Marker() / "keep", "x");
       },
       [&] { fs::remove_all(Marker()); }, "An unknown exception" + where},
      {"a file in the support folder's place", [&] { WriteFileText(Support(), "not a folder"); },
       [&] { fs::remove(Support()); }, "An unknown exception" + where},
      {"no home folder",
       [&] {
         // With neither variable set, no data folder can be found, and the report names a
         // NilObjectException instead of the unknown one raised by the file obstacles.
         unsetenv("HOME");
         unsetenv("XDG_DATA_HOME");
       },
       [&] {
         setenv("HOME", home_.c_str(), 1);
         setenv("XDG_DATA_HOME", home.data().c_str(), 1);
       },
       "A NilObjectException" + where},
  };
  for (const auto& o : obstacles) {
    SCOPED_TRACE(o.name);
    fs::remove_all(Support());
    // Posts are cleared per case, so the counts below belong to this obstacle only.
    http->posts.clear();
    o.put();
    std::optional<bool> upAfterFailure;
    std::size_t reportsAfterFailure = 0;
    std::string logAfterFailure;
    // Within one modal display the first Agree fails and the window stays up. The state is
    // captured, the obstacle is removed, and the second Agree succeeds and hides the window.
    const bool agreed = ShowWith([&] {
      frmEULA().btnAgree->Push();
      upAfterFailure = frmEULA().Visible();
      reportsAfterFailure = http->posts.size();
      logAfterFailure = LogText();
      o.remove();
      frmEULA().btnAgree->Push();
    });
    // An optional value stays empty if the answer never ran, so that case fails here instead of
    // reading as false.
    EXPECT_EQ(upAfterFailure, true);
    // ASSERT_EQ is used because Field(0, ...) below needs post 0 to exist.
    ASSERT_EQ(reportsAfterFailure, 1u);
    const std::string stack = http->Field(0, "stack");
    EXPECT_EQ(stack.substr(0, stack.find('\n')), o.firstLine);
    // The message log shows the same first line, followed by the stack heading.
    EXPECT_NE(logAfterFailure.find(o.firstLine + "\nStack:\n"), std::string::npos) << logAfterFailure;
    EXPECT_TRUE(agreed);
    EXPECT_EQ(ReadFileText(Marker()), "Agreed\n");
    // The successful second push adds no post: one failure gives exactly one report.
    EXPECT_EQ(http->posts.size(), 1u);
    platform::CloseAllWindows();
    ProcessEvents();
  }
}

TEST_F(EulaTest, AfterAFailedAgreeTheUserCanStillDecline) {
  // A file named like the support folder makes Agree fail. Disagree must still end the display
  // with false.
  WriteFileText(Support(), "not a folder");
  EXPECT_FALSE(ShowWith([] {
    frmEULA().btnAgree->Push();
    frmEULA().btnDisagree->Push();
  }));
  EXPECT_EQ(http->posts.size(), 1u);
  // The failed Agree leaves the blocking file's content untouched.
  EXPECT_EQ(ReadFileText(Support()), "not a folder");
}

}  // namespace
