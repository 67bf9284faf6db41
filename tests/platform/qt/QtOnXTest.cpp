// The Qt platform layer on a real X server (Xvfb with icewm): what the window manager and other
// clients see of the program's windows.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/QtApplicationHost.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtStatusBar.h"
#include "platform/qt/RootPropertyEvents.h"
#include "platform/qt/Window.h"
#include "tests/support/XTestClient.h"
#include "tests/support/XvfbSession.h"

namespace {

// One X server and one QApplication on it for the whole test program.
class QtOnX : public ::testing::Environment {
public:
  void SetUp() override {
    session = std::make_unique<XvfbSession>();
    display = session->Display();
    static int argc = 5;
    static char name[] = "zimble-rave", platformArg[] = "-platform", xcb[] = "xcb", displayArg[] = "-display";
    static char* argv[] = {name, platformArg, xcb, displayArg, display.data(), nullptr};
    app = std::make_unique<QApplication>(argc, argv);
    QtApplicationHost::NameApplication();
  }
  void TearDown() override {
    platform::CloseAllWindows();
    platform::ReleaseClosedWindows();
    app.reset();
    session.reset();
  }
  static inline std::unique_ptr<XvfbSession> session;
  static inline std::string display;
  static inline std::unique_ptr<QApplication> app;
};
[[maybe_unused]] ::testing::Environment* const qtOnX = ::testing::AddGlobalTestEnvironment(new QtOnX);

// Runs the event loop until `done` holds; false after a generous while.
bool RunUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// A text property of `window` as another client reads it.
std::string TextProperty(const char* atomName, std::uint32_t window) {
  xcb_connection_t* c = xcb_connect(QtOnX::display.c_str(), nullptr);
  auto* a = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(strlen(atomName)), atomName), nullptr);
  std::string text;
  if (a) {
    auto* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, a->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (r && r->format == 8)
      text.assign(static_cast<const char*>(xcb_get_property_value(r)),
                  static_cast<std::size_t>(xcb_get_property_value_length(r)));
    free(r);
  }
  free(a);
  xcb_disconnect(c);
  return text;
}

class Titled : public Window {
public:
  explicit Titled(std::string title) : title_(std::move(title)) {}

protected:
  void Layout() override { SetTitle(title_); }

private:
  std::string title_;
};

}  // namespace

TEST(QtOnXWindow, TheTitleIsExactlyTheWindowsOwn) {
  for (const char* title :
       {"End User License Agreement", "Zimble Rave Message Log", "Zimble Rave", "About"}) {
    SCOPED_TRACE(title);
    auto w = std::make_shared<Titled>(title);
    w->Build();
    ASSERT_TRUE(RunUntil([&] { return w->widget()->isVisible(); }));
    QCoreApplication::processEvents();
    const auto id = static_cast<std::uint32_t>(w->widget()->winId());
    EXPECT_EQ(TextProperty("_NET_WM_NAME", id), title);
    EXPECT_EQ(TextProperty("WM_NAME", id), title);
    w->Close();
    platform::ReleaseClosedWindows();
  }
}

// Another client destroys the window (as xdotool windowclose does): the window closes for the
// program too, so that its accessor builds a new one.
TEST(QtOnXWindow, AWindowDestroyedFromOutsideIsClosed) {
  auto w = std::make_shared<Titled>("Zimble Rave Message Log");
  w->Build();
  const auto id = static_cast<std::uint32_t>(w->widget()->winId());
  // Once another client sees it, the window is there to destroy.
  ASSERT_TRUE(RunUntil([&] { return TextProperty("_NET_WM_NAME", id) == "Zimble Rave Message Log"; }));
  xcb_connection_t* c = xcb_connect(QtOnX::display.c_str(), nullptr);
  xcb_destroy_window(c, id);
  // A round trip: the request is done before the connection goes.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
  EXPECT_TRUE(RunUntil([&] { return w->IsClosed(); }));
  const auto open = platform::OpenWindows();
  EXPECT_EQ(std::find(open.begin(), open.end(), w), open.end());
  platform::ReleaseClosedWindows();
}

// Another client destroys a message box while its modal loop runs: the box counts as answered
// by its only button, and MsgBox returns.
TEST(QtOnXMessageBox, ABoxDestroyedFromOutsideIsAnswered) {
  bool destroyed = false;
  QTimer destroyer;
  QObject::connect(&destroyer, &QTimer::timeout, [&] {
    const QWidget* box = QApplication::activeModalWidget();
    if (!box || destroyed) return;
    const auto id = static_cast<std::uint32_t>(box->winId());
    if (TextProperty("_NET_WM_NAME", id).empty()) return;
    xcb_connection_t* c = xcb_connect(QtOnX::display.c_str(), nullptr);
    xcb_destroy_window(c, id);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    destroyed = true;
  });
  destroyer.start(50);
  // Only so that a box that waits for good fails the test instead of hanging it.
  bool rescued = false;
  QTimer rescue;
  rescue.setSingleShot(true);
  QObject::connect(&rescue, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      rescued = true;
      box->reject();
    }
  });
  rescue.start(20000);
  QtMessageBox().MsgBox("Happy Birthday");
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(rescued) << "the box waited after it was destroyed";
}

