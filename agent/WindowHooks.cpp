#include "WindowHooks.h"

namespace WindowHooks {
std::function<void()> ShowPrefs;
std::function<void()> ShowAbout;
}  // namespace WindowHooks
