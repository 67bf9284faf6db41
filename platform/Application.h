#pragma once
#include <filesystem>
#include <string>

#include "platform/FolderItem.h"
#include "platform/Ref.h"

/// What runs the event loop for the application object: quitting, and the background-task
/// yield. The Qt host runs the real loop; tests install a fake.
class ApplicationHost {
public:
  virtual ~ApplicationHost() = default;
  /// Leaves the event loop with `exitCode` after the open windows and the application object
  /// received their Close events.
  virtual void Quit(int exitCode) = 0;
  /// Ends the process at once with `exitCode`, without Close events.
  virtual void QuitNow(int exitCode) = 0;
  /// True from the moment Quit starts. A modal window or message box, or a query, returns early
  /// then: what was to follow it must not run.
  virtual bool Quitting() const = 0;
  /// The framework's handling of an exception that no handler caught, raised by an event that
  /// the event loop delivered. By default it is written to stderr.
  virtual void UnhandledException(const RuntimeException& err);
};

/// The framework's application class. The program derives its one application object from it.
class Application {
public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  /// Raised once when the event loop starts.
  virtual void Event_Open() {}
  /// Raised once when the application quits, after the open windows closed.
  virtual void Event_Close() {}

  // Version information, from the build; tests may change it.
  int MajorVersion;
  int MinorVersion;
  int BugVersion;
  int NonReleaseVersion;
  /// 0 development, 1 alpha, 2 beta, 3 final.
  int StageCode;

  /// The running executable; its Name is "zimble-rave".
  FolderItemRef ExecutableFile() const;
  /// The folder of the program's pictures and texts: share/zimble-rave beside the bin/ it runs
  /// from (installed, or the build folder's copy). Nil when there is none.
  virtual FolderItemRef ResourcesFolder() const;

  /// Quits through the installed host.
  void Quit(int exitCode = 0);
};

/// The application object; throws NilObjectException when none exists.
Application& TheApplication();

namespace platform {
/// The running executable's path, read once.
const std::filesystem::path& ExecutablePath();
/// The folder of the program's own tools (plutil): libexec/zimble-rave beside its bin/.
std::filesystem::path ToolsFolder();

/// True once quitting has begun (the installed host's Quitting). Code that ran a modal window,
/// a message box or a query checks it before it goes on: nothing follows a quit.
bool Quitting();

/// Passes the exception being handled (call inside a catch block) to the installed host's
/// UnhandledException, or to stderr when there is no host. Never throws.
void HandleUnhandledException() noexcept;

/// Runs an event handler for the event loop: an exception that leaves it goes to
/// HandleUnhandledException instead of unwinding through Qt.
template <class F>
void DispatchEvent(F&& handler) noexcept {
  try {
    handler();
  } catch (...) {
    HandleUnhandledException();
  }
}
}  // namespace platform

/// Yields to the framework's background tasks. There are no cooperative threads here.
inline void YieldToBackgroundTasks() {}
