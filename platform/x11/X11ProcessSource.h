#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Processes.h"

/// The running applications of an X11 desktop with an EWMH window manager. An application is
/// the set of managed top-level windows that share one WM_CLASS class name, which is its name.
///
/// The source keeps its own X connection and a copy of the window manager's lists, refreshed by
/// property-change events. Nothing waits for those events: they stay in the socket until the next
/// call of Processes() takes them all at once and reads again, in one batch, only what they say
/// has changed among what the list shows (client list, active window, each window's class, state
/// and type). A title changing therefore costs neither a wake-up nor a request, and a sweep on a
/// quiet desktop sends nothing but its iconify requests; with an event loop installed
/// (platform::services().eventLoop) a slow timer takes them in now and then even when nobody
/// reads. Without a window manager the list is empty.
class X11ProcessSource : public ProcessSource {
public:
  /// Connects to `display` (nullptr: the DISPLAY of the environment). Without a server the
  /// list stays empty for good.
  explicit X11ProcessSource(const char* display = nullptr);
  ~X11ProcessSource() override;
  X11ProcessSource(const X11ProcessSource&) = delete;
  X11ProcessSource& operator=(const X11ProcessSource&) = delete;

  std::vector<ProcessKey> Processes() override;
  std::string Name(ProcessKey p) override;
  bool IsFrontmost(ProcessKey p) override;
  bool IsVisible(ProcessKey p) override;
  /// Asks the window manager to iconify each window of the application.
  void Hide(ProcessKey p) override;
  Ref<CFObjectMBS> InformationDictionary(ProcessKey p) override;
  /// _NET_WM_ICON of the first window that has one, else its WM_HINTS icon pixmap and mask.
  Bitmap Icon(ProcessKey p, int size) override;
  bool MinimizeWindows(const std::string& name) override;
  /// True when the running window manager has carried out none of the iconify requests, and one
  /// of them went out more than a few seconds ago (i3 ignores them all). A new window manager
  /// starts afresh.
  bool MinimisingIgnored() override;

  /// Handles every X event that has arrived, without waiting.
  void Pump();
  /// The socket of the X connection, to wait on; -1 when there is no connection.
  int FileDescriptor() const;
  /// True while the connection to the X server stands.
  bool Connected() const;
  /// True while an EWMH window manager runs.
  bool WindowManagerRunning() const;
  /// How often the whole list has been read afresh (start, window manager change, X error).
  unsigned FullReads() const;
  /// How many requests have been sent to read the list.
  std::uint64_t Requests() const;

  struct Impl;

private:
  std::unique_ptr<Impl> d;
};
