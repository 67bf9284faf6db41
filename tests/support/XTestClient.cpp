/*
 * Drives an X server as an ordinary client so tests can create top-level windows with chosen
 * properties, change them, send window-manager requests, and read back what the manager did. One
 * xcb connection, opened in the constructor and closed in the destructor, carries every request.
 * Most writers flush at once so the server has the change before the test goes on, and readers
 * block for their reply. Create writes every property before mapping, so the manager sees them on
 * its first look. Sync is a round trip that also drops queued events and errors.
 */
#include "tests/support/XTestClient.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// On a failed connection the constructor returns with root_ and depth_ still 0, and Connected
// reports false.
XTestClient::XTestClient(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
  if (xcb_connection_has_error(c_)) return;
  // Takes the first screen in the setup. Its root is the parent of every window made here, and its
  // depth is used for the icon pixmap.
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  root_ = screen->root;
  depth_ = screen->root_depth;
}

XTestClient::~XTestClient() { xcb_disconnect(c_); }

bool XTestClient::Connected() const { return !xcb_connection_has_error(c_); }

// With only_if_exists 0, an unknown name is created rather than refused, and a failed request
// gives XCB_NONE. Each call is a round trip, which is why SetTitle caches its two atoms.
std::uint32_t XTestClient::atom(const char* name) {
  auto* r = xcb_intern_atom_reply(
      c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const std::uint32_t a = r ? r->atom : XCB_NONE;
  std::free(r);
  return a;
}

// The red byte is size*5 mod 256 and blue is fixed at 0x40, so 16 gives 0xff500040 and 64 gives
// 0xff400040. Since 5 is odd, two sizes share a colour only when they differ by a multiple of 256.
std::uint32_t XTestClient::IconColour(int size) {
  return 0xff000000u | (static_cast<std::uint32_t>(size * 5 % 256) << 16) | 0x0040u;
}

std::uint32_t XTestClient::Create(const TestWindow& window) {
  const xcb_window_t w = xcb_generate_id(c_);
  // A fixed 120x80 at (10,10) on the root, with no attributes; the manager may place it elsewhere.
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 10, 10, 120, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  if (!window.cls.empty()) SetClass(w, window.cls);
  // If both dock and desktop are set, only the dock type is written.
  if (window.dock || window.desktop) {
    const std::uint32_t type = atom(window.dock ? "_NET_WM_WINDOW_TYPE_DOCK" : "_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &type);
  }
  if (window.skipTaskbar) {
    const std::uint32_t state = atom("_NET_WM_STATE_SKIP_TASKBAR");
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &state);
  }
  // _NET_WM_ICON holds the images back to back, each as width, height, then width*height pixels,
  // so sizes {16, 32} give 2+256+2+1024 = 1284 values.
  if (!window.iconSizes.empty()) {
    std::vector<std::uint32_t> data;
    for (int size : window.iconSizes) {
      data.push_back(static_cast<std::uint32_t>(size));
      data.push_back(static_cast<std::uint32_t>(size));
      data.insert(data.end(), static_cast<std::size_t>(size) * size, IconColour(size));
    }
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(data.size()), data.data());
  }
  if (window.pixmapIcon) {
    const xcb_pixmap_t icon = xcb_generate_id(c_), mask = xcb_generate_id(c_);
    xcb_create_pixmap(c_, depth_, icon, w, 32, 32);
    xcb_create_pixmap(c_, 1, mask, w, 32, 32);
    const xcb_gcontext_t gc = xcb_generate_id(c_), maskGc = xcb_generate_id(c_);
    const std::uint32_t colour = kPixmapColour;
    xcb_create_gc(c_, gc, icon, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t all{0, 0, 32, 32}, left{0, 0, 16, 32};
    xcb_poly_fill_rectangle(c_, icon, gc, 1, &all);
    // Clearing the whole mask to 0 and then setting the left 16 columns to 1 leaves only the left
    // half of the icon visible.
    std::uint32_t bit = 0;
    xcb_create_gc(c_, maskGc, mask, XCB_GC_FOREGROUND, &bit);
    xcb_poly_fill_rectangle(c_, mask, maskGc, 1, &all);
    bit = 1;
    xcb_change_gc(c_, maskGc, XCB_GC_FOREGROUND, &bit);
    xcb_poly_fill_rectangle(c_, mask, maskGc, 1, &left);
    // Only the GCs are freed; the pixmaps stay, because WM_HINTS names them for the manager to
    // read.
    xcb_free_gc(c_, gc);
    xcb_free_gc(c_, maskGc);
    // WM_HINTS: flags, input, initial_state, icon_pixmap, icon_window, x, y, icon_mask, group
    const std::uint32_t hints[9] = {(1u << 2) | (1u << 5), 0, 0, icon, 0, 0, 0, mask, 0};
    // Flag bits 2 and 5 are the ICCCM icon-pixmap and icon-mask hints, so of the nine fields only
    // slot 3 (pixmap) and slot 7 (mask) are read.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
  }
  if (window.pid != 0)
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &window.pid);
  // Written without a terminating NUL; the property length is the string size.
  if (!window.machine.empty())
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(window.machine.size()), window.machine.data());
  // Returns once the map request is flushed, not once the manager has managed the window; tests
  // wait for that with Shown or WmState.
  xcb_map_window(c_, w);
  xcb_flush(c_);
  return w;
}

