#pragma once
#include <filesystem>
#include <string>

#include "platform/Date.h"
#include "platform/Ref.h"

class FolderItem;
using FolderItemRef = Ref<FolderItem>;

/// A file or folder by path; it need not exist.
class FolderItem {
public:
  explicit FolderItem(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& Path() const { return path_; }
  /// The last component of the path.
  std::string Name() const { return path_.filename().string(); }
  std::string AbsolutePath() const { return path_.string(); }
  /// The path quoted for /bin/sh with single quotes ("'" becomes "'\''").
  std::string ShellPath() const;

  /// False only when nothing is there: no such path, or a symbolic link to nothing. Something
  /// that cannot be looked at (no permission, a loop of links) counts as there.
  bool Exists() const;
  bool Directory() const;
  /// The item named `name` inside this folder; nil when the name cannot form an item
  /// ("", ".", "..", or containing "/").
  FolderItemRef Child(const std::string& name) const;
  /// The containing folder; nil for the file-system root.
  FolderItemRef Parent() const;

  /// Creates the folder; throws IOException on failure.
  void CreateAsFolder() const;
  /// Deletes the file or empty folder; throws IOException on failure.
  void Delete() const;
  /// Copies the file to `destination` (a folder: the copy keeps the name; a file path: replaced);
  /// throws IOException on failure.
  void CopyFileTo(const FolderItem& destination) const;
  /// When the file was made: its birth time where the file system keeps one, else its last
  /// status change; throws IOException when it does not exist.
  Date CreationDate() const;

private:
  std::filesystem::path path_;
};

/// The standard folders of the user, after the XDG base-directory rules. A variable that holds a
/// relative path counts as unset, HOME too: no folder of the user's lands under the working
/// directory.
namespace SpecialFolder {
/// $XDG_CONFIG_HOME, else ~/.config, created (mode 0700) when missing. Nil without a home folder.
FolderItemRef Preferences();
/// The XDG desktop directory ($XDG_DESKTOP_DIR or user-dirs.dirs), else ~/Desktop.
FolderItemRef Desktop();
/// $XDG_DATA_HOME, else ~/.local/share, created (mode 0700) when missing.
FolderItemRef ApplicationData();
/// $HOME when it is an absolute path; nil when it is unset or relative.
FolderItemRef Home();
/// The XDG base folder `variable` names, else `fallback` under Home(); nil when neither. Not created.
FolderItemRef XdgBase(const char* variable, const char* fallback);
/// Why Preferences() cannot hold files: "" when it is a folder (made when missing); else its path
/// and the reason, with the variable it came from ("/x/cfg: Not a directory (from
/// XDG_CONFIG_HOME)"), or the variables that are missing.
std::string PreferencesProblem();
/// The same for ApplicationData().
std::string ApplicationDataProblem();
}  // namespace SpecialFolder
