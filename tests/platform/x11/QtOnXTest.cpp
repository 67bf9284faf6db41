// The Qt platform layer on a real X server (Xvfb with icewm): what the window manager and other
// clients see of the program's windows.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/QtApplicationHost.h"
#include "platform/qt/QtStatusBar.h"
#include "platform/qt/Window.h"
#include "tests/support/XTestClient.h"
#include "tests/support/XvfbSession.h"

namespace {

// One X server and one QApplication on it for the whole test program.
class QtOnX : public ::testing::Environment {
public:
  // QApplication keeps a reference to argc and uses argv for its lifetime, so both are static.
  // argc counts the five arguments before the null terminator, which select the xcb platform and
  // the Xvfb display.
  void SetUp() override {
    session = std::make_unique<XvfbSession>();
    display = session->Display();
    static int argc = 5;
    static char name[] = "zimble-rave", platformArg[] = "-platform", xcb[] = "xcb", displayArg[] = "-display";
    static char* argv[] = {name, platformArg, xcb, displayArg, display.data(), nullptr};
    app = std::make_unique<QApplication>(argc, argv);
    QtApplicationHost::NameApplication();
  }
  // Windows are closed and released while the QApplication still exists, and the application goes
  // before the X server it is connected to.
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
// Registering at namespace scope makes gtest set up this environment before the first test and
// tear it down after the last.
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
  // A separate xcb connection reads the property as any other client would. The result is empty if
  // the atom is not interned, the property is missing or its format is not 8-bit. The length
  // argument is in 32-bit units, so at most 4096 bytes are read.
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
    // Mapping is asynchronous, so the test waits until Qt reports the widget visible before
    // reading its properties.
    ASSERT_TRUE(RunUntil([&] { return w->widget()->isVisible(); }));
    QCoreApplication::processEvents();
    const auto id = static_cast<std::uint32_t>(w->widget()->winId());
    // Both the UTF-8 _NET_WM_NAME and the older WM_NAME must equal the title exactly, with nothing
    // added.
    EXPECT_EQ(TextProperty("_NET_WM_NAME", id), title);
    EXPECT_EQ(TextProperty("WM_NAME", id), title);
    w->Close();
    // Releasing each closed window keeps each iteration starting with no windows left over.
    platform::ReleaseClosedWindows();
  }
}

TEST(QtOnXTray, WithoutATrayThatTakesTheIconInTheItemReportsItsFailure) {
  // No tray at all; and a tray that owns its selection but never embeds anything.
  for (const bool deafTray : {false, true}) {
    SCOPED_TRACE(deafTray ? "deaf tray" : "no tray");
    // With the window manager stopped, nothing owns the tray selection unless the test client
    // takes it. A deaf tray makes the bar report Available, yet the item gets no handle because
    // nothing embeds it.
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
    // The window manager is restarted so that later tests find a tray again.
    QtOnX::session->StartWindowManager({"icewm"});
  }
}

// With icewm running, the bar becomes available; a shown item gets a non-zero handle, and Close
// sets it back to 0.
TEST(QtOnXTray, InATrayTheItemStands) {
  QtStatusBar bar;
  ASSERT_TRUE(RunUntil([&] { return bar.Available(); }));
  auto item = bar.CreateItem();
  item->Show();
  EXPECT_NE(item->Handle(), 0u);
  item->Close();
  EXPECT_EQ(item->Handle(), 0u);
}
