#pragma once
#include <xcb/xcb.h>

#include <chrono>
#include <unordered_map>

namespace x11 {

/// Tells a window manager that never minimises: one that has carried out none of the iconify
/// requests since it started, while one of them went out more than a few seconds ago (i3
/// ignores them all).
class MinimiseWatch {
public:
  using Clock = std::chrono::steady_clock;

  /// An iconify request for `w`, shown and not minimised, went out at `when`.
  void Sent(xcb_window_t w, Clock::time_point when) { unanswered_.emplace(w, when); }
  /// `w` is minimised now: when a request of ours was waiting for that, the manager minimises.
  void Minimised(xcb_window_t w) {
    if (unanswered_.erase(w)) honoured_ = true;
  }
  /// `w` is gone or no longer managed: its request can no longer be answered.
  void Dropped(xcb_window_t w) { unanswered_.erase(w); }
  /// Another window manager, or none: it starts afresh.
  void Reset() {
    unanswered_.clear();
    honoured_ = false;
  }
  bool Ignored() const;

private:
  std::unordered_map<xcb_window_t, Clock::time_point> unanswered_;
  bool honoured_ = false;
};

}  // namespace x11
