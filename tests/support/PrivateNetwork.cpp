/*
 * Runs a command in network and mount namespaces of its own (and a user namespace when not root)
 * and counts what it sent there. A middle process enters the namespaces, reads /proc/net/snmp,
 * forks and execs the command with stdout on one pipe, reads the counters again once it ends and
 * writes the differences on a second pipe, exiting with the command's status or 77. The parent
 * reads both pipes and turns that status into `failure`.
 */
#include "tests/support/PrivateNetwork.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// The counters of /proc/net/snmp, of the reader's own network, by "Section:Name".
std::map<std::string, long> NetworkCounters() {
  std::map<std::string, long> counters;
  std::ifstream in("/proc/net/snmp");
  std::string names, values;
  while (std::getline(in, names) && std::getline(in, values)) {
    std::istringstream n(names), v(values);
    std::string section, name, value;
    n >> section;
    // Skips the values line's own label, such as "Tcp:", so the nth name pairs with the nth
    // number; each key joins the label and a name, as in "Tcp:ActiveOpens".
    v >> value;
    while (n >> name && v >> value) counters[section + name] = std::strtol(value.c_str(), nullptr, 10);
  }
  return counters;
}

bool WriteProcFile(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

bool BringLoopbackUp() {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ifreq request{};
  std::strcpy(request.ifr_name, "lo");
  // Reads the flags first so that adding IFF_UP keeps the others; loopback starts down in a new
  // network namespace.
  bool up = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
  ::close(s);
  return up;
}

// In a child: its own network and mounts (and, without root, its own user to own them), with
// `resolvConf` in place of the system's.
bool EnterPrivateNetwork(const std::string& resolvConf) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS | (uid == 0 ? 0 : CLONE_NEWUSER)) != 0) return false;
  // Without root, setgroups must be denied before gid_map may be written; the maps make the caller
  // root inside the user namespace, which the mounts below need.
  if (uid != 0 && !(WriteProcFile("/proc/self/setgroups", "deny") &&
                    WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                    WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")))
    return false;
  // Makes all mounts private first, so the bind mount over /etc/resolv.conf stays inside this
  // mount namespace.
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0 && BringLoopbackUp();
}

constexpr int kCannotEnter = 77;

}  // namespace

PrivateNetworkRun RunInPrivateNetwork(const std::vector<std::string>& argv) {
  std::string resolvConf = (std::filesystem::temp_directory_path() / "zr-resolv-XXXXXX").string();
  const int fd = ::mkstemp(resolvConf.data());
  if (fd < 0) return {"no temporary file", ""};
  const std::string text = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  int out[2], counts[2];
  if (!written || ::pipe(out) != 0 || ::pipe(counts) != 0) return {"no pipe", ""};
  // Flushes stdio so that buffered output is not written a second time by the children.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    ::close(counts[0]);
    if (!EnterPrivateNetwork(resolvConf)) ::_exit(kCannotEnter);
    const std::map<std::string, long> before = NetworkCounters();
    // A grandchild runs the command so that this process can read the counters before it starts
    // and after it ends.
    const pid_t command = ::fork();
    if (command == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(command, &status, 0);
    std::map<std::string, long> after = NetworkCounters();
    const std::string tally = std::to_string(after["Tcp:ActiveOpens"] - before.at("Tcp:ActiveOpens")) + " " +
                              std::to_string(after["Udp:OutDatagrams"] - before.at("Udp:OutDatagrams"));
    const bool told = ::write(counts[1], tally.data(), tally.size()) == static_cast<ssize_t>(tally.size());
    ::_exit(told && WIFEXITED(status) ? WEXITSTATUS(status) : 126);
  }
  ::close(out[1]);
  ::close(counts[1]);
  const auto readAll = [](int from) {
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(from, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(from);
    return text;
  };
  PrivateNetworkRun run;
  // This read ends only once the middle process has exited too, after its tally was written; an
  // empty tally leaves both counts at 0.
  run.output = readAll(out[0]);
  std::istringstream(readAll(counts[0])) >> run.connectionAttempts >> run.datagrams;
  int status = 0;
  ::waitpid(child, &status, 0);
  std::filesystem::remove(resolvConf);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == kCannotEnter)
    run.failure = "no network namespace of its own on this machine";
  else if (WEXITSTATUS(status) != 0)
    run.failure = argv[0] + " ended with status " + std::to_string(WEXITSTATUS(status));
  return run;
}
