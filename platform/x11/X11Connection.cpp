/*
 * Opens the process list's X connection, picks the screen that xcb_connect reports and interns the
 * EWMH atoms plus WM_STATE and WM_CHANGE_STATE. All requests are sent before any reply is awaited.
 * On failure it returns early and leaves unset the fields that Usable checks.
 */
#include "platform/x11/X11Connection.h"

#include <utility>

namespace x11 {

Connection::Connection(const char* display) {
  int screenNo = 0;
  c = xcb_connect(display, &screenNo);
  if (xcb_connection_has_error(c)) return;
  // screenNo counts down as the iterator advances; the screen reached when it is zero is the one
  // xcb_connect chose.
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; --screenNo, xcb_screen_next(&it))
    if (screenNo == 0) {
      screen = it.data;
      break;
    }
  if (!screen) return;
  root = screen->root;
  auto ewmhCookies = xcb_ewmh_init_atoms(c, &ewmh);
  auto stateCk = xcb_intern_atom(c, 0, 8, "WM_STATE");
  auto changeCk = xcb_intern_atom(c, 0, 15, "WM_CHANGE_STATE");
  ewmhReady = xcb_ewmh_init_atoms_replies(&ewmh, ewmhCookies, nullptr);
  for (auto [ck, atom] : {std::pair{stateCk, &wmState}, std::pair{changeCk, &wmChangeState}}) {
    std::unique_ptr<xcb_intern_atom_reply_t, Free> r(xcb_intern_atom_reply(c, ck, nullptr));
    if (r) *atom = r->atom;
  }
}

Connection::~Connection() {
  if (ewmhReady) xcb_ewmh_connection_wipe(&ewmh);
  if (c) xcb_disconnect(c);
}

}  // namespace x11
