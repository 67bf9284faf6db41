/*
 * Asks the X11 window manager, through EWMH client messages sent to the root window, to move a
 * window onto the current desktop and then activate it. BringToUser takes the root from the
 * window's geometry and reads both desktop numbers with cardinal; without an X11 connection or
 * native window it does nothing.
 */
#include "platform/qt/BringToUser.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/qt/XcbAtom.h"

namespace {
// A request from a pager or taskbar: what the user asked for directly.
constexpr std::uint32_t kSourcePager = 2;
// The _NET_WM_DESKTOP value for a window shown on every desktop; such a window is never moved.
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

// The first 32-bit CARDINAL of `property` on `window`; empty when the property is missing, of
// another format or shorter than four bytes.
std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  auto* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  std::optional<std::uint32_t> value;
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return value;
}

// An EWMH request about `window`, sent to the root where the window manager hears it.
void request(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
             std::uint32_t first, std::uint32_t second) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  message.data.data32[0] = first;
  message.data.data32[1] = second;
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}
}  // namespace

void BringToUser(const QWidget& window) {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  const auto id = static_cast<xcb_window_t>(window.internalWinId());
  if (!c || !id) return;
  auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
  if (!geometry) return;
  const xcb_window_t root = geometry->root;
  std::free(geometry);

  const xcb_atom_t desktop = InternAtom(c, "_NET_WM_DESKTOP");
  const auto current = cardinal(c, root, InternAtom(c, "_NET_CURRENT_DESKTOP"));
  const auto its = cardinal(c, id, desktop);
  // Only a window on a known, different desktop is moved: on desktop 2 while desktop 0 is current,
  // it is asked onto 0.
  if (current && its && *its != *current && *its != kAllDesktops)
    request(c, root, id, desktop, *current, kSourcePager);
  // Time 0: a pager's request needs none.
  request(c, root, id, InternAtom(c, "_NET_ACTIVE_WINDOW"), kSourcePager, XCB_CURRENT_TIME);
  xcb_flush(c);
}
