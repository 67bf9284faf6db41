/*
 * Interns `name` on `c` with a blocking round trip; only_if_exists is 0, so the server creates the
 * atom when it is new.
 */
#include "platform/qt/XcbAtom.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}
