#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Processes.h"

namespace x11 {

using WindowId = std::uint32_t;

/// What the process list knows of one managed top-level window.
struct WindowInfo {
  std::string cls;           // WM_CLASS class name
  bool iconic = false;       // WM_STATE IconicState
  bool hidden = false;       // _NET_WM_STATE_HIDDEN
  bool skipTaskbar = false;  // _NET_WM_STATE_SKIP_TASKBAR
  bool background = false;   // of type dock or desktop
  std::uint32_t pid = 0;     // _NET_WM_PID, 0 when unset
  std::string machine;       // WM_CLIENT_MACHINE
  bool own = false;          // made by this very process: its pid, on this machine
  bool gone = false;         // destroyed, or the server said BadWindow; watched and read again when listed
};

/// One application: the windows that share a class name.
struct Application {
  ProcessKey key = 0;
  std::string name;
  std::vector<WindowId> windows;
  bool visible = false;
  bool frontmost = false;
  Ref<CFObjectMBS> info;  // "LSBackgroundOnly" and "LSUIElement" as booleans
};

/// The applications made from the window manager's client list. A name keeps its key for as
/// long as it has windows; a name that comes back later gets a new key.
class ApplicationTable {
public:
  /// Groups `clients` (in client-list order; the first window of a class places it) by class
  /// name. Windows that are gone, unknown or without a class name belong to none.
  void Rebuild(const std::vector<WindowId>& clients, const std::unordered_map<WindowId, WindowInfo>& windows,
               WindowId active);
  const std::vector<Application>& All() const { return apps_; }
  /// The application with key `p`; nullptr when it no longer runs.
  const Application* Find(ProcessKey p) const;

private:
  std::vector<Application> apps_;
  std::unordered_map<ProcessKey, std::size_t> index_;
  std::unordered_map<std::string, ProcessKey> keyByName_;
  ProcessKey nextKey_ = 1;
};

/// The class name of a WM_CLASS value (instance name, NUL, class name, NUL) as UTF-8; "" when
/// the value holds none. Bytes that are not UTF-8 are read as Latin-1, the property's own code.
std::string ClassName(const char* value, std::size_t length);

}  // namespace x11
