#include "platform/qt/RootPropertyEvents.h"

#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/qt/XcbAtom.h"

// Last: its macros clash with Qt's names.
#include <X11/Xlib.h>

// WORKAROUND: Qt's xcb plugin selects PropertyChange on every root window, so each change the
// window manager makes to _NET_CLIENT_LIST and its kin wakes Qt's reader thread and then the
// loop, about four times for every window that comes or goes. Of those events Qt 6 reads only
// _NET_WORKAREA (the screens' available geometry, where menus and windows go) and the one its
// clipboard provokes on itself to learn the server's time (it waits for that one with no time
// limit). The tray manager's MANAGER message and the screens' structure come through the other
// bits of the mask, which stay as Qt set them.
//
// So while the program shows no window, has no focus and no clipboard work (Qt's clipboard is
// used from windows the user works in, and otherwise through our clipboard service), Qt's
// connection drops PropertyChange from its root mask. A connection of our own keeps it, is never
// polled, and is read whenever the loop wakes anyway: a work area change found there is handed to
// Qt as the same event, sent to a window of Qt's connection, and Qt re-reads the work area as it
// always would.

namespace {

struct Root {
  xcb_window_t window = 0;
  std::uint32_t qtMask = 0;  // as Qt selected it
};

struct State {
  xcb_connection_t* qt = nullptr;
  xcb_connection_t* own = nullptr;
  std::vector<Root> roots;
  xcb_atom_t workArea = XCB_ATOM_NONE;
  xcb_window_t inbox = 0;  // a window of Qt's connection, where forwarded events go
  int needed = 0;
  bool narrow = false;
};

State& state() {
  static State s;
  return s;
}

// A window of the program on screen, other than the tray icon Qt makes.
bool windowShown() {
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && std::strcmp(w->metaObject()->className(), "QSystemTrayIconSys") != 0) return true;
  return false;
}

// Narrow while nothing needs the root's property changes on Qt's connection.
void apply() {
  State& s = state();
  if (!s.qt) return;
  const bool narrow =
      s.needed == 0 && QGuiApplication::applicationState() != Qt::ApplicationActive && !windowShown();
  if (narrow == s.narrow) return;
  s.narrow = narrow;
  for (const Root& root : s.roots) {
    const std::uint32_t mask =
        narrow ? root.qtMask & ~std::uint32_t{XCB_EVENT_MASK_PROPERTY_CHANGE} : root.qtMask;
    xcb_change_window_attributes(s.qt, root.window, XCB_CW_EVENT_MASK, &mask);
  }
  xcb_flush(s.qt);
}

// Hands Qt the work area changes its own connection no longer hears. Non-blocking: reads only
// what the server has already sent.
void forwardWorkArea() {
  State& s = state();
  bool forwarded = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(s.own)) {
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
      const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      // Also while Qt's connection listens: the change may have come before it did.
      if (change->atom == s.workArea) {
        char raw[32] = {};
        std::memcpy(raw, change, sizeof *change);
        raw[0] = XCB_PROPERTY_NOTIFY;
        // An empty event mask sends it to the window's creator only: Qt's connection.
        xcb_send_event(s.qt, 0, s.inbox, XCB_EVENT_MASK_NO_EVENT, raw);
        forwarded = true;
      }
    }
    std::free(event);
  }
  if (forwarded) xcb_flush(s.qt);
}

// Looks again once a window has been shown or hidden.
class WindowsWatch : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* object, QEvent* event) override {
    const auto type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && object->isWidgetType() &&
        static_cast<QWidget*>(object)->isWindow())
      QMetaObject::invokeMethod(
          qApp, [] { apply(); }, Qt::QueuedConnection);
    return false;
  }
};
// A connection of our own to Qt's display; nullptr when there is none.
xcb_connection_t* connectOwn(QNativeInterface::QX11Application& x11) {
  const char* display = x11.display() ? DisplayString(x11.display()) : nullptr;
  xcb_connection_t* own = xcb_connect(display, nullptr);
  if (!xcb_connection_has_error(own)) return own;
  xcb_disconnect(own);
  return nullptr;
}

// The roots where Qt selected PropertyChange, each with Qt's mask; `own` hears their changes now.
std::vector<Root> listenOnRoots(xcb_connection_t* qt, xcb_connection_t* own) {
  std::vector<Root> roots;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(qt)); it.rem; xcb_screen_next(&it)) {
    const xcb_window_t window = it.data->root;
    auto* attributes = xcb_get_window_attributes_reply(qt, xcb_get_window_attributes(qt, window), nullptr);
    const std::uint32_t qtMask = attributes ? attributes->your_event_mask : 0;
    std::free(attributes);
    // Qt did not ask for them here: nothing to take away.
    if (!(qtMask & XCB_EVENT_MASK_PROPERTY_CHANGE)) continue;
    roots.push_back({window, qtMask});
    const std::uint32_t ownMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(own, window, XCB_CW_EVENT_MASK, &ownMask);
  }
  return roots;
}

// An unseen window of Qt's connection, for the events handed to Qt.
xcb_window_t makeInbox(xcb_connection_t* qt, xcb_window_t parent) {
  const xcb_window_t inbox = xcb_generate_id(qt);
  xcb_create_window(qt, XCB_COPY_FROM_PARENT, inbox, parent, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  return inbox;
}

// Narrows and widens as the program's state and windows change, forwards on every wake-up, and
// lets go of our connection with QApplication, which takes Qt's.
void followTheApplication() {
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [] { apply(); });
  qApp->installEventFilter(new WindowsWatch(qApp));
  if (auto* dispatcher = QAbstractEventDispatcher::instance(qApp->thread()))
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, qApp, [] { forwardWorkArea(); });
  QObject::connect(qApp, &QObject::destroyed, [] {
    State& gone = state();
    xcb_disconnect(gone.own);
    gone = State{};
  });
}
}  // namespace

namespace RootPropertyEvents {

void Quieten() {
  State& s = state();
  if (s.qt || !qApp) return;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* qt = x11->connection();
  xcb_connection_t* own = connectOwn(*x11);
  if (!own) return;
  const xcb_atom_t workArea = InternAtom(qt, "_NET_WORKAREA");
  std::vector<Root> roots = listenOnRoots(qt, own);
  if (roots.empty() || workArea == XCB_ATOM_NONE) {
    xcb_disconnect(own);
    return;
  }
  xcb_flush(own);
  s.inbox = makeInbox(qt, roots.front().window);
  s.qt = qt;
  s.own = own;
  s.roots = std::move(roots);
  s.workArea = workArea;
  followTheApplication();
  apply();
}

Needed::Needed() {
  ++state().needed;
  apply();
}

Needed::~Needed() {
  --state().needed;
  apply();
}

}  // namespace RootPropertyEvents
