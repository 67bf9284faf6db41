// Linked into a copy of the program for the end-to-end tests only: its web site is a server of
// the test on 127.0.0.1 (ZR_E2E_SITE), so that a test can bring up the update check's messages in
// a real run.
#include <cstdlib>

#include "platform/MakerSite.h"

namespace {
[[maybe_unused]] const bool pointed = [] {
  if (const char* site = std::getenv("ZR_E2E_SITE")) platform::SetMakerSite(site);
  return true;
}();
}  // namespace
