/*
 * Runs a private Xvfb and, optionally, a window manager for tests, each as a child process in a
 * process group of its own, with a scratch home that is removed at the end. The constructor starts
 * Xvfb, reads the display number it reports through an inherited pipe, then starts the manager.
 * StartWindowManager returns only after the manager has announced itself through
 * _NET_SUPPORTING_WM_CHECK and managed a probe window. Spawn gives other programs a fixed, minimal
 * environment pointing at that display. Stop signals a whole group, reaps the child and falls back
 * to SIGKILL after a grace period.
 */
#include "tests/support/XvfbSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
// Bounds both the wait for Xvfb's display number and the wait for the manager to become ready.
// kStopTimeout is the grace period before SIGKILL.
constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopTimeout = std::chrono::seconds(10);

// The fallback is used only when the variable is unset; a value that is set but empty is returned
// as it is.
std::string envValue(const char* name, const char* fallback) {
  const char* v = getenv(name);
  return v ? v : fallback;
}

// Starts argv with exactly `env`; `keepFd` (if >= 0) becomes fd 3 of the child.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::filesystem::path& log, int keepFd = -1) {
  // Both lists end with the null pointer execvpe needs. The pointers stay valid because the
  // strings belong to the caller.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // Opened before fork, so the child only has to dup2. O_CLOEXEC keeps this descriptor out of the
  // exec, while the copies on 1 and 2 do not carry the flag. If the open fails, the child writes
  // where the parent does.
  const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // Taken before fork so the child can tell whether this process died before PR_SET_PDEATHSIG took
  // effect.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid > 0) setpgid(pid, pid);  // also here, so that Stop finds the group however early it comes
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent is already gone, the death signal would never come, so the child exits with
    // 127 rather than run orphaned.
    if (getppid() != parent) _exit(127);
    // setpgid is called in both processes, so the group exists whichever side goes on first.
    setpgid(0, 0);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    if (logFd >= 0) {
      dup2(logFd, 1);
      dup2(logFd, 2);
    }
    // keepFd is close-on-exec in the parent, but its copy on fd 3 is not, so Xvfb's -displayfd 3
    // writes to the pipe.
    if (keepFd >= 0) dup2(keepFd, 3);
    // Closes every other descriptor below 1024, keeping 0 to 2, and fd 3 when one was handed over.
    for (int fd = keepFd >= 0 ? 4 : 3; fd < 1024; ++fd) close(fd);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  if (logFd >= 0) close(logFd);
  return pid;
}

// Reaps the child once it has ended, so a pid for which this returned true must not be waited for
// again.
bool exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// Every program runs in a process group of its own, so helpers it started (a D-Bus session
// and what that activates) are stopped with it.
void signalGroup(pid_t pid, int signal) {
  // A negative pid signals the group. If that fails, the process alone is signalled.
  if (kill(-pid, signal) != 0) kill(pid, signal);
}

std::uint32_t internAtom(xcb_connection_t* c, const char* name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(strlen(name)), name),
                                  nullptr);
  const std::uint32_t atom = r ? r->atom : XCB_NONE;
  free(r);
  return atom;
}

// Reads up to 1024 32-bit units of any type. A missing property, a failed request or a format
// other than 32 gives an empty vector.
std::vector<std::uint32_t> property32(xcb_connection_t* c, xcb_window_t w, std::uint32_t atom) {
  auto* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
  std::vector<std::uint32_t> values;
  if (r && r->format == 32) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    values.assign(v, v + r->value_len);
  }
  free(r);
  return values;
}

}  // namespace

// Walks PATH entry by entry; <= also covers the empty entry after a trailing colon. An empty entry
// joins to the bare name, which access resolves against the working directory.
bool XvfbSession::Installed(const std::string& program) {
  std::string path = envValue("PATH", "/usr/bin:/bin");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::filesystem::path candidate = std::filesystem::path(path.substr(start, end - start)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

XvfbSession::XvfbSession(const std::vector<std::string>& windowManager) {
  // mkdtemp rewrites the trailing X characters in place, which is why the path is edited through
  // data().
  std::string pattern = (std::filesystem::temp_directory_path() / "zr-xvfb-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  home_ = pattern;
  std::filesystem::create_directories(home_ / ".config");
  std::filesystem::create_directories(home_ / "runtime");
  // The runtime directory gets owner-only access, replacing whatever the umask gave.
  std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);

  // Xvfb picks a free display number itself and writes it to fd 3 once it accepts clients.
  int fds[2];
  // Only the write end is copied onto Xvfb's fd 3. The parent closes its own copy at once, so a
  // read sees end-of-file if Xvfb exits without writing.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  xvfb_ = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"},
                {"PATH=" + envValue("PATH", "/usr/bin:/bin"), "HOME=" + home_.string()}, home_ / "xvfb.log",
                fds[1]);
  close(fds[1]);
  std::string number;
  const auto deadline = Clock::now() + kStartTimeout;
  // Reads until a newline arrives, the pipe ends or fails, or the deadline passes. Each poll waits
  // at most 100 ms so the deadline is checked often.
  while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    Stop(xvfb_);
    std::filesystem::remove_all(home_);
    throw std::runtime_error("Xvfb did not start");
  }
  // A reply of 1 followed by a newline gives the display :1.
  number.resize(number.find('\n'));
  display_ = ':';
  display_ += number;
  if (windowManager.empty()) return;
  // If the manager fails to start, Xvfb is stopped and the home removed before the exception is
  // rethrown.
  try {
    StartWindowManager(windowManager);
  } catch (...) {
    // No destructor runs for a constructor that throws.
    Stop(xvfb_);
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
    throw;
  }
}

