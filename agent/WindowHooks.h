#pragma once
#include <functional>

// HOOK (windows change): the preferences window `winPrefs` and the About window `winAbout` are
// not built yet. Until they are, showing them does nothing unless something is installed here;
// the windows' change installs "show the single instance and bring it to the front".
namespace WindowHooks {
extern std::function<void()> ShowPrefs;
extern std::function<void()> ShowAbout;

/// Runs `hook` when one is installed.
inline void Show(const std::function<void()>& hook) {
  if (hook) hook();
}
}  // namespace WindowHooks
