#pragma once
#include <memory>

#include "platform/Exceptions.h"

class Clock;
class MessageBoxService;
class ClipboardService;
class UrlOpener;
class HttpClient;
class ProcessSource;
class StatusBarService;
class AddressBook;
class ApplicationHost;
class EventLoop;
class ExceptionReporter;

namespace platform {

/// The one place where the program finds its platform services. main() fills it with the real
/// implementations; a test fills it with fakes before the code under test runs.
struct Services {
  std::shared_ptr<Clock> clock;
  std::shared_ptr<MessageBoxService> messageBox;
  std::shared_ptr<ClipboardService> clipboard;
  std::shared_ptr<UrlOpener> urlOpener;
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<ProcessSource> processes;
  std::shared_ptr<StatusBarService> statusBar;
  std::shared_ptr<AddressBook> addressBook;
  std::shared_ptr<ApplicationHost> host;
  std::shared_ptr<EventLoop> eventLoop;
  /// None in the program: the diagnostics report each exception themselves.
  std::shared_ptr<ExceptionReporter> exceptionReporter;
};

/// The registry. Starts with the system clock and nothing else.
Services& services();

/// The service in `slot`; throws NilObjectException when none is installed.
template <class T>
T& require(const std::shared_ptr<T>& slot) {
  if (!slot) throw NilObjectException("platform service not installed");
  return *slot;
}

Clock& clock();

}  // namespace platform
