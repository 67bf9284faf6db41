/*
 * Defines the window hooks, all empty until the program installs them.
 */
#include "agent/WindowHooks.h"

namespace WindowHooks {
std::function<void()> ShowPrefs;
std::function<void()> ShowAbout;
std::function<bool()> AskAgreement;
}  // namespace WindowHooks