void XTestClient::Destroy(std::uint32_t window) {
  xcb_destroy_window(c_, window);
  xcb_flush(c_);
}

void XTestClient::SetClass(std::uint32_t window, const std::string& cls) {
  // WM_CLASS is two NUL-terminated strings, instance then class. The instance is always zr-test,
  // so the class term gives 13 bytes: zr-test, NUL, term, NUL.
  std::string value = "zr-test";
  value.push_back('\0');
  value += cls;
  value.push_back('\0');
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(value.size()), value.data());
  xcb_flush(c_);
}

void XTestClient::SetTitle(std::uint32_t window, const std::string& title) {
  // Both atoms are interned on the first call only; a zero member means they have not been looked
  // up yet.
  if (!netWmName_) {
    netWmName_ = atom("_NET_WM_NAME");
    utf8String_ = atom("UTF8_STRING");
  }
  const auto size = static_cast<std::uint32_t>(title.size());
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, size,
                      title.data());
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, netWmName_, utf8String_, 8, size, title.data());
  xcb_flush(c_);
}

void XTestClient::Activate(std::uint32_t window) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = atom("_NET_ACTIVE_WINDOW");
  ev.data.data32[0] = 2;  // source: a pager
  // This is a real server timestamp rather than CURRENT_TIME, and serverTime blocks for a round
  // trip to get it.
  ev.data.data32[1] = serverTime();
  // Sent to the root with propagation off and the substructure masks, which is how a manager that
  // redirects the root receives client messages.
  xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(c_);
}

void XTestClient::Iconify(std::uint32_t window) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = atom("WM_CHANGE_STATE");
  // 3 is the ICCCM IconicState.
  ev.data.data32[0] = 3;
  xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(c_);
}

// A zero-length append to a property of our own: the server stamps the notify with its time.
std::uint32_t XTestClient::serverTime() {
  // The clock window is made once. It is input-only, 1x1 and never mapped, and selects only
  // PropertyChange, so its notifies come back to this connection.
  if (!clock_) {
    clock_ = xcb_generate_id(c_);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, clock_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  }
  xcb_change_property(c_, XCB_PROP_MODE_APPEND, clock_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(c_);
  std::uint32_t time = XCB_CURRENT_TIME;
  // Any other event read while waiting is freed and lost, and the 0x7f mask clears the sent-event
  // bit. If the connection fails, the wait returns null and XCB_CURRENT_TIME is returned.
  while (xcb_generic_event_t* ev = xcb_wait_for_event(c_)) {
    const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(ev);
    const bool ours = (ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && e->window == clock_;
    if (ours) time = e->time;
    std::free(ev);
    if (ours) break;
  }
  return time;
}

// VIEWABLE needs the window and all its ancestors mapped, so under a reparenting manager it
// becomes true only once the frame is mapped too. A failed request, such as for a window that is
// gone, gives false.
bool XTestClient::Shown(std::uint32_t window) {
  auto* r = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
  const bool shown = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(r);
  return shown;
}

std::uint32_t XTestClient::WmState(std::uint32_t window) {
  const std::uint32_t wmState = atom("WM_STATE");
  // Asks for type WM_STATE and two 32-bit units. A missing property, or one of another type,
  // yields no value, so the result stays 0.
  auto* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, wmState, wmState, 0, 2), nullptr);
  std::uint32_t state = 0;
  if (r && r->format == 32 && r->value_len >= 1)
    state = *static_cast<std::uint32_t*>(xcb_get_property_value(r));
  std::free(r);
  return state;
}

void XTestClient::SetWindows(std::uint32_t window, const std::string& property,
                             const std::vector<std::uint32_t>& windows) {
  // A window of 0 means the root. The list replaces the old value; an empty list leaves the
  // property present with no entries.
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window ? window : root_, atom(property.c_str()),
                      XCB_ATOM_WINDOW, 32, static_cast<std::uint32_t>(windows.size()), windows.data());
  xcb_flush(c_);
}

void XTestClient::Sync() {
  // The GetInputFocus reply comes only after the server has handled every earlier request. Errors
  // those requests raised are queued as events before it, so the drain below drops them.
  std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) std::free(ev);
}

// xcb_wait_for_event returns null only once the connection has failed, for example after
// KillServer.
void XTestClient::RunUntilDisconnected() {
  while (xcb_generic_event_t* ev = xcb_wait_for_event(c_)) std::free(ev);
}

std::uint32_t XTestClient::OwnSelection(const std::string& name) {
  const xcb_window_t w = xcb_generate_id(c_);
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  // Ownership is not checked. Sync makes sure the server has handled the request before the window
  // id is returned.
  xcb_set_selection_owner(c_, w, atom(name.c_str()), XCB_CURRENT_TIME);
  Sync();
  return w;
}

std::uint32_t XTestClient::Parent(std::uint32_t window) {
  // Under a reparenting manager the parent is its frame rather than the root. An error reply, such
  // as for a window that is gone, gives 0.
  auto* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
  const std::uint32_t parent = r ? r->parent : 0;
  std::free(r);
  return parent;
}