XvfbSession::~XvfbSession() {
  // The manager is stopped before the server it is connected to.
  if (wm_ > 0) Stop(wm_);
  if (xvfb_ > 0) Stop(xvfb_);
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

pid_t XvfbSession::Spawn(const std::vector<std::string>& argv) {
  // Children see only these variables: the session display, a home and XDG directories inside the
  // scratch directory, and a fixed locale. Their output is appended to clients.log there.
  return spawn(argv,
               {"PATH=" + envValue("PATH", "/usr/bin:/bin"), "DISPLAY=" + display_, "HOME=" + home_.string(),
                "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
                "XDG_RUNTIME_DIR=" + (home_ / "runtime").string(), "LANG=C.UTF-8", "NO_AT_BRIDGE=1"},
               home_ / "clients.log");
}

void XvfbSession::Stop(pid_t pid, int signal) {
  // Pids of 0 or below are ignored, so Stop on a slot already reset to -1 does nothing.
  if (pid <= 0) return;
  signalGroup(pid, signal);
  const auto deadline = Clock::now() + kStopTimeout;
  // Polls every 5 ms. After kStopTimeout the group is killed and the child reaped with a blocking
  // wait.
  while (!exited(pid)) {
    if (Clock::now() > deadline) {
      signalGroup(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void XvfbSession::KillServer() {
  // Sends SIGKILL to both at once. The pids are reset to -1 so the destructor does not signal them
  // again.
  if (wm_ > 0) Stop(wm_, SIGKILL);
  wm_ = -1;
  Stop(xvfb_, SIGKILL);
  xvfb_ = -1;
}

void XvfbSession::StartWindowManager(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::runtime_error("no window manager given");
  const std::string& program = argv.front();
  // A running manager is stopped first. StopWindowManager waits until the old announcement is
  // gone, so the check below cannot see it.
  if (wm_ > 0) StopWindowManager();
  wm_ = Spawn(argv);
  const auto deadline = Clock::now() + kStartTimeout;
  // Polls every 20 ms. A manager that exits early has already been reaped by exited, so wm_ is
  // cleared before throwing.
  while (!windowManagerAnnounced()) {
    if (exited(wm_)) {
      wm_ = -1;
      throw std::runtime_error(program + " exited at start");
    }
    if (Clock::now() > deadline) throw std::runtime_error(program + " did not announce itself");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The same deadline covers both waits.
  if (!waitUntilManaging(deadline)) throw std::runtime_error(program + " does not manage windows");
}

// Some window managers announce themselves before they handle map requests, and drop the ones
// that come in between: a window mapped then stays unmapped and unmanaged. A probe window
// (no WM_CLASS, so it belongs to no application) is mapped until the manager takes it, then
// destroyed; the manager is ready once it has also dropped the probe from its client list.
bool XvfbSession::waitUntilManaging(std::chrono::steady_clock::time_point deadline) {
  xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const std::uint32_t wmState = internAtom(c, "WM_STATE"), clientList = internAtom(c, "_NET_CLIENT_LIST");
  const xcb_window_t probe = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  bool managed = false;
  // Ends when the probe has WM_STATE, the deadline passes or the manager exits. The map request is
  // sent again every 10 ticks, about every 200 ms.
  for (int tick = 0; !managed && Clock::now() < deadline && !exited(wm_); ++tick) {
    if (tick % 10 == 0) xcb_map_window(c, probe);  // again, in case the last request was dropped
    xcb_flush(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    managed = !property32(c, probe, wmState).empty();
  }
  xcb_destroy_window(c, probe);
  xcb_flush(c);
  bool dropped = false;
  // A manager that keeps no _NET_CLIENT_LIST gives an empty list, which counts as dropped at once.
  // If the probe never got WM_STATE, this loop is skipped and the result is false.
  while (managed && !dropped && Clock::now() < deadline) {
    const auto list = property32(c, root, clientList);
    dropped = std::find(list.begin(), list.end(), probe) == list.end();
    if (!dropped) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  xcb_disconnect(c);
  return managed && dropped;
}

void XvfbSession::StopWindowManager(int signal) {
  Stop(wm_, signal);
  wm_ = -1;
  const auto deadline = Clock::now() + kStopTimeout;
  // Waits up to kStopTimeout until the root property no longer names a live window that names
  // itself.
  while (windowManagerAnnounced() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool XvfbSession::windowManagerAnnounced() const {
  xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
  bool announced = false;
  if (!xcb_connection_has_error(c)) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // 24 is the length of the atom name.
    auto atomCk = xcb_intern_atom(c, 0, 24, "_NET_SUPPORTING_WM_CHECK");
    if (auto* atom = xcb_intern_atom_reply(c, atomCk, nullptr)) {
      auto checkOf = [&](xcb_window_t w) -> xcb_window_t {
        auto* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t v = XCB_NONE;
        if (r && r->format == 32 && r->value_len == 1)
          v = *static_cast<xcb_window_t*>(xcb_get_property_value(r));
        free(r);
        return v;
      };
      const xcb_window_t check = checkOf(root);
      // The manager counts as announced when the root property names a window whose own property
      // names that same window. A root property left by a dead manager names a window that is
      // gone, so the check fails.
      announced = check != XCB_NONE && checkOf(check) == check;
      free(atom);
    }
  }
  xcb_disconnect(c);
  return announced;
}
