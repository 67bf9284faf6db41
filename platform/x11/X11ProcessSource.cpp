#include "X11ProcessSource.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <cstdlib>
#include <iterator>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "X11Applications.h"
#include "X11Icon.h"

using x11::Application;
using x11::WindowInfo;

namespace {

struct Free {
  void operator()(void* p) const { std::free(p); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, Free>;

// The window properties that make up an application: class, WM_STATE, _NET_WM_STATE, type.
constexpr unsigned kProps = 4;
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

bool contains(std::span<const std::uint32_t> values, std::uint32_t v) {
  for (auto x : values)
    if (x == v) return true;
  return false;
}

}  // namespace

struct X11ProcessSource::Impl {
  struct PropRead {
    xcb_window_t window;
    xcb_get_property_cookie_t cookie[kProps];
  };

  xcb_connection_t* c = nullptr;
  xcb_ewmh_connection_t ewmh{};
  bool ewmhReady = false;
  xcb_screen_t* screen = nullptr;
  xcb_window_t root = XCB_NONE;
  xcb_atom_t wmState = XCB_NONE;
  xcb_atom_t wmChangeState = XCB_NONE;

  // Our copy of the window manager's state, as the last read found it.
  xcb_window_t wmCheck = XCB_NONE;
  std::vector<xcb_window_t> clients;
  std::unordered_map<xcb_window_t, WindowInfo> windows;
  xcb_window_t active = XCB_NONE;
  unsigned reads = 0;
  std::uint64_t requests = 0;
  std::vector<PropRead> pending;  // asked at the last read, answered by the next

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
    // No events are asked for, and the socket is not watched: between two reads the answers to
    // the last one arrive, which would only wake us.
  }

  ~Impl() {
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
    wmCheck = XCB_NONE;
    clients.clear();
    windows.clear();
    for (const PropRead& r : std::exchange(pending, {})) discard(r);
    active = XCB_NONE;
    appsDirty = true;
  }

  // Drops what has arrived unasked (errors of requests without replies); notices a lost server.
  void pump() {
    if (!usable()) return;
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) std::free(ev);
    usable();
  }

  // ---- reading ----

  // Each call reads the window manager's lists afresh (one round trip) and takes the windows'
  // properties from the answers to the requests the call before sent, which have long arrived by
  // now: a sweep waits for the small answer about the lists only, and not for the many answers
  // about the windows, which the server sends in pieces. Windows new to the list are read at
  // once. Nothing is watched, so a window's title or any other property changing costs nothing.
  void refresh() {
    pump();
    if (!usable()) return;
    ++reads;
    for (const PropRead& r : std::exchange(pending, {})) collect(r);
    auto checkCk = xcb_ewmh_get_supporting_wm_check(&ewmh, root);
    xcb_get_property_cookie_t selfCk{};
    if (wmCheck != XCB_NONE) selfCk = xcb_ewmh_get_supporting_wm_check(&ewmh, wmCheck);
    auto listCk = xcb_ewmh_get_client_list(&ewmh, 0);
    auto activeCk = xcb_ewmh_get_active_window(&ewmh, 0);
    requests += 3 + (wmCheck != XCB_NONE);

    xcb_window_t check = XCB_NONE;
    const bool haveCheck = xcb_ewmh_get_supporting_wm_check_reply(&ewmh, checkCk, &check, nullptr);
    bool same = false;
    if (wmCheck != XCB_NONE) {
      xcb_window_t self = XCB_NONE;
      same = xcb_ewmh_get_supporting_wm_check_reply(&ewmh, selfCk, &self, nullptr) && self == wmCheck &&
             haveCheck && check == wmCheck;
    }
    std::vector<xcb_window_t> list = clientList(listCk);
    const xcb_window_t act = activeWindow(activeCk);
    if (!same) {
      forget();
      // A window manager that is new to us must name itself on its supporting window.
      if (!haveCheck || !isWmCheck(check)) return;
      wmCheck = check;
    }
    if (active != act) appsDirty = true;
    active = act;
    adopt(std::move(list));
    pending = requestWindows(clients);
    xcb_flush(c);
    usable();  // a server that went away mid-read leaves an empty list
  }

