// Linked into a copy of the program for the end-to-end tests only: its web site is a server of
// the test on 127.0.0.1 (ZR_E2E_SITE), and it may pass for another stage (ZR_E2E_STAGE=3, a final
// release), so that a test can bring up each of the update check's messages in a real run.
#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>

#include "platform/Application.h"
#include "platform/MakerSite.h"

namespace {
[[maybe_unused]] const bool pointed = [] {
  if (const char* site = std::getenv("ZR_E2E_SITE")) platform::SetMakerSite(site);
  return true;
}();

// The application object comes after Qt's: its stage is set on the loop's first turn, which
// comes before the start-up (queued later, when the loop is about to run).
void passForAnotherStage() {
  const char* stage = std::getenv("ZR_E2E_STAGE");
  if (!stage) return;
  QTimer::singleShot(0, [code = std::atoi(stage)] { TheApplication().StageCode = code; });
}
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(passForAnotherStage)
