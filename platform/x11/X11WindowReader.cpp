/*
 * Turns the marks that events left in the window cache into fresh values, sending every needed
 * request before waiting for any reply. Settle repeats rounds: a full read forgets the cache,
 * confirms that the supporting window names itself, adopts the client list and reads every
 * property of every client; otherwise only the marked root properties and the marked properties of
 * each window are asked for. collect decodes the replies into WindowInfo, tells the watch of
 * windows found minimised and works out whether a window belongs to this process. A reply
 * reporting a vanished window marks it gone; any other error asks for a full read in the next
 * round.
 */
#include "platform/x11/X11WindowReader.h"

#include <unistd.h>
#include <xcb/xcb_icccm.h>

#include <cstdlib>
#include <span>
#include <string>
#include <utility>

#include "platform/x11/X11MinimiseWatch.h"
#include "platform/x11/X11WindowCache.h"

namespace x11 {

namespace {

// Events taken in after each round can mark more work, so a desktop that keeps changing could
// otherwise keep Settle reading; whatever is left stays pending for the next pump.
constexpr int kMaxSettleRounds = 16;

// WM_CLASS must be 8-bit data; another format or no reply gives an empty class. ClassName gets the
// raw bytes and their length.
std::string classNameOf(const xcb_get_property_reply_t* r) {
  if (!r || r->format != 8) return {};
  return ClassName(static_cast<const char*>(xcb_get_property_value(r)),
                   static_cast<std::size_t>(xcb_get_property_value_length(r)));
}

std::string textOf(const xcb_get_property_reply_t* r) {
  if (!r || r->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(r)),
                     static_cast<std::size_t>(xcb_get_property_value_length(r)));
}

// WM_CLIENT_MACHINE as clients write it: the host name, as gethostname gives it.
const std::string& ownHost() {
  // Worked out once per process. The buffer starts zeroed and gethostname gets one byte less, so
  // its last byte stays zero even when the name is cut. A failure leaves the host empty.
  static const std::string host = [] {
    char buf[256] = {};
    return gethostname(buf, sizeof buf - 1) == 0 ? std::string(buf) : std::string();
  }();
  return host;
}

bool contains(std::span<const std::uint32_t> values, std::uint32_t v) {
  for (auto x : values)
    if (x == v) return true;
  return false;
}

}  // namespace

struct WindowReader::PropRead {
  xcb_window_t window;
  unsigned props;
  xcb_get_property_cookie_t cookie[kPropCount];
};

void WindowReader::Settle() {
  // After each read the events already queued (those read off the socket while waiting for
  // replies) are handled, which may mark work for the next round.
  for (int round = 0; round < kMaxSettleRounds && cache_.Pending(); ++round) {
    if (cache_.fullReadNeeded)
      readAll();
    else
      readChanges();
    cache_.TakeQueued();
  }
}

void WindowReader::readAll() {
  ++fullReads_;
  // The marks are cleared before reading, so an error found during this read marks a new full read
  // instead of being wiped.
  cache_.fullReadNeeded = cache_.listDirty = cache_.activeDirty = false;
  cache_.Forget();
  // All three requests go out before any reply is awaited: one round trip.
  auto checkCk = xcb_ewmh_get_supporting_wm_check(&x_.ewmh, x_.root);
  auto listCk = xcb_ewmh_get_client_list(&x_.ewmh, 0);
  auto activeCk = xcb_ewmh_get_active_window(&x_.ewmh, 0);
  requests_ += 3;
  xcb_window_t check = XCB_NONE;
  const bool haveCheck = xcb_ewmh_get_supporting_wm_check_reply(&x_.ewmh, checkCk, &check, nullptr);
  std::vector<xcb_window_t> list = clientList(listCk);
  const xcb_window_t act = activeWindow(activeCk);
  // Both replies were taken above, so none is left waiting in the connection. Without a confirmed
  // window manager the cache stays forgotten: no check window, an empty list.
  if (!haveCheck || !isWmCheck(check)) return;
  cache_.wmCheck = check;
  cache_.active = act;
  // Adopt marks every client with all properties, so readDirtyWindows reads everything.
  cache_.Adopt(std::move(list));
  readDirtyWindows();
}

void WindowReader::readChanges() {
  cache_.appsDirty = true;
  xcb_get_property_cookie_t listCk{}, activeCk{};
  const bool list = std::exchange(cache_.listDirty, false), act = std::exchange(cache_.activeDirty, false);
  // Marks are dropped here; a window manager arriving sets _NET_SUPPORTING_WM_CHECK on the root,
  // which asks for a full read.
  if (cache_.wmCheck == XCB_NONE) {  // no window manager: nothing to follow
    cache_.dirty.clear();
    return;
  }
  if (list) listCk = xcb_ewmh_get_client_list(&x_.ewmh, 0);
  if (act) activeCk = xcb_ewmh_get_active_window(&x_.ewmh, 0);
  // Each bool adds 0 or 1; both marked adds 2.
  requests_ += list + act;
  if (list) cache_.Adopt(clientList(listCk));
  if (act) cache_.active = activeWindow(activeCk);
  readDirtyWindows();
}