TEST(QtOnXTray, WithoutATrayThatTakesTheIconInTheItemReportsItsFailure) {
  // No tray at all; and a tray that owns its selection but never embeds anything.
  for (const bool deafTray : {false, true}) {
    SCOPED_TRACE(deafTray ? "deaf tray" : "no tray");
    QtOnX::session->StopWindowManager();
    XTestClient client(QtOnX::display);
    if (deafTray) client.OwnSelection("_NET_SYSTEM_TRAY_S0");
    QtStatusBar bar;
    EXPECT_TRUE(RunUntil([&] { return bar.Available() == deafTray; }));
    auto item = bar.CreateItem();
    item->Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(item->Handle(), 0u);
    item.reset();
    QtOnX::session->StartWindowManager({"icewm"});
  }
}

TEST(QtOnXTray, InATrayTheItemStands) {
  QtStatusBar bar;
  ASSERT_TRUE(RunUntil([&] { return bar.Available(); }));
  auto item = bar.CreateItem();
  item->Show();
  EXPECT_NE(item->Handle(), 0u);
  item->Close();
  EXPECT_EQ(item->Handle(), 0u);
}

namespace {

// Another client writing the root window's properties, as a window manager does.
class RootWriter {
public:
  RootWriter() : c_(xcb_connect(QtOnX::display.c_str(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~RootWriter() { xcb_disconnect(c_); }
  RootWriter(const RootWriter&) = delete;
  RootWriter& operator=(const RootWriter&) = delete;

  xcb_window_t Root() const { return root_; }
  xcb_atom_t Atom(const char* name) {
    auto* r = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(r);
    return atom;
  }
  std::vector<std::uint32_t> Cardinals(const char* name) {
    auto* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, Atom(name), XCB_ATOM_CARDINAL, 0, 64),
                                     nullptr);
    std::vector<std::uint32_t> values;
    if (r && r->format == 32) {
      const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
      values.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return values;
  }
  void SetCardinals(const char* name, const std::vector<std::uint32_t>& values) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom(name), XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(values.size()), values.data());
    xcb_flush(c_);
  }

private:
  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
};

// The root property changes of one atom that reach Qt's connection.
class RootChangesSeen : public QAbstractNativeEventFilter {
public:
  RootChangesSeen(xcb_window_t root, xcb_atom_t atom) : root_(root), atom_(atom) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~RootChangesSeen() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (change->window == root_ && change->atom == atom_) ++count;
    return false;
  }
  int count = 0;

private:
  xcb_window_t root_;
  xcb_atom_t atom_;
};

}  // namespace

TEST(QtOnXRootEvents, WhileUnfocusedWindowListChurnStaysAwayYetTheWorkAreaArrives) {
  RootPropertyEvents::Quieten();
  if (QGuiApplication::applicationState() == Qt::ApplicationActive)
    GTEST_SKIP() << "a window of the test program has the focus, so Qt hears every root change";
  RootWriter writer;
  RootChangesSeen churn(writer.Root(), writer.Atom("_NET_CLIENT_LIST_STACKING"));
  const auto stacking = writer.Cardinals("_NET_CLIENT_LIST_STACKING");
  const auto workArea = writer.Cardinals("_NET_WORKAREA");
  ASSERT_GE(workArea.size(), 4u);
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect before = screen->availableGeometry();
  const QRect smaller(0, 0, 600, 400);
  ASSERT_NE(before, smaller);
  // The list changes first; once the later work area has reached Qt, the list would have too.
  writer.SetCardinals("_NET_CLIENT_LIST_STACKING", {1, 2, 3});
  writer.SetCardinals("_NET_WORKAREA", {0, 0, 600, 400});
  EXPECT_TRUE(RunUntil([&] { return screen->availableGeometry() == smaller; }));
  EXPECT_EQ(churn.count, 0);
  writer.SetCardinals("_NET_CLIENT_LIST_STACKING", stacking);
  writer.SetCardinals("_NET_WORKAREA", workArea);
  EXPECT_TRUE(RunUntil([&] { return screen->availableGeometry() == before; }));
}

TEST(QtOnXRootEvents, WhileUnfocusedTheClipboardStillWorks) {
  RootPropertyEvents::Quieten();
  QtClipboard clipboard;
  for (const char* text : {"Zimble Rave", ""}) {
    SCOPED_TRACE(text);
    clipboard.SetText(text);
    EXPECT_EQ(clipboard.Text(), text);
  }
}

TEST(QtOnXRootEvents, WhileUnfocusedTheTrayIconComesBackWhenTheTrayRestarts) {
  RootPropertyEvents::Quieten();
  QtStatusBar bar;
  ASSERT_TRUE(RunUntil([&] { return bar.Available(); }));
  auto item = bar.CreateItem();
  item->Show();
  ASSERT_TRUE(RunUntil([&] { return item->Handle() != 0; }));
  QtOnX::session->StopWindowManager();
  EXPECT_TRUE(RunUntil([&] { return item->Handle() == 0; }));
  QtOnX::session->StartWindowManager({"icewm"});
  EXPECT_TRUE(RunUntil([&] { return item->Handle() != 0; }));
  item->Close();
}
