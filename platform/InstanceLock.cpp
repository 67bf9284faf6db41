#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {
namespace fs = std::filesystem;

// ":0", ":0.0" and "unix:0.1" are one display; the screen number does not count.
std::string displayKey() {
  const char* env = std::getenv("DISPLAY");
  std::string display = env && *env ? env : "none";
  const std::size_t colon = display.rfind(':');
  const std::size_t dot = display.find('.', colon == std::string::npos ? 0 : colon);
  if (colon != std::string::npos && dot != std::string::npos) display.erase(dot);
  if (display.rfind("unix:", 0) == 0) display.erase(0, 4);
  for (char& c : display)
    if (c == '/') c = '_';
  return display;
}

// $XDG_RUNTIME_DIR, else /tmp/zimble-rave-UID, which must be the user's own real folder.
fs::path runtimeFolder(std::string& failure) {
  const char* env = std::getenv("XDG_RUNTIME_DIR");
  if (env && *env == '/') return env;
  const fs::path own = "/tmp/zimble-rave-" + std::to_string(::getuid());
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
    failure = "Cannot create " + own.string() + ": " + std::strerror(errno);
    return {};
  }
  struct stat st {};
  if (::lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    failure = own.string() + " is not a folder of this user's own";
    return {};
  }
  return own;
}
}  // namespace

InstanceLock::InstanceLock() {
  const fs::path folder = runtimeFolder(failure_);
  if (folder.empty()) return;
  const fs::path file = folder / ("zimble-rave-" + displayKey() + ".lock");
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    failure_ = "Cannot open " + file.string() + ": " + std::strerror(errno);
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
  if (errno == EWOULDBLOCK)
    heldElsewhere_ = true;
  else
    failure_ = "Cannot lock " + file.string() + ": " + std::strerror(errno);
  ::close(fd_);
  fd_ = -1;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}