// The supporting window names itself when a window manager owns it.
bool WindowReader::isWmCheck(xcb_window_t check) {
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  // A DestroyNotify of this window then asks the cache for a full read. The count of 2 includes
  // this request.
  xcb_change_window_attributes(x_.c, check, XCB_CW_EVENT_MASK, &mask);  // learn when it goes
  xcb_window_t self = XCB_NONE;
  auto ck = xcb_ewmh_get_supporting_wm_check(&x_.ewmh, check);
  requests_ += 2;
  // A property left by a departed window manager, or pointing at a reused id, fails this test.
  return xcb_ewmh_get_supporting_wm_check_reply(&x_.ewmh, ck, &self, nullptr) && self == check;
}

std::vector<xcb_window_t> WindowReader::clientList(xcb_get_property_cookie_t ck) {
  xcb_ewmh_get_windows_reply_t r;
  // A failed read gives an empty list, which Adopt treats as every window having left.
  if (!xcb_ewmh_get_client_list_reply(&x_.ewmh, ck, &r, nullptr)) return {};
  std::vector<xcb_window_t> list(r.windows, r.windows + r.windows_len);
  xcb_ewmh_get_windows_reply_wipe(&r);
  return list;
}

xcb_window_t WindowReader::activeWindow(xcb_get_property_cookie_t ck) {
  xcb_window_t w = XCB_NONE;
  return xcb_ewmh_get_active_window_reply(&x_.ewmh, ck, &w, nullptr) ? w : XCB_NONE;
}

xcb_atom_t WindowReader::atomOf(unsigned bit) const {
  switch (bit) {
    case kClass:
      return XCB_ATOM_WM_CLASS;
    case kWmState:
      return x_.wmState;
    case kNetState:
      return x_.ewmh._NET_WM_STATE;
    case kPid:
      return x_.ewmh._NET_WM_PID;
    case kMachine:
      return XCB_ATOM_WM_CLIENT_MACHINE;
    default:
      // Only single bits are passed; kType falls here.
      return x_.ewmh._NET_WM_WINDOW_TYPE;
  }
}

void WindowReader::readDirtyWindows() {
  std::vector<PropRead> reads;
  reads.reserve(cache_.dirty.size());
  for (const auto& [w, props] : cache_.dirty) {
    auto it = cache_.windows.find(w);
    // Windows that left the list or are known gone are skipped; their marks go with the rest
    // below.
    if (it == cache_.windows.end() || it->second.gone) continue;
    PropRead r{w, props, {}};
    for (unsigned i = 0; i < kPropCount; ++i)
      if (props & (1u << i)) {
        // The length is in 32-bit units, so at most 4096 bytes per property. cookie[i] belongs to
        // bit 1 << i, as collect expects.
        r.cookie[i] = xcb_get_property(x_.c, 0, w, atomOf(1u << i), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
        ++requests_;
      }
    reads.push_back(r);
  }
  // Events arriving while the replies are awaited are only queued; Settle handles them afterwards
  // and they mark the map afresh.
  cache_.dirty.clear();
  for (const PropRead& r : reads) collect(r);
  cache_.appsDirty = true;
}

void WindowReader::collect(const PropRead& r) {
  bool gone = false;
  PropertyReply replies[kPropCount];
  for (unsigned i = 0; i < kPropCount; ++i)
    if (r.props & (1u << i)) replies[i] = Reply(r.cookie[i], gone);
  auto it = cache_.windows.find(r.window);
  if (it == cache_.windows.end()) return;
  WindowInfo& w = it->second;
  if (gone) {
    w.gone = true;
    return;
  }
  if (r.props & kClass) w.cls = classNameOf(replies[0].get());
  if (r.props & kWmState) {
    auto v = Values32(replies[1].get());
    // The first WM_STATE value is the state.
    w.iconic = !v.empty() && v[0] == XCB_ICCCM_WM_STATE_ICONIC;
  }
  if (r.props & kNetState) {
    auto v = Values32(replies[2].get());
    w.hidden = contains(v, x_.ewmh._NET_WM_STATE_HIDDEN);
    w.skipTaskbar = contains(v, x_.ewmh._NET_WM_STATE_SKIP_TASKBAR);
  }
  // Minimised does something only for a window with a request waiting, so reporting a window that
  // was already minimised is harmless.
  if (w.iconic || w.hidden) watch_.Minimised(r.window);
  if (r.props & kType) {
    // The first type is the one the window prefers; no type at all is a normal window.
    auto v = Values32(replies[3].get());
    w.background = !v.empty() &&
                   (v[0] == x_.ewmh._NET_WM_WINDOW_TYPE_DOCK || v[0] == x_.ewmh._NET_WM_WINDOW_TYPE_DESKTOP);
  }
  if (r.props & kPid) {
    auto v = Values32(replies[4].get());
    w.pid = v.empty() ? 0 : v[0];
  }
  if (r.props & kMachine) w.machine = textOf(replies[5].get());
  // A process id means something only on the machine it came from.
  w.own = w.pid == static_cast<std::uint32_t>(getpid()) && (w.machine.empty() || w.machine == ownHost());
}

PropertyReply WindowReader::Reply(xcb_get_property_cookie_t ck, bool& gone) {
  xcb_generic_error_t* e = nullptr;
  PropertyReply r(xcb_get_property_reply(x_.c, ck, &e));
  if (e) {
    // Any other error, such as a bad atom, has the next Settle round read everything.
    if (e->error_code == XCB_WINDOW)
      gone = true;
    else
      cache_.fullReadNeeded = true;
    std::free(e);
  }
  return r;
}

}  // namespace x11
