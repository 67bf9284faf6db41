#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Exceptions.h"

/// Turns caught exceptions into reports: posted to the maker's web site and shown in the
/// message log window.
namespace DebugGlobals {
/// Builds the report for `err` caught at `location` and hands it to LogMessage.
void ExceptionReport(const RuntimeException& err, const std::string& location);
/// The same for the exception being handled (call inside a catch block); standard-library
/// exceptions count as their nearest class.
void ExceptionReport(const std::string& location);
}  // namespace DebugGlobals
