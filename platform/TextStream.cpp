#include "platform/TextStream.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>

namespace {
// The umask as the process starts, before any thread: the fallback where /proc is not mounted.
const mode_t startMask = [] {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}();

// The umask now, read without setting it: setting it, even for a moment, would change the mode
// of files that other threads create meanwhile.
mode_t currentMask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "Umask:") == 0)
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return startMask;
}

// mkstemp makes 0600 files; a new file gets the usual 0644 under the umask.
mode_t newFileMode() { return 0644 & ~currentMask(); }
}  // namespace

namespace {
// Reads everything from `fd` into `text`, which already holds room for the expected size.
bool readAll(int fd, std::string& text) {
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) text.resize(text.size() < 65536 ? 65536 : text.size() * 2);
    const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  text.resize(used);
  return true;
}
}  // namespace

std::string NotARegularFile(unsigned mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  const char* kind = S_ISFIFO(mode)                   ? "a FIFO"
                     : S_ISSOCK(mode)                 ? "a socket"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                      : "no file";
  return std::string("it is ") + kind + ", not a regular file";
}

// One read into a buffer of the file's size: large files are read without extra copies.
// Anything but a regular file is refused before it is opened (opening a FIFO waits for a writer,
// opening a device may act on it), and again after, in case another file took its place.
Ref<TextInputStream> TextInputStream::Open(const FolderItemRef& file) {
  const FolderItem& f = file.get();
  const auto fail = [&](int err, const std::string& why) {
    throw IOException("Cannot read " + f.AbsolutePath() + ": " + why, err);
  };
  struct stat st {};
  if (::stat(f.Path().c_str(), &st) != 0) fail(errno, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) fail(EINVAL, NotARegularFile(st.st_mode));
  const int fd = ::open(f.Path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) fail(errno, std::strerror(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    ::close(fd);
    fail(err, S_ISREG(st.st_mode) ? std::strerror(err) : NotARegularFile(st.st_mode));
  }
  std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
  const bool ok = readAll(fd, text);
  const int readErr = errno;
  ::close(fd);
  if (!ok) fail(readErr, std::strerror(readErr));
  return New<TextInputStream>(std::move(text));
}

Ref<TextInputStream> TextInputStream::FromText(std::string text) {
  return New<TextInputStream>(std::move(text));
}

std::string TextInputStream::ReadLine() { return std::string(ReadLineView()); }

// Lines end in "\n", "\r\n" or a lone "\r", as tools on any system write them; carriage returns
// right before a line feed all belong to its line end (a file converted twice). A UTF-8
// byte-order mark before the first line is no part of it.
std::string_view TextInputStream::ReadLineView() {
  if (pos_ == 0 && std::string_view(text_).starts_with("\xEF\xBB\xBF")) pos_ = 3;
  if (Eof()) return {};
  const std::string_view text(text_);
  const std::size_t end = text.find_first_of("\r\n", pos_);
  if (end == std::string_view::npos) {
    const std::string_view line = text.substr(pos_);
    pos_ = text_.size();
    return line;
  }
  const std::string_view line = text.substr(pos_, end - pos_);
  const std::size_t feed = text.find_first_not_of('\r', end);
  pos_ = feed != std::string_view::npos && text[feed] == '\n' ? feed + 1 : end + 1;
  return line;
}

std::string TextInputStream::ReadAll() {
  std::string rest = text_.substr(std::min(pos_, text_.size()));
  pos_ = text_.size();
  return rest;
}

namespace {
// The file a path names, through any symbolic links, so that a save replaces the file a link
// points to and keeps the link.
std::filesystem::path resolveLinks(std::filesystem::path path) {
  std::error_code ec;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, ec); ++hops) {
    const std::filesystem::path to = std::filesystem::read_symlink(path, ec);
    if (ec) break;
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  return path;
}

// The six characters that mkstemp puts in place of "XXXXXX": letters and digits.
bool isTempSuffix(std::string_view s) {
  return s.size() == 6 &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Temporary files of earlier saves of `target` that a killed program left. Names of any other
// form are the user's, even when they look alike (".NAME.backup").
void removeStaleTemporaries(const std::filesystem::path& target) {
  const std::string own = target.filename().string();
  std::error_code ec;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  for (const auto& item : std::filesystem::directory_iterator(folder, ec))
    if (IsStaleTemporaryName(item.path().filename().string(), own)) std::filesystem::remove(item.path(), ec);
}
}  // namespace

bool IsStaleTemporaryName(std::string_view name, std::string_view target) {
  if (name.size() <= target.size() + 2 || name[0] != '.' || name.substr(1, target.size()) != target ||
      name[target.size() + 1] != '.')
    return false;
  const std::string_view rest = name.substr(target.size() + 2);
  const std::size_t dot = rest.find('.');
  return dot != std::string_view::npos && isTempSuffix(rest.substr(dot + 1)) &&
         ProcessEnded(rest.substr(0, dot));
}

bool ProcessEnded(std::string_view number) {
  if (number.empty() || number.size() > 9 || number[0] == '0' ||
      number.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  return ::kill(std::stoi(std::string(number)), 0) != 0 && errno == ESRCH;
}

Ref<TextOutputStream> TextOutputStream::Create(const FolderItemRef& file) {
  const std::filesystem::path target = resolveLinks(file.get().Path());
  // A FIFO, device or socket in the file's place stays: it is nothing this program wrote.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw IOException("Cannot write " + target.string() + ": " + NotARegularFile(st.st_mode), EINVAL);
  return open(target, true);
}

Ref<TextOutputStream> TextOutputStream::CreateNew(const FolderItemRef& file) {
  return open(file.get().Path(), false);
}

Ref<TextOutputStream> TextOutputStream::open(const std::filesystem::path& target, bool replace) {
  removeStaleTemporaries(target);
  std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + "." + std::to_string(getpid()) + ".XXXXXX"))
          .string();
  int fd = mkstemp(pattern.data());
  if (fd < 0) throw IOException("Cannot create " + target.string() + ": " + std::strerror(errno), errno);
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    const int err = errno;
    ::close(fd);
    ::unlink(pattern.c_str());
    throw IOException("Cannot create " + target.string(), err);
  }
  auto stream = New<TextOutputStream>(target, pattern, f);
  stream->replace_ = replace;
  return stream;
}

