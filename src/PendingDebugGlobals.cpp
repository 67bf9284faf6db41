// SEAM (diagnostics change): until the exception report is here, a caught exception is noted on
// stderr with its location.
#include <cstdio>

#include "DebugGlobals.h"

namespace DebugGlobals {
void ExceptionReport(const RuntimeException& err, const std::string& location) {
  std::fprintf(stderr, "zimble-rave: %s at %s: %s\n", err.ClassName(), location.c_str(), err.Message.c_str());
}
void ExceptionReport(const std::string& location) { ExceptionReport(*CurrentException(), location); }
}  // namespace DebugGlobals
