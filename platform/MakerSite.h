#pragma once
#include <string>

namespace platform {

/// The maker's web site, e.g. "http://www.brackwen.example", without a trailing slash: the
/// build setting ZR_SITE_URL unless SetMakerSite changed it.
std::string MakerSite();

/// Points MakerSite at another address for the rest of the run. Tests use it to reach a server
/// on 127.0.0.1; the program itself never calls it.
void SetMakerSite(const std::string& url);

}  // namespace platform
