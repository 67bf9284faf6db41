#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FolderItem.h"
#include "platform/Ref.h"
#include "store/plistDict.h"

/// A property-list document: one file on disk bound to one tree of nodes.
///
/// Creating a document loads its file (or a default file when its own is missing). A binary
/// property list is converted to XML text on a temporary copy beside it ("<name> temp <pid>")
/// with "plutil -convert xml1", and saved back through "plutil -convert binary1"; the copy goes
/// with the document. A conversion that fails (the converter missing, killed, refusing the file)
/// raises IOException "Cannot read PATH: the binary property list could not be converted: ..."
/// and leaves the source untouched and no copy. One that had to change values the text form cannot
/// hold (the converter's status 3, the changes one a line) is read like a source not read cleanly. The lines
/// before the root dictionary are kept as header lines and written back unchanged when the root "<dict>"
/// stands on a line of its own.
///
/// A source that was not read cleanly (no property list, or an error of the reader) is copied to
/// "<name>.bak" before the first save replaces it; when that name is taken by a link or by other
/// content, to the first free "<name>.bak.N" (a file that holds the same text already serves).
///
/// The document owns the errors of its tree: nodes record their outcomes in `error` and
/// `errorMessage`. Failures of the platform (a nil file, a file that cannot be opened or written)
/// pass to the caller as exceptions.
class plist {
public:
  /// Loads `file`.
  explicit plist(const FolderItemRef& file);
  /// Loads `file`, or `defaultFile` when `file` does not exist.
  plist(const FolderItemRef& file, const FolderItemRef& defaultFile);
  ~plist();
  plist(const plist&) = delete;
  plist& operator=(const plist&) = delete;

  /// Deletes the temporary XML copy of a binary source; does nothing for a text source, nor while
  /// the copy holds changes that could not be written to the source.
  void Cleanup();
  /// Clears the search flag of every scalar entry of `node` and of all nodes below it.
  void ClearSearch(const Ref<plistDict>& node);
  /// Puts the header lines, the tree's debug lines and the closing lines on the clipboard.
  void Dump();
  /// Starts a search for entries whose value contains `text`; true when one was found (the hit
  /// is in the found fields).
  bool Find(const std::string& text);
  /// The next entry of the search for `text`; a different text starts a new search.
  bool FindNext(const std::string& text);
  /// Replaces the tree by the one read from `file`, or from `defaultFile` when `file` does not
  /// exist; records "Not a plist file" or "<path> does not exist", or, for a binary source whose
  /// conversion changed values, "<path>, the binary property list could not be kept exactly:
  /// <changes>; saving keeps the original as <backup>". A binary source that cannot be converted
  /// raises IOException.
  void Load(const FolderItemRef& file, const FolderItemRef& defaultFile);
  void Save();
  /// Writes the document to `savePath`, replacing the file whole. For a binary source the copy
  /// is converted back and replaces the source; with `cleanup` the copy is then deleted. When the
  /// converter refuses the text, the XML text replaces the source and `error` and `errorMessage`
  /// say so with the source's path and the converter's reason; otherwise `error` is false after
  /// a save. A file that cannot be written raises IOException; when that is the binary source, the
  /// copy with the changes is first moved to the first free "<name>.unsaved", "<name>.unsaved.1"...
  /// beside it, which the message names and no clean-up deletes.
  void Save(bool cleanup);

  /// For a document that needs a dictionary at its root: a root of another kind makes the
  /// source not readable, like text that is no property list (the error names it, the tree
  /// starts as an empty dictionary, and the first save keeps the original beside it).
  void RequireDictionary();
  /// True while the first save is still to keep the original of a source not read in full.
  bool KeepsOriginal() const { return !backupSource_.IsNil(); }

  /// The header lines, in file order.
  const std::vector<std::string>& Headers() const { return headers; }

  bool brk = false;
  /// When true, every error that a node records is also shown in a message box.
  bool debug = false;
  bool error = false;
  std::string errorMessage;
  bool findingNext = false;
  Ref<plistDict> foundDict;
  std::string foundKey;
  std::string foundType;
  std::string foundValue;
  bool isBinary = false;
  /// The binary source that `Save` writes back to; nil for a text source.
  FolderItemRef org;
  Ref<plistDict> root;
  /// The file that `Save` writes: the document's own file, or the XML copy of a binary source.
  FolderItemRef savePath;
  std::int32_t untitled = 0;

protected:
  std::vector<std::string> headers;

private:
  friend class plistDict;

  bool ReadStructure(const Ref<plistDict>& node, const std::string& text, const std::string& mode);
  std::string convertToText(const FolderItemRef& source);
  std::string readDocument(const std::string& text);
  void readHeaders(const std::string& text, const plistDict::RootStart& start);
  std::string keepOriginal();
  FolderItemRef backupFor(const std::string& original) const;
  void writeBackup();
  static void removeStaleCopies(const std::filesystem::path& folder, const std::string& prefix);
  void replaceSource();
  FolderItemRef keepChanges();

  /// The XML copy of a binary source holds changes that the source does not have yet.
  bool copyHoldsChanges_ = false;
  /// The header lines open a plist element, which the save closes.
  bool plistElement_ = true;
  /// The file the document was read from.
  FolderItemRef source_;
  /// A source that was not read cleanly, kept beside it before the first save.
  FolderItemRef backupSource_;

  std::string lastSearch;
  /// Shared with every node of the tree; cleared when the document goes.
  std::shared_ptr<DocumentLink> link_;
};
