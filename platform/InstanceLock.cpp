#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/FolderItem.h"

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

std::string failed(const std::string& path, const std::string& why) {
  return "no place for the instance lock: " + path + ": " + why;
}

// Why `path` could not be opened: what is there, when it says more than the error does.
std::string openFailure(const std::string& path, int err) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return failed(path, "it is a symbolic link, which is never followed");
  if (::lstat(path.c_str(), &st) == 0 && st.st_uid != ::getuid())
    return failed(path, "it belongs to another user");
  return failed(path, std::strerror(err));
}

// A folder held open: the lock file is made inside it, so no link swapped in on the way counts.
struct Folder {
  int fd = -1;
  std::string path;
};

// $XDG_CACHE_HOME/zimble-rave (else ~/.cache/zimble-rave), a real folder of this user's own,
// made 0700 when it is not; a link or another user's folder is never used.
Folder cacheFolder(std::string& failure) {
  const FolderItemRef cache = SpecialFolder::XdgBase("XDG_CACHE_HOME", ".cache");
  if (!cache) {
    failure =
        "no place for the instance lock: XDG_RUNTIME_DIR is no private folder of this user's own, and "
        "neither XDG_CACHE_HOME nor HOME is set to an absolute path";
    return {};
  }
  std::error_code ec;
  fs::create_directories(cache->Path(), ec);
  const std::string own = (cache->Path() / "zimble-rave").string();
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
    failure = failed(own, std::strerror(errno));
    return {};
  }
  const int fd = ::open(own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    failure = openFailure(own, errno);
    return {};
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid())
    failure = failed(own, "it belongs to another user");
  else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
    failure = failed(own, std::string("it cannot be made private: ") + std::strerror(errno));
  if (!failure.empty()) {
    ::close(fd);
    return {};
  }
  return {fd, own};
}

// $XDG_RUNTIME_DIR when it is the user's own private folder, as the login made it; else the
// cache folder.
Folder lockFolder(std::string& failure, std::string& name) {
  const std::string runtime = absoluteEnv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (!runtime.empty() && ::stat(runtime.c_str(), &st) == 0 && ownPrivateFolder(st)) {
    name = "zimble-rave-" + displayKey() + ".lock";
    const int fd = ::open(runtime.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) failure = failed(runtime, std::strerror(errno));
    return {fd, runtime};
  }
  name = "instance-" + hostName() + "-" + displayKey() + ".lock";
  return cacheFolder(failure);
}
}  // namespace

InstanceLock::InstanceLock() {
  std::string name;
  const Folder folder = lockFolder(failure_, name);
  if (folder.fd < 0) return;
  const std::string file = folder.path + "/" + name;
  fd_ = ::openat(folder.fd, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  const int err = errno;
  ::close(folder.fd);
  struct stat st {};
  if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd_);
    fd_ = -1;
    failure_ = failed(file, "it is no regular file");
    return;
  }
  if (fd_ < 0) {
    failure_ = openFailure(file, err);
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
  if (errno == EWOULDBLOCK)
    heldElsewhere_ = true;
  else
    failure_ = failed(file, std::strerror(errno));
  ::close(fd_);
  fd_ = -1;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}
