#pragma once
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace x11 {

struct Free {
  void operator()(void* p) const { std::free(p); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, Free>;

/// The 32-bit values of a property; empty when it has none or another format.
inline std::span<const std::uint32_t> Values32(const xcb_get_property_reply_t* r) {
  if (!r || r->format != 32) return {};
  return {static_cast<const std::uint32_t*>(xcb_get_property_value(r)), r->value_len};
}

/// The process list's own X connection, with the atoms it reads and sends.
struct Connection {
  /// Connects to `display` (nullptr: the DISPLAY of the environment); `screen` stays null when
  /// there is no server.
  explicit Connection(const char* display);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// True while the server is there and the EWMH atoms are known.
  bool Usable() const { return c && screen && ewmhReady && !xcb_connection_has_error(c); }

  xcb_connection_t* c = nullptr;
  xcb_ewmh_connection_t ewmh{};
  bool ewmhReady = false;
  xcb_screen_t* screen = nullptr;
  xcb_window_t root = XCB_NONE;
  xcb_atom_t wmState = XCB_NONE;
  xcb_atom_t wmChangeState = XCB_NONE;
};

}  // namespace x11
