#include "platform/x11/X11WindowCache.h"

#include <cstdlib>
#include <unordered_set>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11MinimiseWatch.h"

namespace x11 {

void WindowCache::TakeArrived() {
  while (xcb_generic_event_t* ev = xcb_poll_for_event(x.c)) handle(ev);
}

void WindowCache::TakeQueued() {
  while (xcb_generic_event_t* ev = xcb_poll_for_queued_event(x.c)) handle(ev);
}

void WindowCache::handle(xcb_generic_event_t* ev) {
  switch (ev->response_type & 0x7f) {
    case 0: {
      auto* e = reinterpret_cast<xcb_generic_error_t*>(ev);
      onError(e->error_code, e->resource_id);
      break;
    }
    case XCB_PROPERTY_NOTIFY:
      onProperty(*reinterpret_cast<xcb_property_notify_event_t*>(ev));
      break;
    case XCB_DESTROY_NOTIFY: {
      const xcb_window_t w = reinterpret_cast<xcb_destroy_notify_event_t*>(ev)->window;
      if (w == wmCheck && wmCheck != XCB_NONE) fullReadNeeded = true;
      MarkGone(w);
      break;
    }
    default:
      break;
  }
  std::free(ev);
}

void WindowCache::onProperty(const xcb_property_notify_event_t& e) {
  if (e.window == x.root) {
    if (e.atom == x.ewmh._NET_CLIENT_LIST)
      listDirty = true;
    else if (e.atom == x.ewmh._NET_ACTIVE_WINDOW)
      activeDirty = true;
    else if (e.atom == x.ewmh._NET_SUPPORTING_WM_CHECK)
      fullReadNeeded = true;
    return;
  }
  if (!windows.count(e.window)) return;
  unsigned bit = 0;
  if (e.atom == XCB_ATOM_WM_CLASS)
    bit = kClass;
  else if (e.atom == x.wmState)
    bit = kWmState;
  else if (e.atom == x.ewmh._NET_WM_STATE)
    bit = kNetState;
  else if (e.atom == x.ewmh._NET_WM_WINDOW_TYPE)
    bit = kType;
  else if (e.atom == x.ewmh._NET_WM_PID)
    bit = kPid;
  else if (e.atom == XCB_ATOM_WM_CLIENT_MACHINE)
    bit = kMachine;
  if (bit) dirty[e.window] |= bit;
}

// A window that vanished is expected at any time; anything else means our copy may be wrong.
void WindowCache::onError(std::uint8_t code, std::uint32_t resource) {
  if (code == XCB_WINDOW) {
    if (resource == wmCheck && wmCheck != XCB_NONE) fullReadNeeded = true;
    MarkGone(resource);
    return;
  }
  fullReadNeeded = true;
}

void WindowCache::MarkGone(xcb_window_t w) {
  auto it = windows.find(w);
  if (it == windows.end() || it->second.gone) return;
  it->second.gone = true;
  watch.Dropped(w);
  appsDirty = true;
}

void WindowCache::Adopt(std::vector<xcb_window_t> list) {
  const std::unordered_set<xcb_window_t> now(list.begin(), list.end());
  for (auto it = windows.begin(); it != windows.end();) {
    if (now.count(it->first)) {
      ++it;
      continue;
    }
    dirty.erase(it->first);
    watch.Dropped(it->first);
    it = windows.erase(it);
  }
  // Destruction is watched too: the server hands a dead window's id out again, and the list
  // may go from the dead window to a new one without ever leaving the id out.
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  for (xcb_window_t w : list) {
    auto [it, added] = windows.emplace(w, WindowInfo{});
    if (!added && !it->second.gone) continue;
    it->second = WindowInfo{};
    // Watch first, then read: a change in between is then seen twice rather than never.
    xcb_change_window_attributes(x.c, w, XCB_CW_EVENT_MASK, &mask);
    dirty[w] = kAllProps;
  }
  clients = std::move(list);
  appsDirty = true;
}

void WindowCache::Forget() {
  watch.Reset();
  wmCheck = XCB_NONE;
  clients.clear();
  windows.clear();
  dirty.clear();
  active = XCB_NONE;
  appsDirty = true;
}

}  // namespace x11
