/*
 * Provides the test helpers: fixture paths, whole-file reads and writes, scripts put first on
 * PATH, hand-built binary property lists, a tmpfs mount, and running code as the user nobody. The
 * bplist encoders each return one object's bytes; Of concatenates them after the magic, records
 * where each starts and appends the offset table and trailer. MountedTmpfs and RunAsNobody report
 * through `failure` instead of throwing.
 */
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

// A missing file leaves the stream failed, so nothing is copied and the result is empty.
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

// Keeps the old PATH for the destructor to put back; an unset PATH is restored as empty.
CommandOnPath::CommandOnPath(const std::filesystem::path& folder, const std::string& name,
                             const std::string& script, bool only)
    : path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
  std::filesystem::create_directories(folder);
  WriteFileText(folder / name, "#!/bin/sh\n" + script);
  // owner_all gives the owner read, write and execute, so the script can be run.
  std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
  setenv("PATH", (only ? folder.string() : folder.string() + ":" + path_).c_str(), 1);
}

CommandOnPath::~CommandOnPath() { setenv("PATH", path_.c_str(), 1); }

FailingCommand::FailingCommand(const std::filesystem::path& folder, const std::string& name,
                               const std::string& said)
    : CommandOnPath(folder, name, (said.empty() ? "" : "echo '" + said + "' >&2\n") + "exit 1\n") {}

namespace bplist {
namespace {
// Writes the low `bytes` bytes of `value`, most significant first: bigEndian(0x1234, 4) gives 00
// 00 12 34.
std::string bigEndian(std::uint64_t value, int bytes) {
  std::string out;
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
  return out;
}

std::string refs(const std::vector<std::uint32_t>& list) {
  std::string out;
  for (const std::uint32_t r : list) out += bigEndian(r, 4);
  return out;
}
}  // namespace

std::string Sized(unsigned kind, std::uint64_t count, const std::string& payload) {
  // A count below 15 fits in the marker's low nibble, so Ascii("abc") is 0x53 then "abc". From 15
  // on the nibble is 15 and an integer object follows (0x13, eight bytes) holding the count.
  if (count < 15) return static_cast<char>(kind << 4 | count) + payload;
  return std::string{static_cast<char>(kind << 4 | 15), '\x13'} + bigEndian(count, 8) + payload;
}

std::string Ascii(const std::string& text) { return Sized(0x5, text.size(), text); }

std::string Array(const std::vector<std::uint32_t>& items) { return Sized(0xA, items.size(), refs(items)); }

std::string Dict(const std::vector<std::uint32_t>& keys, const std::vector<std::uint32_t>& values) {
  return Sized(0xD, keys.size(), refs(keys) + refs(values));
}

// Marker 0x14 is an integer of 2^4 = 16 bytes; the upper 64 bits go first.
std::string Int128(__int128 value) {
  const auto bits = static_cast<unsigned __int128>(value);
  return "\x14" + bigEndian(static_cast<std::uint64_t>(bits >> 64), 8) +
         bigEndian(static_cast<std::uint64_t>(bits), 8);
}

// Marker 0x33 is an 8-byte date; the double's bits are copied unchanged and written big-endian.
std::string DateAt(double secondsFrom2001) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &secondsFrom2001, sizeof bits);
  return "\x33" + bigEndian(bits, 8);
}

// Each offset is taken before its object is appended, so the first object starts at 8, right after
// the magic.
std::string Of(const std::vector<std::string>& objects) {
  std::string out = "bplist00", table;
  for (const std::string& object : objects) {
    table += bigEndian(out.size(), 4);
    out += object;
  }
  const std::size_t tableAt = out.size();
  // The trailer: six unused bytes, offset size 4 and reference size 4, then the object count, top
  // object 0 and where the table begins.
  out += table + std::string(6, '\0') + "\x04\x04";
  return out + bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(tableAt, 8);
}

std::string OneEntry(const std::string& key, const std::string& value) {
  return Of({Dict({1}, {2}), Ascii(key), value});
}
}  // namespace bplist

MountedTmpfs::MountedTmpfs(std::filesystem::path folder, const std::string& size)
    : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  if (!mounted_) failure = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
}

MountedTmpfs::~MountedTmpfs() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool MountedTmpfs::MakeReadOnly() {
  if (mounted_ && ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
    return true;
  // When nothing was mounted, the message uses ENODEV's text.
  failure = std::string("cannot remount read-only: ") + std::strerror(mounted_ ? errno : ENODEV);
  return false;
}

void MountedTmpfs::Fill() const {
  const std::string block(4096, 'x');
  std::FILE* f = std::fopen((folder_ / "filler").c_str(), "wb");
  if (!f) return;
  // Writes 4 KB blocks, flushing each so that a full device is seen at once, until a write or
  // flush fails.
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
    // Supplementary groups and the group are dropped before the user, since after setuid the group
    // could no longer change; status 2 marks this failing.
    if (::setgroups(0, nullptr) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0) ::_exit(2);
    const std::string out = body();
    // Status 3 marks a short write of the result, but the parent treats only 2 or an abnormal end
    // as failure.
    const ssize_t n = ::write(fds[1], out.data(), out.size());
    ::_exit(n == static_cast<ssize_t>(out.size()) ? 0 : 3);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  // Sees end of file only because the parent closed its own copy of the write end first.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return {"cannot drop to the user nobody", ""};
  return {"", out};
}
