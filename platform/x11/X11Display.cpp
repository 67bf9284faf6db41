/*
 * Probes $DISPLAY with a throwaway xcb connection and turns a failure into a message. errno is
 * saved right after xcb_connect, so that a socket failure can name its system error.
 */
#include "platform/x11/X11Display.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace x11 {

namespace {
std::string reason(int error, int err) {
  switch (error) {
    case XCB_CONN_ERROR:
      return err ? std::strerror(err) : "the server closed the connection";
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "that is no X display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "the server has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return std::strerror(ENOMEM);
    default:
      return "xcb error " + std::to_string(error);
  }
}
}  // namespace

std::string DisplayProblem() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "cannot connect to an X display: DISPLAY is not set";
  // errno is cleared first so that a stale value is never reported. When it stays 0, reason says
  // that the server closed the connection.
  errno = 0;
  xcb_connection_t* c = xcb_connect(display, nullptr);
  const int err = errno;
  const int error = xcb_connection_has_error(c);
  // The connection is closed whether or not it failed; only its error code is kept.
  xcb_disconnect(c);
  if (!error) return {};
  return std::string("cannot connect to the X display '") + display + "' (" + reason(error, err) + ")";
}

}  // namespace x11
