#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

/// Turns caught exceptions into reports: posted to the maker's web site and shown in the
/// message log window. The one way in is ExceptionReport, from the agent's catch blocks:
///
///   catch (...) { DebugGlobals::ExceptionReport("clsHider.Methods.HideApps"); }
namespace DebugGlobals {

/// Builds the report for `err` caught at `location` (a location text such as
/// "App.Events.Open") and hands it to LogMessage. Returns normally in every case: a failure
/// while reporting quits the application with exit code 0 instead. An exception reporter in the
/// services (a test's) takes the exception in place of all that.
void ExceptionReport(const RuntimeException& err, const std::string& location);
/// The same for the exception being handled (call inside a catch block); standard-library
/// exceptions count as their nearest class.
void ExceptionReport(const std::string& location);

/// The exception's stack entries in their order, each demangled where the demangler accepts it
/// (an entry's symbol, before any " (file:line)" behind it).
std::vector<std::string> GetErrorStack(const RuntimeException& err);

/// The demangled form of a mangled C++ symbol name; "" when `name` is not one.
std::string CPPDemangle(const std::string& name);

/// Posts the report to the maker's web site as a crash report (without waiting for it), then
/// appends it to the message log window, whatever became of the post. A failure passes on to
/// the caller after the report was appended.
void LogMessage(const std::string& report);

}  // namespace DebugGlobals