TextOutputStream::TextOutputStream(std::filesystem::path target, std::filesystem::path temp, std::FILE* f)
    : target_(std::move(target)), temp_(std::move(temp)), f_(f), uncaught_(std::uncaught_exceptions()) {}

TextOutputStream::~TextOutputStream() {
  if (!f_) return;
  if (std::uncaught_exceptions() > uncaught_) {
    discard();
    return;
  }
  try {
    Close();
  } catch (...) {
    // Close already removed the temporary file; the old file stays as it was.
  }
}

void TextOutputStream::Write(const std::string& text) {
  if (!f_) throw IOException("The stream is closed");
  if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) {
    const int err = errno;
    discard();
    throw IOException("Cannot write " + target_.string() + ": " + std::strerror(err), err);
  }
}

void TextOutputStream::WriteLine(const std::string& text) {
  Write(text);
  Write(EndOfLine);
}

void TextOutputStream::Close() {
  if (!f_) return;
  std::FILE* f = f_;
  f_ = nullptr;
  // The first step that fails names the reason, with its own errno.
  int err = 0;
  const auto step = [&err](bool done) {
    if (!done && err == 0) err = errno;
    return done;
  };
  // The target keeps the permissions of the file it replaces.
  struct stat st {};
  const mode_t mode = ::stat(target_.c_str(), &st) == 0 ? st.st_mode & 07777 : newFileMode();
  if (step(std::fflush(f) == 0) && step(fsync(fileno(f)) == 0)) step(fchmod(fileno(f), mode) == 0);
  step(std::fclose(f) == 0);
  if (err == 0)
    step(replace_ ? std::rename(temp_.c_str(), target_.c_str()) == 0 : PutInPlaceOfNothing(temp_, target_));
  if (err != 0) {
    ::unlink(temp_.c_str());
    throw IOException("Cannot write " + target_.string() + ": " + std::strerror(err), err);
  }
}

void TextOutputStream::discard() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
  ::unlink(temp_.c_str());
}

void WriteWholeFile(const FolderItemRef& file, const std::string& text) {
  auto out = TextOutputStream::Create(file);
  out->Write(text);
  out->Close();
}

// File systems without the no-replace rename get a hard link instead.
bool PutInPlaceOfNothing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

void WriteNewFile(const FolderItemRef& file, const std::string& text) {
  auto out = TextOutputStream::CreateNew(file);
  out->Write(text);
  out->Close();
}
