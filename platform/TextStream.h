#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/FolderItem.h"
#include "platform/Ref.h"

/// The one line end of the system.
inline constexpr const char* EndOfLine = "\n";

/// Reads a UTF-8 text file line by line. Read errors raise IOException.
class TextInputStream {
public:
  /// Opens `file` for reading; throws IOException ("Cannot read PATH: reason") when it cannot be
  /// opened or read, or is no regular file (a FIFO, socket, device or folder, which is never
  /// opened), NilObjectException when `file` is nil.
  static Ref<TextInputStream> Open(const FolderItemRef& file);
  /// Reads lines from memory (for tests and in-memory documents).
  static Ref<TextInputStream> FromText(std::string text);

  /// The next line without its line end ("\n", "\r\n" or "\r"; carriage returns right before a
  /// line feed are part of its line end); "" at the end. A UTF-8 byte-order mark at the start
  /// of the text is skipped.
  std::string ReadLine();
  /// The same as a view into the stream's text, valid as long as the stream.
  std::string_view ReadLineView();
  /// The rest of the text, byte for byte.
  std::string ReadAll();
  /// True once the last line has been read.
  // The framework calls this EOF, which <cstdio> takes as a macro.
  bool Eof() const { return pos_ >= text_.size(); }
  void Close() {}

  explicit TextInputStream(std::string text) : text_(std::move(text)) {}

private:
  std::string text_;
  std::size_t pos_ = 0;
};

/// Writes a UTF-8 text file. The file is replaced whole on Close: the text goes to a temporary
/// file in the same folder (".NAME.PID.XXXXXX"), which is flushed and renamed over the target.
/// Through a symbolic link, the file it points to is replaced and the link stays. Temporary files
/// of that form that programs killed while saving left beside the target are deleted first. Write errors
/// raise IOException and leave the old file as it was. A stream dropped while an exception unwinds writes
/// nothing.
class TextOutputStream {
public:
  /// Starts a new text for `file`; throws IOException when its folder cannot take the
  /// temporary file or something other than a regular file stands in its place,
  /// NilObjectException when `file` is nil.
  static Ref<TextOutputStream> Create(const FolderItemRef& file);
  /// Starts the text of a file that must not exist yet: Close never replaces, nor follows, what
  /// has the name by then, and throws IOException (EEXIST) instead.
  static Ref<TextOutputStream> CreateNew(const FolderItemRef& file);

  void Write(const std::string& text);
  /// Writes `text` and the line end.
  void WriteLine(const std::string& text);
  /// Flushes and renames the temporary file over the target; throws IOException on failure.
  void Close();

  TextOutputStream(std::filesystem::path target, std::filesystem::path temp, std::FILE* f);
  ~TextOutputStream();
  TextOutputStream(const TextOutputStream&) = delete;
  TextOutputStream& operator=(const TextOutputStream&) = delete;

private:
  static Ref<TextOutputStream> open(const std::filesystem::path& target, bool replace);
  void discard();
  bool replace_ = true;
  std::filesystem::path target_, temp_;
  std::FILE* f_;
  int uncaught_;
};

/// Why a file of this `st_mode` is no regular file ("it is a FIFO, not a regular file"); ""
/// for a regular file.
std::string NotARegularFile(unsigned mode);

/// Whether `number` (decimal, without leading zeros) names a process that has ended; false for
/// any other text.
bool ProcessEnded(std::string_view number);

/// Whether `name` is exactly the form of a temporary file that TextOutputStream makes for a file
/// named `target` (".TARGET.PID.XXXXXX") and its process has ended.
bool IsStaleTemporaryName(std::string_view name, std::string_view target);

/// Replaces `file` whole with `text` (temporary file and rename); throws IOException.
void WriteWholeFile(const FolderItemRef& file, const std::string& text);
/// Creates `file` whole with `text`, never replacing anything of that name; throws IOException
/// (EEXIST when the name is taken).
void WriteNewFile(const FolderItemRef& file, const std::string& text);
/// Renames `from` to `to` only when nothing (not even a link) has that name; false with errno
/// (EEXIST when something has) otherwise.
bool PutInPlaceOfNothing(const std::filesystem::path& from, const std::filesystem::path& to);
