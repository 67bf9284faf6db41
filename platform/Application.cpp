/*
 * Keeps the one registered application object, finds the program's folders relative to the running
 * executable, and passes quitting and uncaught exceptions on to the host in the services, writing
 * to stderr when no host is installed.
 */
#include "platform/Application.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "platform/BuildConfig.h"
#include "platform/Services.h"

namespace {
Application* g_theApplication = nullptr;
}  // namespace

namespace platform {
const std::filesystem::path& ExecutablePath() {
  static const std::filesystem::path path = [] {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink does not terminate the buffer, so the returned length builds the string; on failure
    // the bare program name is used, whose parent_path is empty, so the folders below become
    // relative to the working directory.
    if (n <= 0) return std::filesystem::path(ZR_PROGRAM_NAME);
    return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n)));
  }();
  return path;
}

std::filesystem::path ToolsFolder() {
  // lexically_normal resolves the joined ".." parts as text, without checking that the folder
  // exists.
  return (ExecutablePath().parent_path() / ZR_BIN_TO_LIBEXEC).lexically_normal();
}
}  // namespace platform

Application::Application()
    : MajorVersion(ZR_MAJOR_VERSION),
      MinorVersion(ZR_MINOR_VERSION),
      BugVersion(ZR_BUG_VERSION),
      NonReleaseVersion(ZR_NON_RELEASE_VERSION),
      StageCode(ZR_STAGE_CODE) {
  g_theApplication = this;
}

Application::~Application() {
  // Only the registered object clears the pointer, so destroying an older object leaves a newer
  // one registered.
  if (g_theApplication == this) g_theApplication = nullptr;
}

FolderItemRef Application::ExecutableFile() const {
  // Tests run other executables; the program's own name is fixed.
  return New<FolderItem>(platform::ExecutablePath().parent_path() / ZR_PROGRAM_NAME);
}

FolderItemRef Application::ResourcesFolder() const {
  const auto folder = (platform::ExecutablePath().parent_path() / ZR_BIN_TO_DATA).lexically_normal();
  // The error_code overload turns a missing or unreadable folder into nullptr instead of throwing.
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return New<FolderItem>(folder);
  return nullptr;
}

void Application::Quit(int exitCode) { platform::require(platform::services().host).Quit(exitCode); }

namespace platform {
bool Quitting() {
  const auto host = services().host;
  return host && host->Quitting();
}
}  // namespace platform

Application& TheApplication() {
  if (!g_theApplication) throw NilObjectException("no application object");
  return *g_theApplication;
}

void ApplicationHost::UnhandledException(const RuntimeException& err) {
  std::fprintf(stderr, ZR_PROGRAM_NAME ": unhandled %s: %s\n", err.ClassName(), err.what());
}

namespace platform {
void HandleUnhandledException() noexcept {
  try {
    const auto err = CurrentException();
    if (auto host = services().host) {
      host->UnhandledException(*err);
    } else {
      std::fprintf(stderr, ZR_PROGRAM_NAME ": unhandled %s: %s\n", err->ClassName(), err->what());
    }
  } catch (...) {
    // Reached when the host's handler itself throws; without this catch, leaving a noexcept
    // function would call std::terminate.
    std::fputs(ZR_PROGRAM_NAME ": unhandled exception\n", stderr);
  }
}
}  // namespace platform
