#include "platform/x11/X11ProcessSource.h"

#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <chrono>
#include <cstdlib>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/EventLoop.h"
#include "platform/Services.h"
#include "platform/x11/X11Applications.h"
#include "platform/x11/X11Icon.h"

using x11::Application;
using x11::WindowInfo;

namespace {

struct Free {
  void operator()(void* p) const { std::free(p); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, Free>;

// The window properties that make up an application, as bits of a dirty mask.
enum Prop : unsigned {
  kClass = 1,
  kWmState = 2,
  kNetState = 4,
  kType = 8,
  kPid = 16,
  kMachine = 32,
  kAllProps = 63
};
constexpr unsigned kPropCount = 6;

constexpr int kMaxSettleRounds = 16;
// How long a window manager may take to carry out an iconify request.
constexpr auto kIconifyGrace = std::chrono::seconds(5);
constexpr std::chrono::seconds kDrainPeriod(60);
constexpr std::uint32_t kMaxIconLongs = 1u << 22;

std::string classNameOf(const xcb_get_property_reply_t* r) {
  if (!r || r->format != 8) return {};
  return x11::ClassName(static_cast<const char*>(xcb_get_property_value(r)),
                        static_cast<std::size_t>(xcb_get_property_value_length(r)));
}

std::span<const std::uint32_t> values32(const xcb_get_property_reply_t* r) {
  if (!r || r->format != 32) return {};
  return {static_cast<const std::uint32_t*>(xcb_get_property_value(r)), r->value_len};
}

std::string textOf(const xcb_get_property_reply_t* r) {
  if (!r || r->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(r)),
                     static_cast<std::size_t>(xcb_get_property_value_length(r)));
}

// WM_CLIENT_MACHINE as clients write it: the host name, as gethostname gives it.
const std::string& ownHost() {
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

struct X11ProcessSource::Impl {
  xcb_connection_t* c = nullptr;
  xcb_ewmh_connection_t ewmh{};
  bool ewmhReady = false;
  xcb_screen_t* screen = nullptr;
  xcb_window_t root = XCB_NONE;
  xcb_atom_t wmState = XCB_NONE;
  xcb_atom_t wmChangeState = XCB_NONE;

  // Our copy of the window manager's state.
  xcb_window_t wmCheck = XCB_NONE;
  std::vector<xcb_window_t> clients;
  std::unordered_map<xcb_window_t, WindowInfo> windows;
  xcb_window_t active = XCB_NONE;

  // Work that events announced, done by the next settle().
  bool fullReadNeeded = true;
  bool listDirty = false;
  bool activeDirty = false;
  std::unordered_map<xcb_window_t, unsigned> dirty;
  unsigned fullReads = 0;
  std::unique_ptr<RepeatingCall> drain;
  std::uint64_t requests = 0;

  // Iconify requests that the window manager has not carried out yet, with when they went out;
  // and whether it has carried out any since it started.
  std::unordered_map<xcb_window_t, std::chrono::steady_clock::time_point> unanswered;
  bool honoured = false;

  // The applications, rebuilt from the copy after it changed.
  bool appsDirty = true;
  x11::ApplicationTable apps;

  explicit Impl(const char* display) {
    int screenNo = 0;
    c = xcb_connect(display, &screenNo);
    if (xcb_connection_has_error(c)) return;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; --screenNo, xcb_screen_next(&it))
      if (screenNo == 0) {
        screen = it.data;
        break;
      }
    if (!screen) return;
    root = screen->root;
    internAtoms();
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    // The socket is not watched: the events wait there until the next read takes them all at
    // once. A desktop whose windows change their titles all the time then wakes us for nothing.
    // A slow drain keeps the server from piling them up should nobody read for a long while.
    if (const auto& loop = platform::services().eventLoop)
      drain = loop->Every(kDrainPeriod, [this] { pump(); });
  }

  ~Impl() {
    drain.reset();
    if (ewmhReady) xcb_ewmh_connection_wipe(&ewmh);
    if (c) xcb_disconnect(c);
  }

  void internAtoms() {
    auto ewmhCookies = xcb_ewmh_init_atoms(c, &ewmh);
    auto stateCk = xcb_intern_atom(c, 0, 8, "WM_STATE");
    auto changeCk = xcb_intern_atom(c, 0, 15, "WM_CHANGE_STATE");
    ewmhReady = xcb_ewmh_init_atoms_replies(&ewmh, ewmhCookies, nullptr);
    for (auto [ck, atom] : {std::pair{stateCk, &wmState}, std::pair{changeCk, &wmChangeState}}) {
      std::unique_ptr<xcb_intern_atom_reply_t, Free> r(xcb_intern_atom_reply(c, ck, nullptr));
      if (r) *atom = r->atom;
    }
  }

  bool usable() {
    if (!c || !screen || !ewmhReady) return false;
    if (!xcb_connection_has_error(c)) return true;
    if (wmCheck != XCB_NONE || !clients.empty()) forget();
    return false;
  }

  void forget() {
    unanswered.clear();
    honoured = false;
    wmCheck = XCB_NONE;
    clients.clear();
    windows.clear();
    dirty.clear();
    active = XCB_NONE;
    appsDirty = true;
  }

  // ---- events ----

  void pump() {
    if (!usable()) return;
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) handle(ev);
    settle();
    usable();  // reading may have found the server gone
  }

