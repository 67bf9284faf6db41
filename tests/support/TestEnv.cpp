#include "tests/support/TestEnv.h"

#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

std::filesystem::path ResourcesDir() { return std::filesystem::path(ZR_TEST_SOURCE_DIR) / "resources"; }

std::filesystem::path TestDataFile(const std::string& name) {
  return std::filesystem::path(ZR_TEST_SOURCE_DIR) / "tests" / "data" / name;
}

std::string ReadFileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileText(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

FailingCommand::FailingCommand(const std::filesystem::path& folder, const std::string& name,
                               const std::string& said)
    : path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
  std::filesystem::create_directories(folder);
  const std::string echo = said.empty() ? "" : "echo '" + said + "' >&2\n";
  WriteFileText(folder / name, "#!/bin/sh\n" + echo + "exit 1\n");
  std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
  setenv("PATH", (folder.string() + ":" + path_).c_str(), 1);
}

FailingCommand::~FailingCommand() { setenv("PATH", path_.c_str(), 1); }

MountedTmpfs::MountedTmpfs(std::filesystem::path folder, const std::string& size)
    : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
    failure = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
}

MountedTmpfs::~MountedTmpfs() {
  if (failure.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
}

void MountedTmpfs::Fill() const {
  const std::string block(4096, 'x');
  std::FILE* f = std::fopen((folder_ / "filler").c_str(), "wb");
  if (!f) return;
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
  }
  std::fclose(f);
}

AsNobody RunAsNobody(const std::function<std::string()>& body) {
  const passwd* pw = ::getpwnam("nobody");
  if (::geteuid() != 0 || !pw) return {"needs root and a user nobody to drop to", ""};
  int fds[2];
  if (::pipe(fds) != 0) return {"no pipe", ""};
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0) ::_exit(2);
    const std::string out = body();
    const ssize_t n = ::write(fds[1], out.data(), out.size());
    ::_exit(n == static_cast<ssize_t>(out.size()) ? 0 : 3);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return {"cannot drop to the user nobody", ""};
  return {"", out};
}
