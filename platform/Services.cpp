/*
 * Holds the lazily built service registry, whose only default service is the system clock.
 */
#include "platform/Services.h"

#include "platform/Clock.h"

namespace platform {

Services& services() {
  static Services s = [] {
    Services init;
    init.clock = std::make_shared<SystemClock>();
    return init;
  }();
  return s;
}

Clock& clock() { return require(services().clock); }

}  // namespace platform