  void drainQueued() {
    while (xcb_generic_event_t* ev = xcb_poll_for_queued_event(c)) handle(ev);
  }

  void handle(xcb_generic_event_t* ev) {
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
        markGone(w);
        break;
      }
      default:
        break;
    }
    std::free(ev);
  }

  void onProperty(const xcb_property_notify_event_t& e) {
    if (e.window == root) {
      if (e.atom == ewmh._NET_CLIENT_LIST)
        listDirty = true;
      else if (e.atom == ewmh._NET_ACTIVE_WINDOW)
        activeDirty = true;
      else if (e.atom == ewmh._NET_SUPPORTING_WM_CHECK)
        fullReadNeeded = true;
      return;
    }
    if (!windows.count(e.window)) return;
    unsigned bit = 0;
    if (e.atom == XCB_ATOM_WM_CLASS)
      bit = kClass;
    else if (e.atom == wmState)
      bit = kWmState;
    else if (e.atom == ewmh._NET_WM_STATE)
      bit = kNetState;
    else if (e.atom == ewmh._NET_WM_WINDOW_TYPE)
      bit = kType;
    else if (e.atom == ewmh._NET_WM_PID)
      bit = kPid;
    else if (e.atom == XCB_ATOM_WM_CLIENT_MACHINE)
      bit = kMachine;
    if (bit) dirty[e.window] |= bit;
  }

  // A window that vanished is expected at any time; anything else means our copy may be wrong.
  void onError(std::uint8_t code, std::uint32_t resource) {
    if (code == XCB_WINDOW) {
      if (resource == wmCheck && wmCheck != XCB_NONE) fullReadNeeded = true;
      markGone(resource);
      return;
    }
    fullReadNeeded = true;
  }

  void markGone(xcb_window_t w) {
    auto it = windows.find(w);
    if (it == windows.end() || it->second.gone) return;
    it->second.gone = true;
    unanswered.erase(w);
    appsDirty = true;
  }

  // ---- reading ----

  void settle() {
    for (int round = 0; round < kMaxSettleRounds && pending(); ++round) {
      if (fullReadNeeded)
        readAll();
      else
        readChanges();
      drainQueued();
    }
  }

  bool pending() const { return fullReadNeeded || listDirty || activeDirty || !dirty.empty(); }

  void readAll() {
    ++fullReads;
    fullReadNeeded = listDirty = activeDirty = false;
    forget();
    auto checkCk = xcb_ewmh_get_supporting_wm_check(&ewmh, root);
    auto listCk = xcb_ewmh_get_client_list(&ewmh, 0);
    auto activeCk = xcb_ewmh_get_active_window(&ewmh, 0);
    requests += 3;
    xcb_window_t check = XCB_NONE;
    const bool haveCheck = xcb_ewmh_get_supporting_wm_check_reply(&ewmh, checkCk, &check, nullptr);
    std::vector<xcb_window_t> list = clientList(listCk);
    const xcb_window_t act = activeWindow(activeCk);
    if (!haveCheck || !isWmCheck(check)) return;
    wmCheck = check;
    active = act;
    adopt(std::move(list));
    readDirtyWindows();
  }

  void readChanges() {
    appsDirty = true;
    xcb_get_property_cookie_t listCk{}, activeCk{};
    const bool list = std::exchange(listDirty, false), act = std::exchange(activeDirty, false);
    if (wmCheck == XCB_NONE) {  // no window manager: nothing to follow
      dirty.clear();
      return;
    }
    if (list) listCk = xcb_ewmh_get_client_list(&ewmh, 0);
    if (act) activeCk = xcb_ewmh_get_active_window(&ewmh, 0);
    requests += list + act;
    if (list) adopt(clientList(listCk));
    if (act) active = activeWindow(activeCk);
    readDirtyWindows();
  }

  // The supporting window names itself when a window manager owns it.
  bool isWmCheck(xcb_window_t check) {
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, check, XCB_CW_EVENT_MASK, &mask);  // learn when it goes
    xcb_window_t self = XCB_NONE;
    auto ck = xcb_ewmh_get_supporting_wm_check(&ewmh, check);
    requests += 2;
    return xcb_ewmh_get_supporting_wm_check_reply(&ewmh, ck, &self, nullptr) && self == check;
  }

  std::vector<xcb_window_t> clientList(xcb_get_property_cookie_t ck) {
    xcb_ewmh_get_windows_reply_t r;
    if (!xcb_ewmh_get_client_list_reply(&ewmh, ck, &r, nullptr)) return {};
    std::vector<xcb_window_t> list(r.windows, r.windows + r.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&r);
    return list;
  }

  xcb_window_t activeWindow(xcb_get_property_cookie_t ck) {
    xcb_window_t w = XCB_NONE;
    return xcb_ewmh_get_active_window_reply(&ewmh, ck, &w, nullptr) ? w : XCB_NONE;
  }

  // Takes a new client list: forgets windows that left it, watches and reads those that came.
  void adopt(std::vector<xcb_window_t> list) {
    const std::unordered_set<xcb_window_t> now(list.begin(), list.end());
    for (auto it = windows.begin(); it != windows.end();) {
      if (now.count(it->first)) {
        ++it;
        continue;
      }
      dirty.erase(it->first);
      unanswered.erase(it->first);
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
      xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
      dirty[w] = kAllProps;
    }
    clients = std::move(list);
    appsDirty = true;
  }

  struct PropRead {
    xcb_window_t window;
    unsigned props;
    xcb_get_property_cookie_t cookie[kPropCount];
  };

  xcb_atom_t atomOf(unsigned bit) const {
    switch (bit) {
      case kClass:
        return XCB_ATOM_WM_CLASS;
      case kWmState:
        return wmState;
      case kNetState:
        return ewmh._NET_WM_STATE;
      case kPid:
        return ewmh._NET_WM_PID;
      case kMachine:
        return XCB_ATOM_WM_CLIENT_MACHINE;
      default:
        return ewmh._NET_WM_WINDOW_TYPE;
    }
  }

  // All requests first, then all replies: one round trip for any number of windows.
  void readDirtyWindows() {
    std::vector<PropRead> reads;
    reads.reserve(dirty.size());
    for (const auto& [w, props] : dirty) {
      auto it = windows.find(w);
      if (it == windows.end() || it->second.gone) continue;
      PropRead r{w, props, {}};
      for (unsigned i = 0; i < kPropCount; ++i)
        if (props & (1u << i)) {
          r.cookie[i] = xcb_get_property(c, 0, w, atomOf(1u << i), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
          ++requests;
        }
      reads.push_back(r);
    }
    dirty.clear();
    for (const PropRead& r : reads) collect(r);
    appsDirty = true;
  }

  void collect(const PropRead& r) {
    bool gone = false;
    PropertyReply replies[kPropCount];
    for (unsigned i = 0; i < kPropCount; ++i)
      if (r.props & (1u << i)) replies[i] = reply(r.cookie[i], gone);
    auto it = windows.find(r.window);
    if (it == windows.end()) return;
    WindowInfo& w = it->second;
    if (gone) {
      w.gone = true;
      return;
    }
    if (r.props & kClass) w.cls = classNameOf(replies[0].get());
    if (r.props & kWmState) {
      auto v = values32(replies[1].get());
      w.iconic = !v.empty() && v[0] == XCB_ICCCM_WM_STATE_ICONIC;
    }
    if (r.props & kNetState) {
      auto v = values32(replies[2].get());
      w.hidden = contains(v, ewmh._NET_WM_STATE_HIDDEN);
      w.skipTaskbar = contains(v, ewmh._NET_WM_STATE_SKIP_TASKBAR);
    }
    if ((w.iconic || w.hidden) && unanswered.erase(r.window)) honoured = true;
    if (r.props & kType) {
      // The first type is the one the window prefers; no type at all is a normal window.
      auto v = values32(replies[3].get());
      w.background =
          !v.empty() && (v[0] == ewmh._NET_WM_WINDOW_TYPE_DOCK || v[0] == ewmh._NET_WM_WINDOW_TYPE_DESKTOP);
    }
    if (r.props & kPid) {
      auto v = values32(replies[4].get());
      w.pid = v.empty() ? 0 : v[0];
    }
    if (r.props & kMachine) w.machine = textOf(replies[5].get());
    // A process id means something only on the machine it came from.
    w.own = w.pid == static_cast<std::uint32_t>(getpid()) && (w.machine.empty() || w.machine == ownHost());
  }

  PropertyReply reply(xcb_get_property_cookie_t ck, bool& gone) {
    xcb_generic_error_t* e = nullptr;
    PropertyReply r(xcb_get_property_reply(c, ck, &e));
    if (e) {
      if (e->error_code == XCB_WINDOW)
        gone = true;
      else
        fullReadNeeded = true;
      std::free(e);
    }
    return r;
  }

  // ---- applications ----

  const x11::ApplicationTable& applications() {
    if (appsDirty) apps.Rebuild(clients, windows, active);
    appsDirty = false;
    return apps;
  }

  const Application* find(ProcessKey p) { return applications().Find(p); }

  // ---- requests ----

  // ICCCM: a client asks to be iconified with WM_CHANGE_STATE sent to the root.
  void iconify(const Application& app) {
    const auto now = std::chrono::steady_clock::now();
    for (xcb_window_t w : app.windows) {
      const WindowInfo& info = windows.at(w);
      if (!info.gone && !info.iconic && !info.hidden) unanswered.emplace(w, now);
      xcb_client_message_event_t ev{};
      ev.response_type = XCB_CLIENT_MESSAGE;
      ev.format = 32;
      ev.window = w;
      ev.type = wmChangeState;
      ev.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
      xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&ev));
    }
    xcb_flush(c);
  }

  // A window manager that has carried out none of the requests, the oldest of them long ago.
  bool ignoresIconify() const {
    if (honoured) return false;
    const auto now = std::chrono::steady_clock::now();
    for (const auto& [w, sent] : unanswered)
      if (now - sent >= kIconifyGrace) return true;
    return false;
  }

  Bitmap icon(const Application& app, int size) {
    Bitmap found;
    for (xcb_window_t w : app.windows) {
      if (windows.at(w).gone) continue;
      found = netWmIcon(w, size);
      if (found.isNull()) found = hintsIcon(w);
      if (!found.isNull()) break;
    }
    drainQueued();  // what arrived while we waited is handled by the next sweep
    return x11::FitIcon(found, size);
  }

  Bitmap netWmIcon(xcb_window_t w, int size) {
    bool gone = false;
    auto ck = xcb_get_property(c, 0, w, ewmh._NET_WM_ICON, XCB_ATOM_CARDINAL, 0, kMaxIconLongs);
    PropertyReply r = reply(ck, gone);
    auto v = values32(r.get());
    return x11::PickNetWmIcon(v.data(), v.size(), size);
  }

  Bitmap hintsIcon(xcb_window_t w) {
    xcb_icccm_wm_hints_t hints;
    if (!xcb_icccm_get_wm_hints_reply(c, xcb_icccm_get_wm_hints(c, w), &hints, nullptr)) return {};
    if (!(hints.flags & XCB_ICCCM_WM_HINT_ICON_PIXMAP)) return {};
    const xcb_pixmap_t mask = (hints.flags & XCB_ICCCM_WM_HINT_ICON_MASK) ? hints.icon_mask : XCB_NONE;
    return x11::ReadIconPixmap(c, screen, hints.icon_pixmap, mask);
  }
};

