#pragma once
#include <xcb/xcb.h>

#include <unordered_map>
#include <vector>

#include "platform/x11/X11Applications.h"

namespace x11 {

struct Connection;
class MinimiseWatch;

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

/// The process list's copy of the window manager's state, kept from the events the server
/// sends. An event only marks what it says has changed; the reader (X11WindowReader) reads
/// what is marked, and the applications are made again from the copy once it has changed.
struct WindowCache {
  WindowCache(const Connection& x, MinimiseWatch& watch) : x(x), watch(watch) {}

  /// Handles every event the server has sent, without waiting.
  void TakeArrived();
  /// Handles the events already read from the socket, sending and reading nothing.
  void TakeQueued();
  /// True while events have marked something not yet read.
  bool Pending() const { return fullReadNeeded || listDirty || activeDirty || !dirty.empty(); }
  /// Takes a new client list: forgets windows that left it, watches and marks those that came.
  void Adopt(std::vector<xcb_window_t> list);
  /// Forgets the window manager and every window.
  void Forget();
  void MarkGone(xcb_window_t w);
  const ApplicationTable& Applications() {
    if (appsDirty) apps.Rebuild(clients, windows, active);
    appsDirty = false;
    return apps;
  }

  const Connection& x;
  MinimiseWatch& watch;

  xcb_window_t wmCheck = XCB_NONE;
  std::vector<xcb_window_t> clients;
  std::unordered_map<xcb_window_t, WindowInfo> windows;
  xcb_window_t active = XCB_NONE;

  // What events marked, for the next read.
  bool fullReadNeeded = true;
  bool listDirty = false;
  bool activeDirty = false;
  std::unordered_map<xcb_window_t, unsigned> dirty;  // window: Prop bits

  // The applications, made again from the copy after it changed.
  bool appsDirty = true;
  ApplicationTable apps;

private:
  void handle(xcb_generic_event_t* ev);
  void onProperty(const xcb_property_notify_event_t& e);
  void onError(std::uint8_t code, std::uint32_t resource);
};

}  // namespace x11
