#pragma once
#include <functional>

// The agent's windows (agent/windows) sit above the agent: it shows them through these hooks,
// which the program fills at start (InstallWindowHooks) and tests with recorders of their own.
namespace WindowHooks {
extern std::function<void()> ShowPrefs;
extern std::function<void()> ShowAbout;
/// Asks the user to accept the agreement and closes the window again; true when accepted.
extern std::function<bool()> AskAgreement;

/// Runs `hook` when one is installed.
inline void Show(const std::function<void()>& hook) {
  if (hook) hook();
}
}  // namespace WindowHooks
