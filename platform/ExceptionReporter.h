#pragma once
#include <string>

class RuntimeException;

/// Where the catch blocks' exceptions go in place of the diagnostics' own report. The program
/// installs none, so each exception becomes a report, a crash post and a log entry; a test
/// installs one to see which reports were made.
class ExceptionReporter {
public:
  virtual ~ExceptionReporter() = default;
  /// Takes `err`, caught at `location` (a location text such as "App.Events.Open"); never throws.
  virtual void ExceptionReport(const RuntimeException& err, const std::string& location) = 0;
};