X11ProcessSource::X11ProcessSource(const char* display) : d(std::make_unique<Impl>(display)) { d->pump(); }

X11ProcessSource::~X11ProcessSource() = default;

std::vector<ProcessKey> X11ProcessSource::Processes() {
  d->pump();
  const auto& apps = d->applications().All();
  std::vector<ProcessKey> keys;
  keys.reserve(apps.size());
  for (const Application& app : apps) keys.push_back(app.key);
  return keys;
}

std::string X11ProcessSource::Name(ProcessKey p) {
  const Application* app = d->find(p);
  return app ? app->name : std::string();
}

bool X11ProcessSource::IsFrontmost(ProcessKey p) {
  const Application* app = d->find(p);
  return app && app->frontmost;
}

bool X11ProcessSource::IsVisible(ProcessKey p) {
  const Application* app = d->find(p);
  return app && app->visible;
}

void X11ProcessSource::Hide(ProcessKey p) {
  const Application* app = d->find(p);
  if (app && d->usable()) d->iconify(*app);
}

Ref<CFObjectMBS> X11ProcessSource::InformationDictionary(ProcessKey p) {
  const Application* app = d->find(p);
  return app ? app->info : Ref<CFObjectMBS>();
}

Bitmap X11ProcessSource::Icon(ProcessKey p, int size) {
  const Application* app = d->find(p);
  if (!app || !d->usable()) return {};
  return d->icon(*app, size);
}

bool X11ProcessSource::MinimizeWindows(const std::string& name) {
  d->pump();
  for (const Application& app : d->applications().All())
    if (app.name == name) {
      if (d->usable()) d->iconify(app);
      return true;
    }
  return false;
}

bool X11ProcessSource::MinimisingIgnored() {
  d->pump();
  return d->ignoresIconify();
}

void X11ProcessSource::Pump() { d->pump(); }

int X11ProcessSource::FileDescriptor() const { return d->usable() ? xcb_get_file_descriptor(d->c) : -1; }

bool X11ProcessSource::Connected() const { return d->usable(); }

bool X11ProcessSource::WindowManagerRunning() const { return d->wmCheck != XCB_NONE; }

unsigned X11ProcessSource::FullReads() const { return d->fullReads; }

std::uint64_t X11ProcessSource::Requests() const { return d->requests; }
