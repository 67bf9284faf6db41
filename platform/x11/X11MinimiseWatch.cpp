#include "platform/x11/X11MinimiseWatch.h"

namespace x11 {

namespace {
// How long a window manager may take to carry out an iconify request.
constexpr auto kIconifyGrace = std::chrono::seconds(5);
}  // namespace

bool MinimiseWatch::Ignored() const {
  if (honoured_) return false;
  const auto now = Clock::now();
  for (const auto& [w, sent] : unanswered_)
    if (now - sent >= kIconifyGrace) return true;
  return false;
}

}  // namespace x11
