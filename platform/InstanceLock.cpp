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

// A folder nobody else can have made or can write into: the user's own, private to them.
bool ownPrivateFolder(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string absoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v == '/' ? v : "";
}

// The cache folder may be shared by machines (a home on NFS): the host name keeps their
// displays apart.
std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || !*name) return "localhost";
  std::string host = name;
  for (char& c : host)
    if (c == '/') c = '_';
  return host;
}

// $XDG_CACHE_HOME/zimble-rave (else ~/.cache/zimble-rave), made 0700 and then checked to be a
// real folder of this user's own, no link.
fs::path cacheFolder(std::string& failure) {
  std::string cache = absoluteEnv("XDG_CACHE_HOME");
  if (cache.empty()) {
    const std::string home = absoluteEnv("HOME");
    if (home.empty()) {
      failure = "no folder for the instance lock: neither XDG_RUNTIME_DIR, XDG_CACHE_HOME nor HOME is set";
      return {};
    }
    cache = home + "/.cache";
  }
  std::error_code ec;
  fs::create_directories(cache, ec);
  const fs::path own = fs::path(cache) / "zimble-rave";
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
    failure = "Cannot create " + own.string() + ": " + std::strerror(errno);
    return {};
  }
  struct stat st {};
  if (::lstat(own.c_str(), &st) != 0 || !ownPrivateFolder(st)) {
    failure = own.string() + " is not a private folder of this user's own";
    return {};
  }
  return own;
}

// $XDG_RUNTIME_DIR when it is the user's own private folder, as the login made it; else the
// cache folder. A folder another user made (or a link they planted) never holds the lock.
fs::path lockFile(std::string& failure) {
  const std::string runtime = absoluteEnv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (!runtime.empty() && ::stat(runtime.c_str(), &st) == 0 && ownPrivateFolder(st))
    return fs::path(runtime) / ("zimble-rave-" + displayKey() + ".lock");
  const fs::path folder = cacheFolder(failure);
  if (folder.empty()) return {};
  return folder / ("instance-" + hostName() + "-" + displayKey() + ".lock");
}
}  // namespace

InstanceLock::InstanceLock() {
  const fs::path file = lockFile(failure_);
  if (file.empty()) return;
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  struct stat st {};
  if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd_);
    fd_ = -1;
    errno = EINVAL;
  }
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
