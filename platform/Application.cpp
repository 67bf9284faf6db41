#include "Application.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "BuildConfig.h"
#include "Services.h"

namespace {
Application* g_theApplication = nullptr;

std::filesystem::path executablePath() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "zimble-rave";
  return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n)));
}
}  // namespace

Application::Application()
    : MajorVersion(ZR_MAJOR_VERSION),
      MinorVersion(ZR_MINOR_VERSION),
      BugVersion(ZR_BUG_VERSION),
      NonReleaseVersion(ZR_NON_RELEASE_VERSION),
      StageCode(ZR_STAGE_CODE) {
  g_theApplication = this;
}

Application::~Application() {
  if (g_theApplication == this) g_theApplication = nullptr;
}

FolderItemRef Application::ExecutableFile() const {
  // Tests run other executables; the program's own name is fixed.
  return New<FolderItem>(executablePath().parent_path() / "zimble-rave");
}

FolderItemRef Application::ResourcesFolder() const {
  const auto installed = executablePath().parent_path().parent_path() / "share" / "zimble-rave";
  std::error_code ec;
  if (std::filesystem::is_directory(installed, ec)) return New<FolderItem>(installed);
  return New<FolderItem>(std::filesystem::path(ZR_SOURCE_RESOURCES));
}

void Application::Quit(int exitCode) { platform::require(platform::services().host).Quit(exitCode); }

Application& TheApplication() {
  if (!g_theApplication) throw NilObjectException("no application object");
  return *g_theApplication;
}

void ApplicationHost::UnhandledException(const RuntimeException& err) {
  std::fprintf(stderr, "zimble-rave: unhandled %s: %s\n", err.ClassName(), err.what());
}

namespace platform {
void HandleUnhandledException() noexcept {
  try {
    const auto err = CurrentException();
    if (auto host = services().host) {
      host->UnhandledException(*err);
    } else {
      std::fprintf(stderr, "zimble-rave: unhandled %s: %s\n", err->ClassName(), err->what());
    }
  } catch (...) {
    std::fputs("zimble-rave: unhandled exception\n", stderr);
  }
}
}  // namespace platform
