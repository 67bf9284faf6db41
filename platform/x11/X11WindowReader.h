#pragma once
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/x11/X11Connection.h"

namespace x11 {

struct WindowCache;
class MinimiseWatch;

/// Reads what the events marked in the window cache, in batches: all requests first, then all
/// replies, one round trip for any number of windows. A window manager that came or went, or an
/// unexpected X error, has the whole list read afresh.
class WindowReader {
public:
  WindowReader(Connection& x, WindowCache& cache, MinimiseWatch& watch)
      : x_(x), cache_(cache), watch_(watch) {}

  /// Reads until nothing marked is left, or for a bounded number of rounds.
  void Settle();
  /// The reply to `ck`. A window that is gone sets `gone`; any other error has the next read
  /// read everything.
  PropertyReply Reply(xcb_get_property_cookie_t ck, bool& gone);

  unsigned FullReads() const { return fullReads_; }
  std::uint64_t Requests() const { return requests_; }

private:
  struct PropRead;

  void readAll();
  void readChanges();
  bool isWmCheck(xcb_window_t check);
  std::vector<xcb_window_t> clientList(xcb_get_property_cookie_t ck);
  xcb_window_t activeWindow(xcb_get_property_cookie_t ck);
  xcb_atom_t atomOf(unsigned bit) const;
  void readDirtyWindows();
  void collect(const PropRead& r);

  Connection& x_;
  WindowCache& cache_;
  MinimiseWatch& watch_;
  unsigned fullReads_ = 0;
  std::uint64_t requests_ = 0;
};

}  // namespace x11
