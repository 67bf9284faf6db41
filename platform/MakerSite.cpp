/*
 * Keeps one process-wide site address, starting from the build setting, and hands it out without
 * trailing slashes.
 */
#include "platform/MakerSite.h"

#include "platform/BuildConfig.h"

namespace platform {
namespace {
std::string& site() {
  static std::string url = ZR_SITE_URL;
  return url;
}
}  // namespace

std::string MakerSite() {
  std::string url = site();
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

void SetMakerSite(const std::string& url) { site() = url; }

}  // namespace platform
