#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Services.h"

/// A temporary home for one test: HOME and the XDG folders (config, data, cache, desktop, runtime) point into
/// a fresh folder that is removed afterwards, so no test touches the real home folder.
class TempHome {
public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zr-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    std::filesystem::create_directories(root / ".config");
    std::filesystem::create_directories(root / ".local/share");
    std::filesystem::create_directories(root / "Desktop");
    std::filesystem::create_directories(root / "runtime");
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / ".local/share").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (root / "Desktop").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / ".cache").c_str(), 1);
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  std::filesystem::path config() const { return root / ".config"; }
  std::filesystem::path data() const { return root / ".local/share"; }

  std::filesystem::path root;
};

/// Saves the service registry and puts it back afterwards, so that a test can install fakes.
class ServicesScope {
public:
  ServicesScope() : saved_(platform::services()) {}
  ~ServicesScope() { platform::services() = saved_; }
  ServicesScope(const ServicesScope&) = delete;
  ServicesScope& operator=(const ServicesScope&) = delete;

private:
  platform::Services saved_;
};

/// The source tree's resources/ folder (pictures, agreement text), as the tests read it.
std::filesystem::path ResourcesDir();
/// A file of the tests' fixtures in tests/data/.
std::filesystem::path TestDataFile(const std::string& name);

/// Reads a whole file; "" when it is missing.
std::string ReadFileText(const std::filesystem::path& p);
/// Writes a whole file, creating it.
void WriteFileText(const std::filesystem::path& p, const std::string& text);

/// A command `name` in `folder` that runs the shell `script`, with `folder` first on PATH while
/// this lives; with `only`, PATH is `folder` alone.
class CommandOnPath {
public:
  CommandOnPath(const std::filesystem::path& folder, const std::string& name, const std::string& script,
                bool only = false);
  ~CommandOnPath();
  CommandOnPath(const CommandOnPath&) = delete;
  CommandOnPath& operator=(const CommandOnPath&) = delete;

private:
  std::string path_;
};

/// A small tmpfs of `size` (a mount option, e.g. "64k") over `folder` while this lives; `failure`
/// says why it could not be mounted (not root), else it is empty.
class MountedTmpfs {
public:
  explicit MountedTmpfs(std::filesystem::path folder, const std::string& size = "64k");
  ~MountedTmpfs();
  MountedTmpfs(const MountedTmpfs&) = delete;
  MountedTmpfs& operator=(const MountedTmpfs&) = delete;
  /// Fills it with a file named "filler", so that the next write finds no space.
  void Fill() const;
  /// Remounts it read-only (after the test has put its files there); false, with `failure` set,
  /// when it cannot be.
  bool MakeReadOnly();
  std::string failure;

private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

/// A command `name` in `folder` that prints `said` (when not empty) on stderr and exits with 1,
/// first on PATH while this lives.
class FailingCommand : public CommandOnPath {
public:
  FailingCommand(const std::filesystem::path& folder, const std::string& name, const std::string& said);
};

/// Binary property lists put together object by object (references and offsets of 4 bytes), for
/// files that no writer would make.
namespace bplist {
/// An object with a length (`kind` the marker's high nibble).
std::string Sized(unsigned kind, std::uint64_t count, const std::string& payload);
std::string Ascii(const std::string& text);
std::string Array(const std::vector<std::uint32_t>& refs);
std::string Dict(const std::vector<std::uint32_t>& keys, const std::vector<std::uint32_t>& values);
/// A 16-byte integer holding `value` in two's complement.
std::string Int128(__int128 value);
std::string DateAt(double secondsFrom2001);
/// The file of `objects`, the first one its top.
std::string Of(const std::vector<std::string>& objects);
/// {key: value} with `value` as the one object.
std::string OneEntry(const std::string& key, const std::string& value);
}  // namespace bplist

/// What a child process that ran as the user nobody gave back; `failure` says why it could not
/// run (not root, no such user), else it is empty.
struct AsNobody {
  std::string failure, output;
};
/// Runs `body` in a child process as the user nobody; what it returns comes back as text.
AsNobody RunAsNobody(const std::function<std::string()>& body);
