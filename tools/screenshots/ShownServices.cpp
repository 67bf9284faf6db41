/*
 * Fills the process-wide platform services with a Qt host, a Qt clipboard and a fake HTTP service,
 * and returns that same host.
 */
#include "tools/screenshots/ShownServices.h"

#include "platform/Services.h"
#include "platform/fake/FakeHttp.h"
#include "platform/qt/QtApplicationHost.h"
#include "platform/qt/QtServices.h"

std::shared_ptr<QtApplicationHost> WireShownServices() {
  auto host = std::make_shared<QtApplicationHost>();
  auto& s = platform::services();
  s.host = host;
  s.clipboard = std::make_shared<QtClipboard>();
  s.http = std::make_shared<FakeHttp>();
  return host;
}