  // The supporting window names itself when a window manager owns it.
  bool isWmCheck(xcb_window_t check) {
    xcb_window_t self = XCB_NONE;
    auto ck = xcb_ewmh_get_supporting_wm_check(&ewmh, check);
    ++requests;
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

  // Takes a new client list: forgets windows that left it, reads those that came.
  void adopt(std::vector<xcb_window_t> list) {
    if (list == clients) return;
    const std::unordered_set<xcb_window_t> now(list.begin(), list.end());
    for (auto it = windows.begin(); it != windows.end();)
      it = now.count(it->first) ? std::next(it) : windows.erase(it);
    std::vector<xcb_window_t> added;
    for (xcb_window_t w : list)
      if (windows.emplace(w, WindowInfo{}).second) added.push_back(w);
    clients = std::move(list);
    appsDirty = true;
    for (const PropRead& r : requestWindows(added)) collect(r);
  }

  xcb_atom_t atomOf(unsigned i) const {
    const xcb_atom_t atoms[kProps] = {XCB_ATOM_WM_CLASS, wmState, ewmh._NET_WM_STATE, ewmh._NET_WM_WINDOW_TYPE};
    return atoms[i];
  }

  std::vector<PropRead> requestWindows(const std::vector<xcb_window_t>& list) {
    std::vector<PropRead> reads;
    reads.reserve(list.size());
    for (xcb_window_t w : list) {
      // A window that was gone is asked again: the server hands its id out anew, and the list
      // may go from the dead window to the new one without ever leaving the id out.
      if (!windows.count(w)) continue;
      PropRead r{w, {}};
      for (unsigned i = 0; i < kProps; ++i)
        r.cookie[i] = xcb_get_property(c, 0, w, atomOf(i), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
      reads.push_back(r);
    }
    requests += reads.size() * kProps;
    return reads;
  }

  void discard(const PropRead& r) {
    for (const auto& ck : r.cookie) xcb_discard_reply(c, ck.sequence);
  }

  void collect(const PropRead& r) {
    bool gone = false;
    PropertyReply replies[kProps];
    for (unsigned i = 0; i < kProps; ++i) replies[i] = reply(r.cookie[i], gone);
    auto it = windows.find(r.window);
    if (it == windows.end()) return;
    WindowInfo w;
    if (gone) {
      w.gone = true;
    } else {
      w.cls = classNameOf(replies[0].get());
      auto state = values32(replies[1].get());
      w.iconic = !state.empty() && state[0] == XCB_ICCCM_WM_STATE_ICONIC;
      auto netState = values32(replies[2].get());
      w.hidden = contains(netState, ewmh._NET_WM_STATE_HIDDEN);
      w.skipTaskbar = contains(netState, ewmh._NET_WM_STATE_SKIP_TASKBAR);
      // The first type is the one the window prefers; no type at all is a normal window.
      auto type = values32(replies[3].get());
      w.background =
          !type.empty() && (type[0] == ewmh._NET_WM_WINDOW_TYPE_DOCK || type[0] == ewmh._NET_WM_WINDOW_TYPE_DESKTOP);
    }
    if (w == it->second) return;
    it->second = std::move(w);
    appsDirty = true;
  }

  // A window that vanished is expected at any time; it stays out until a read finds it again.
  PropertyReply reply(xcb_get_property_cookie_t ck, bool& gone) {
    xcb_generic_error_t* e = nullptr;
    PropertyReply r(xcb_get_property_reply(c, ck, &e));
    if (e) {
      gone = gone || e->error_code == XCB_WINDOW;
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
    for (xcb_window_t w : app.windows) {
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

  QImage icon(const Application& app, int size) {
    QImage found;
    for (xcb_window_t w : app.windows) {
      if (windows.at(w).gone) continue;
      found = netWmIcon(w, size);
      if (found.isNull()) found = hintsIcon(w);
      if (!found.isNull()) break;
    }
    return x11::FitIcon(found, size);
  }

  QImage netWmIcon(xcb_window_t w, int size) {
    bool gone = false;
    auto ck = xcb_get_property(c, 0, w, ewmh._NET_WM_ICON, XCB_ATOM_CARDINAL, 0, kMaxIconLongs);
    PropertyReply r = reply(ck, gone);
    auto v = values32(r.get());
    return x11::PickNetWmIcon(v.data(), v.size(), size);
  }

  QImage hintsIcon(xcb_window_t w) {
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
  d->refresh();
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

QImage X11ProcessSource::Icon(ProcessKey p, int size) {
  const Application* app = d->find(p);
  if (!app || !d->usable()) return {};
  return d->icon(*app, size);
}

bool X11ProcessSource::MinimizeWindows(const std::string& name) {
  d->refresh();
  for (const Application& app : d->applications().All())
    if (app.name == name) {
      if (d->usable()) d->iconify(app);
      return true;
    }
  return false;
}

void X11ProcessSource::Pump() { d->pump(); }

int X11ProcessSource::FileDescriptor() const { return d->usable() ? xcb_get_file_descriptor(d->c) : -1; }

bool X11ProcessSource::Connected() const { return d->usable(); }

bool X11ProcessSource::WindowManagerRunning() const { return d->wmCheck != XCB_NONE; }

unsigned X11ProcessSource::Reads() const { return d->reads; }

std::uint64_t X11ProcessSource::Requests() const { return d->requests; }
