/*
 * Builds crash reports for runtime exceptions and sends them out. ExceptionReport either hands the
 * exception to a registered reporter service or builds its own report: a first line naming the
 * exception's class, then the demangled stack, one entry per line. LogMessage posts that report as
 * a form to the maker site's crash log page and appends it to the debug log window. Any failure
 * while building or posting the report ends in QuitAfterFailure instead of escaping to the caller.
 */
#include "diagnostics/DebugGlobals.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>

#include "diagnostics/winDebug.h"
#include "platform/Application.h"
#include "platform/ExceptionReporter.h"
#include "platform/Http.h"
#include "platform/MakerSite.h"
#include "platform/Services.h"

namespace DebugGlobals {
namespace {

const char* const kEndOfLine = "\n";

// True when the exception's dynamic type is T or derives from T.
template <class T>
bool is(const RuntimeException& err) {
  return dynamic_cast<const T*>(&err) != nullptr;
}

// The first line of a report: the first row whose class the exception is, in this order.
std::string FirstLine(const RuntimeException& err, const std::string& location) {
  // Because a row also matches subclasses of its class, a derived class's row must come before its
  // base's row, or the base's phrase wins.
  struct Row {
    bool (*matches)(const RuntimeException&);
    const char* phrase;
  };
  static const Row rows[] = {
      {is<TypeMismatchException>, "A TypeMismatchExcption was raised in "},
      {is<NilObjectException>, "A NilObjectException was raised in "},
      {is<IllegalCastException>, "An IllegaCastException was raised in "},
      {is<OutOfBoundsException>, "An OutOfBoundsException was raised in "},
      {is<StackOverflowException>, "A StackOverflowException was raised in "},
      {is<OutOfMemoryException>, "An OutOfMemoryException was raised in "},
      {is<InvalidParentException>, "An InvalidParentException was raised in "},
      {is<KeyNotFoundException>, "A KeyNotFoundException was raised in "},
      {is<ShellNotRunningException>, "A ShellNotrunningException was raised in "},
      {is<ShellNotAvailableException>, "A ShellNotAvailableException was raised in "},
      {is<UnsupportedFormatException>, "A UnsupportedFormatException was raised in "},
      {is<EndException>, nullptr},
  };
  for (const auto& row : rows) {
    // A row with a null phrase yields an empty first line, so the report then starts with the
    // newline before "Stack:".
    if (row.matches(err)) return row.phrase ? row.phrase + location : std::string();
  }
  // Reached when no row matches, as for the plain RuntimeException built when no exception is
  // being handled.
  return "An unknown exception was raised in " + location;
}

const char* StageWord(int stageCode) {
  switch (stageCode) {
    case 0:
      return "(Development)";
    case 1:
      return "(Alpha)";
    case 2:
      return "(Beta)";
    case 3:
      return "(Final)";
    default:
      return "";
  }
}

// Leaves the application after a failure inside the report; never throws.
void QuitAfterFailure() noexcept {
  try {
    if (auto host = platform::services().host) host->Quit(0);
  } catch (...) {
  }
}

}  // namespace

std::string CPPDemangle(const std::string& name) {
  int status = 0;
  // Given no buffer, __cxa_demangle returns memory from malloc, hence the free; a nonzero status
  // means the name was not a mangled name, and the empty result tells callers to keep the raw
  // entry.
  char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !demangled) return "";
  std::string result(demangled);
  std::free(demangled);
  return result;
}

std::vector<std::string> GetErrorStack(const RuntimeException& err) {
  const std::vector<std::string> stack = err.Stack();
  std::vector<std::string> result;
  result.reserve(stack.size());
  for (const auto& entry : stack) {
    // An entry may carry " (file:line)" after its symbol; mangled names hold no blank.
    const std::size_t blank = entry.find(' ');
    std::string demangled = CPPDemangle(entry.substr(0, blank));
    result.push_back(demangled.empty() ? entry : demangled + entry.substr(std::min(blank, entry.size())));
    YieldToBackgroundTasks();
  }
  return result;
}

void ExceptionReport(const RuntimeException& err, const std::string& location) {
  // A registered reporter replaces the built-in report and post entirely.
  if (const auto reporter = platform::services().exceptionReporter)
    return reporter->ExceptionReport(err, location);
  try {
    std::string report = FirstLine(err, location);
    report += kEndOfLine;
    report += "Stack:";
    report += kEndOfLine;
    const auto entries = GetErrorStack(err);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Entries are joined by newlines, with none after the last.
      if (i > 0) report += kEndOfLine;
      report += entries[i];
    }
    LogMessage(report);
  } catch (...) {
    QuitAfterFailure();
  }
}

void ExceptionReport(const std::string& location) {
  try {
    if (!std::current_exception()) {
      // Called outside a catch block: there is nothing to rethrow, so report where we are.
      ExceptionReport(RuntimeException(), location);
      return;
    }
    const auto err = CurrentException();
    ExceptionReport(*err, location);
  } catch (...) {
    QuitAfterFailure();
  }
}

void LogMessage(const std::string& report) {
  // Reading the application's name and version is not protected: a failure there posts and
  // logs nothing.
  const Application& app = TheApplication();
  const std::string name = app.ExecutableFile()->Name();
  std::string version = std::to_string(app.MajorVersion) + "." + std::to_string(app.MinorVersion) + "." +
                        std::to_string(app.BugVersion) + "." + std::to_string(app.NonReleaseVersion);

  // The failure is held so that the report still reaches the log window before the rethrow, which
  // the calling ExceptionReport catches and answers by quitting.
  std::exception_ptr failure;
  try {
    version += StageWord(app.StageCode);
    const std::vector<std::pair<std::string, std::string>> form = {
        {"app", name}, {"version", version}, {"stack", report}};
    platform::require(platform::services().http)
        .PostForm(platform::MakerSite() + "/clientcrashlog.php", form);
  } catch (...) {
    failure = std::current_exception();
  }
  // Whatever became of the post, the report goes to the log window.
  winDebug().Append(report);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace DebugGlobals
