#pragma once
#include <xcb/xcb.h>

#include "platform/Bitmap.h"
#include "platform/x11/X11Applications.h"

namespace x11 {

struct Connection;
struct WindowCache;
class WindowReader;
class MinimiseWatch;

/// What the process list asks of an application's windows: to be iconified, and their icon.
class WindowRequests {
public:
  WindowRequests(Connection& x, WindowCache& cache, WindowReader& reader, MinimiseWatch& watch)
      : x_(x), cache_(cache), reader_(reader), watch_(watch) {}

  /// Asks the window manager to iconify each window of `app` (ICCCM: WM_CHANGE_STATE sent to
  /// the root), and has the watch wait for those that are shown to be minimised.
  void Iconify(const Application& app);
  /// _NET_WM_ICON of the first window that has one, else its WM_HINTS icon pixmap and mask,
  /// fitted into size x size.
  Bitmap Icon(const Application& app, int size);

private:
  Bitmap netWmIcon(xcb_window_t w, int size);
  Bitmap hintsIcon(xcb_window_t w);

  Connection& x_;
  WindowCache& cache_;
  WindowReader& reader_;
  MinimiseWatch& watch_;
};

}  // namespace x11
