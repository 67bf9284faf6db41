/*
 * Carries out what is asked of an application's windows. Iconify sends each window an ICCCM
 * iconify message through the root and tells the watch which shown windows should now minimise;
 * Icon tries the windows in order, first _NET_WM_ICON, then the WM_HINTS pixmap, waiting for each
 * reply. Property replies go through the reader, so errors are noted in the cache the same way.
 */
#include "platform/x11/X11WindowRequests.h"

#include <xcb/xcb_icccm.h>

#include <chrono>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Icon.h"
#include "platform/x11/X11MinimiseWatch.h"
#include "platform/x11/X11WindowCache.h"
#include "platform/x11/X11WindowReader.h"

namespace x11 {

namespace {
// In 32-bit units: 4194304 values, 16 MiB at most.
constexpr std::uint32_t kMaxIconLongs = 1u << 22;
}  // namespace

void WindowRequests::Iconify(const Application& app) {
  const auto now = MinimiseWatch::Clock::now();
  for (xcb_window_t w : app.windows) {
    const WindowInfo& info = cache_.windows.at(w);
    // The message still goes to every window; only the watch leaves out those gone or already
    // minimised, so they never count as unanswered.
    if (!info.gone && !info.iconic && !info.hidden) watch_.Sent(w, now);
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = x_.wmChangeState;
    ev.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
    // These masks deliver it to a window manager that redirects substructure on the root.
    xcb_send_event(x_.c, 0, x_.root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
  }
  xcb_flush(x_.c);
}

Bitmap WindowRequests::Icon(const Application& app, int size) {
  Bitmap found;
  for (xcb_window_t w : app.windows) {
    if (cache_.windows.at(w).gone) continue;
    found = netWmIcon(w, size);
    if (found.isNull()) found = hintsIcon(w);
    if (!found.isNull()) break;
  }
  // Waiting for replies may have pulled events off the socket.
  cache_.TakeQueued();  // what arrived while we waited is handled by the next sweep
  return FitIcon(found, size);
}

Bitmap WindowRequests::netWmIcon(xcb_window_t w, int size) {
  bool gone = false;
  auto ck = xcb_get_property(x_.c, 0, w, x_.ewmh._NET_WM_ICON, XCB_ATOM_CARDINAL, 0, kMaxIconLongs);
  PropertyReply r = reader_.Reply(ck, gone);
  auto v = Values32(r.get());
  return PickNetWmIcon(v.data(), v.size(), size);
}

Bitmap WindowRequests::hintsIcon(xcb_window_t w) {
  xcb_icccm_wm_hints_t hints;
  if (!xcb_icccm_get_wm_hints_reply(x_.c, xcb_icccm_get_wm_hints(x_.c, w), &hints, nullptr)) return {};
  if (!(hints.flags & XCB_ICCCM_WM_HINT_ICON_PIXMAP)) return {};
  const xcb_pixmap_t mask = (hints.flags & XCB_ICCCM_WM_HINT_ICON_MASK) ? hints.icon_mask : XCB_NONE;
  return ReadIconPixmap(x_.c, x_.screen, hints.icon_pixmap, mask);
}

}  // namespace x11
