#include "platform/FolderItem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

std::string FolderItem::ShellPath() const {
  std::string out = "'";
  for (char c : path_.string()) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Only what is plainly not there is missing: a link to nothing, so that a save creates what it
// points to. Something that cannot even be looked at is there.
bool FolderItem::Exists() const {
  struct stat st {};
  return ::stat(path_.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool FolderItem::Directory() const {
  std::error_code ec;
  return fs::is_directory(path_, ec);
}

FolderItemRef FolderItem::Child(const std::string& name) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return nullptr;
  return New<FolderItem>(path_ / name);
}

FolderItemRef FolderItem::Parent() const {
  const fs::path p = path_.lexically_normal();
  fs::path trimmed = p.has_filename() ? p : p.parent_path();
  if (trimmed == trimmed.root_path() || !trimmed.has_parent_path()) return nullptr;
  return New<FolderItem>(trimmed.parent_path());
}

void FolderItem::CreateAsFolder() const {
  std::error_code ec;
  if (!fs::create_directory(path_, ec) || ec)
    throw IOException("Cannot create folder " + path_.string() + ": " + ec.message(), ec.value());
}

void FolderItem::Delete() const {
  std::error_code ec;
  if (!fs::remove(path_, ec) || ec)
    throw IOException("Cannot delete " + path_.string() + ": " + ec.message(), ec.value());
}

void FolderItem::CopyFileTo(const FolderItem& destination) const {
  fs::path target = destination.path_;
  if (destination.Directory()) target /= path_.filename();
  std::error_code ec;
  fs::copy_file(path_, target, fs::copy_options::overwrite_existing, ec);
  if (ec) throw IOException("Cannot copy " + path_.string() + ": " + ec.message(), ec.value());
}

Date FolderItem::CreationDate() const {
  struct statx sx {};
  if (statx(AT_FDCWD, path_.c_str(), 0, STATX_BTIME | STATX_CTIME, &sx) != 0)
    throw IOException("Cannot read " + path_.string(), errno);
  if ((sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec > 0)
    return Date::FromTimeT(static_cast<std::time_t>(sx.stx_btime.tv_sec));
  return Date::FromTimeT(static_cast<std::time_t>(sx.stx_ctime.tv_sec));
}

namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// An XDG base folder's place and the variable it came from ("HOME" for the fallback).
struct BaseFolder {
  FolderItemRef folder;
  const char* from = nullptr;
};

// As the XDG rule says, a relative path in the variable is ignored.
BaseFolder baseFolder(const char* variable, const char* fallback) {
  const std::string v = env(variable);
  if (!v.empty() && v[0] == '/') return {New<FolderItem>(v), variable};
  const FolderItemRef home = SpecialFolder::Home();
  if (!home) return {};
  return {New<FolderItem>(home->Path() / fallback), "HOME"};
}

// The XDG rule: a missing base folder is created, private to the user, before it is written to.
std::error_code createWhenMissing(const FolderItemRef& folder) {
  std::error_code ec;
  if (!folder || folder->Exists()) return ec;
  fs::create_directories(folder->Path(), ec);
  if (!ec) fs::permissions(folder->Path(), fs::perms::owner_all, ec);
  return ec;
}

// Why a base folder cannot hold the program's files: "" when it is a folder (made when missing).
std::string baseFolderProblem(const char* variable, const char* fallback) {
  const BaseFolder base = baseFolder(variable, fallback);
  if (!base.folder)
    return std::string("$") + variable + ", else ~/" + fallback + ": neither " + variable +
           " nor HOME is set to an absolute path";
  const std::error_code ec = createWhenMissing(base.folder);
  if (base.folder->Directory()) return {};
  const std::string why = ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message();
  return base.folder->AbsolutePath() + ": " + why + " (from " + base.from + ")";
}

// XDG_DESKTOP_DIR from user-dirs.dirs, with $HOME expanded; empty when not set there.
std::string desktopFromUserDirs(const std::string& home) {
  FolderItemRef config = SpecialFolder::XdgBase("XDG_CONFIG_HOME", ".config");
  if (!config) return {};
  std::ifstream in(config->Path() / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DESKTOP_DIR=";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.compare(0, 5, "$HOME") == 0) v = home + v.substr(5);
    if (!v.empty() && v[0] == '/') return v;
  }
  return {};
}

FolderItemRef createdWhenMissing(FolderItemRef folder) {
  // A failure shows at start-up (PreferencesProblem), or later, when a file in it is written.
  createWhenMissing(folder);
  return folder;
}
}  // namespace

namespace SpecialFolder {
FolderItemRef XdgBase(const char* variable, const char* fallback) {
  return baseFolder(variable, fallback).folder;
}

FolderItemRef Preferences() { return createdWhenMissing(XdgBase("XDG_CONFIG_HOME", ".config")); }
FolderItemRef ApplicationData() { return createdWhenMissing(XdgBase("XDG_DATA_HOME", ".local/share")); }
std::string PreferencesProblem() { return baseFolderProblem("XDG_CONFIG_HOME", ".config"); }
std::string ApplicationDataProblem() { return baseFolderProblem("XDG_DATA_HOME", ".local/share"); }

FolderItemRef Home() {
  const std::string home = env("HOME");
  if (home.empty() || home[0] != '/') return nullptr;
  return New<FolderItem>(home);
}

FolderItemRef Desktop() {
  const std::string direct = env("XDG_DESKTOP_DIR");
  if (!direct.empty() && direct[0] == '/') return New<FolderItem>(direct);
  const FolderItemRef home = Home();
  if (!home) return nullptr;
  const std::string fromFile = desktopFromUserDirs(home->AbsolutePath());
  if (!fromFile.empty()) return New<FolderItem>(fromFile);
  return New<FolderItem>(home->Path() / "Desktop");
}
}  // namespace SpecialFolder
