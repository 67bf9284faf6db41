/*
 * Stands in for the exception reporter in tests: each ExceptionReport call appends a Report of the
 * catch location and class name, in call order.
 */
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "platform/ExceptionReporter.h"
#include "platform/Exceptions.h"

/// Records which exception each report was about and where it was caught.
class FakeExceptionReporter : public ExceptionReporter {
public:
  struct Report {
    std::string location;
    std::string className;
    friend bool operator==(const Report&, const Report&) = default;
    // Equality and this printer let a test compare whole report lists and show them as "location
    // (ClassName)".
    friend std::ostream& operator<<(std::ostream& os, const Report& r) {
      return os << r.location << " (" << r.className << ")";
    }
  };
  void ExceptionReport(const RuntimeException& err, const std::string& location) override {
    reports.push_back({location, err.ClassName()});
  }
  std::vector<Report> reports;
};
