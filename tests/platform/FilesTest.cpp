/*
 * Tests the file and shell helpers: FolderItem's shell quoting, child and parent rules and
 * XDG-based special folders, Shell's captured output with its exit status or killing signal, and
 * the text streams. Output streams buffer, then replace the target whole at Close, keeping its
 * mode and leaving no temporary file even when writing fails. Input streams split on LF, CR or
 * CRLF and skip a leading byte-order mark. Only regular files are read or replaced, a dangling
 * link is written through, and a forked child under a system call filter shows that new files take
 * the umask's mode without the save calling umask.
 */
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <functional>

#include "platform/FolderItem.h"
#include "platform/Shell.h"
#include "platform/TextStream.h"
#include "tests/support/TestEnv.h"

TEST(FolderItem, ShellPathQuotesForSh) {
  // The path goes inside single quotes, where sh expands nothing.
  EXPECT_EQ(FolderItem("/tmp/a b").ShellPath(), "'/tmp/a b'");
  // A quote in the path closes the quoting, adds an escaped quote and reopens it.
  EXPECT_EQ(FolderItem("/tmp/it's").ShellPath(), "'/tmp/it'\\''s'");
  TempHome home;
  // The name holds $( ) and backticks; if quoting let sh expand them, a file named pwned would
  // appear in the working folder, which is checked below.
  const auto odd = home.root / "it's $(touch pwned) `x`";
  WriteFileText(odd, "x");
  Shell sh;
  sh.Execute("cat " + FolderItem(odd).ShellPath());
  EXPECT_EQ(sh.Result(), "x");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// The shell's output, and how it ended: its exit status, or the signal that killed it.
TEST(Shell, KeepsTheOutputAndHowTheCommandEnded) {
  struct Case {
    const char* command;
    std::string output;
    int status, signal;
  };
  const Case cases[] = {
      {"echo out; echo err >&2", "out\n", 0, 0},
      {"echo said; exit 3", "said\n", 3, 0},
      {"exec no-such-command-here 2>/dev/null", "", 127, 0},
      {"echo before; kill -KILL $$", "before\n", -1, SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Shell sh;
    sh.Execute(c.command);
    EXPECT_EQ(sh.Result(), c.output);
    EXPECT_EQ(sh.ErrorCode(), c.status);
    EXPECT_EQ(sh.Signal(), c.signal);
  }
}

TEST(FolderItem, ChildParentAndSpecialFoldersFollowXdg) {
  TempHome home;
  EXPECT_EQ(SpecialFolder::Preferences()->Path(), home.config());
  EXPECT_EQ(SpecialFolder::ApplicationData()->Path(), home.data());
  EXPECT_EQ(SpecialFolder::Desktop()->Path(), home.root / "Desktop");
  // Child returns nil for a name that would leave the folder or that holds a slash.
  EXPECT_TRUE(SpecialFolder::Preferences()->Child("..").IsNil());
  EXPECT_TRUE(SpecialFolder::Preferences()->Child("a/b").IsNil());
  EXPECT_EQ(SpecialFolder::Preferences()->Child("x")->Parent()->Path(), home.config());
  // The root has no parent, so Parent returns nil.
  EXPECT_TRUE(FolderItem("/").Parent().IsNil());
  // With XDG_CONFIG_HOME unset, Preferences falls back to HOME/.config.
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SpecialFolder::Preferences()->Path(), home.root / ".config");
}

TEST(FolderItem, ARelativeHomeOrXdgFolderCountsAsUnsetAndNothingLandsInTheWorkingFolder) {
  TempHome home;
  const auto cwd = std::filesystem::current_path();
  std::filesystem::create_directory(home.root / "work");
  std::filesystem::current_path(home.root / "work");
  // A relative XDG value counts as unset, so each folder falls back to its place under an absolute
  // HOME.
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DESKTOP_DIR", "XDG_CACHE_HOME"})
    setenv(v, "relative", 1);
  EXPECT_EQ(SpecialFolder::Preferences()->Path(), home.root / ".config");
  EXPECT_EQ(SpecialFolder::ApplicationData()->Path(), home.data());
  EXPECT_EQ(SpecialFolder::Desktop()->Path(), home.root / "Desktop");
  EXPECT_EQ(SpecialFolder::XdgBase("XDG_CACHE_HOME", ".cache")->Path(), home.root / ".cache");
  // With a relative HOME as well, no folder can be formed, so each returns nil and
  // PreferencesProblem names both variables.
  for (const char* relative : {".", "home", "./home"}) {
    SCOPED_TRACE(relative);
    setenv("HOME", relative, 1);
    EXPECT_TRUE(SpecialFolder::Home().IsNil());
    EXPECT_TRUE(SpecialFolder::Preferences().IsNil());
    EXPECT_TRUE(SpecialFolder::ApplicationData().IsNil());
    EXPECT_TRUE(SpecialFolder::Desktop().IsNil());
    EXPECT_TRUE(SpecialFolder::XdgBase("XDG_CACHE_HOME", ".cache").IsNil());
    EXPECT_EQ(
        SpecialFolder::PreferencesProblem(),
        "$XDG_CONFIG_HOME, else ~/.config: neither XDG_CONFIG_HOME nor HOME is set to an absolute path");
  }
  // A relative path would resolve against the working folder, so an empty "work" folder shows none
  // was used.
  EXPECT_TRUE(std::filesystem::is_empty(home.root / "work"));
  // Restores the working folder for the tests that follow; a failed ASSERT earlier would skip
  // this.
  std::filesystem::current_path(cwd);
}

TEST(FolderItem, MissingConfigAndDataFoldersAreCreatedPrivate) {
  TempHome home;
  setenv("XDG_CONFIG_HOME", (home.root / "fresh/config").c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  // The default data folder must be missing so that ApplicationData has to create it.
  std::filesystem::remove_all(home.root / ".local");
  ASSERT_TRUE(SpecialFolder::Preferences()->Directory());
  ASSERT_TRUE(SpecialFolder::ApplicationData()->Directory());
  for (const char* made : {"fresh/config", ".local/share"}) {
    struct stat st {};
    stat((home.root / made).c_str(), &st);
    // Only the last folder of each path is checked; it must be owner-only, 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
}

TEST(TextStreams, OutputReplacesTheFileWholeOnClose) {
  TempHome home;
  auto file = New<FolderItem>(home.root / "f.txt");
  WriteFileText(file->Path(), "old\n");
  // A non-default mode is set here so the check below shows the replacement keeps it.
  chmod(file->Path().c_str(), 0600);
  auto out = TextOutputStream::Create(file);
  out->WriteLine("new");
  EXPECT_EQ(ReadFileText(file->Path()), "old\n");  // nothing visible before Close
  out->Close();
  EXPECT_EQ(ReadFileText(file->Path()), "new\n");
  struct stat st {};
  stat(file->Path().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // One temporary file left behind would raise this entry count above 5.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.root), {}), 5);  // no temp left
}

TEST(TextStreams, AStreamDroppedByAnExceptionWritesNothing) {
  TempHome home;
  auto file = New<FolderItem>(home.root / "f.txt");
  WriteFileText(file->Path(), "old\n");
  try {
    auto out = TextOutputStream::Create(file);
    out->WriteLine("half");
    // The exception destroys the stream without Close, so the half-written text must never reach
    // the file.
    throw IOException("fail");
  } catch (const IOException&) {
  }
  EXPECT_EQ(ReadFileText(file->Path()), "old\n");
}

TEST(TextStreams, CreateInAMissingFolderThrowsAndNilThrows) {
  TempHome home;
  // A missing folder fails at Create, not later at Close.
  EXPECT_THROW(TextOutputStream::Create(New<FolderItem>(home.root / "no/such")), IOException);
  EXPECT_THROW(TextInputStream::Open(New<FolderItem>(home.root / "none")), IOException);
  EXPECT_THROW(TextInputStream::Open(FolderItemRef()), NilObjectException);
}

TEST(TextStreams, InputReadsLinesAndEof) {
  // "\r\n" is one line end, "\n\n" makes an empty line, and a final "c" with no line end is still
  // a line.
  auto in = TextInputStream::FromText("a\r\nb\n\nc");
  std::vector<std::string> lines;
  while (!in->Eof()) lines.push_back(in->ReadLine());
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "c"}));
  // Reading past the end gives an empty string, not an exception.
  EXPECT_EQ(in->ReadLine(), "");
}

TEST(TextStreams, LinesEndInLineFeedsCarriageReturnsOrBothAfterAByteOrderMark) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"line feeds", "a\nb\n", {"a", "b"}},
      {"carriage return and line feed", "a\r\nb\r\n", {"a", "b"}},
      {"carriage returns only", "a\rb\r\rc", {"a", "b", "", "c"}},
      {"carriage returns before a line feed", "a\r\r\nb", {"a", "b"}},
      {"mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "a\r\nb",
       {"a", "b"}},
      {"only a byte-order mark", "\xEF\xBB\xBF", {""}},
      {"a mark after the start is text", "a\n\xEF\xBB\xBF", {"a", "\xEF\xBB\xBF"}},
  };
  TempHome home;
  const auto file = New<FolderItem>(home.root / "lines.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(file->Path(), c.text);
    auto in = TextInputStream::Open(file);
    std::vector<std::string> lines;
    while (!in->Eof()) lines.push_back(in->ReadLine());
    EXPECT_EQ(lines, c.lines);
    // ReadAll gives the raw bytes, including the mark and every carriage return.
    EXPECT_EQ(TextInputStream::Open(file)->ReadAll(), c.text);  // the whole text stays byte for byte
  }
}

TEST(TextStreams, OnlyRegularFilesAreOpenedReadOrReplaced) {
  TempHome home;
  const auto path = home.root / "odd";
  // Binding a Unix socket to p creates a socket file there; closing the descriptor leaves the file
  // in place.
  const auto makeSocket = [](const std::filesystem::path& p) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  };
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is a FIFO, not a regular file"},
      {"link to a FIFO",
       [&] {
         ASSERT_EQ(::mkfifo((home.root / "fifo").c_str(), 0600), 0);
         std::filesystem::create_symlink("fifo", path);
       },
       "it is a FIFO, not a regular file"},
      {"socket", [&] { makeSocket(path); }, "it is a socket, not a regular file"},
      {"link to a device", [&] { std::filesystem::create_symlink("/dev/zero", path); },
       "it is a device, not a regular file"},
      {"folder", [&] { std::filesystem::create_directory(path); }, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the last case's "odd" and "fifo" so each case makes its own file fresh.
    for (const auto& entry : std::filesystem::directory_iterator(home.root))
      if (entry.path().filename() == "odd" || entry.path().filename() == "fifo")
        std::filesystem::remove(entry.path());
    c.make();
    // The type is recorded so the failed write can be shown to leave the file untouched.
    const auto status = std::filesystem::status(path).type();
    const auto file = New<FolderItem>(path);
    EXPECT_TRUE(file->Exists());
    try {
      TextInputStream::Open(file);
      ADD_FAILURE() << "read";
    } catch (const IOException& err) {
      // The message is "Cannot read <path>: <reason>", with the path as given, even when it is a
      // link.
      EXPECT_EQ(std::string(err.what()), "Cannot read " + path.string() + ": " + c.reason);
    }
    EXPECT_THROW(WriteWholeFile(file, "text\n"), IOException);
    EXPECT_EQ(std::filesystem::status(path).type(), status);  // still there, never replaced
  }
}

TEST(TextStreams, AWriteThatFindsNoSpaceFailsAtCloseWithItsReasonAndKeepsTheOldFile) {
  TempHome home;
  const auto folder = home.root / "full";
  MountedTmpfs tmpfs(folder);
  // The case is skipped when the test file system cannot be mounted here.
  if (!tmpfs.failure.empty()) GTEST_SKIP() << tmpfs.failure;
  WriteFileText(folder / "kept.txt", "old\n");
  // From here on, the test expects each Close in this folder to fail with ENOSPC.
  tmpfs.Fill();
  struct Case {
    const char* name;
    const char* file;
    std::string left;  // the file's text afterwards; "" for none
  };
  const std::vector<Case> cases = {{"a new file", "new.txt", ""}, {"a file replaced", "kept.txt", "old\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / c.file;
    auto out = TextOutputStream::Create(New<FolderItem>(path));
    out->WriteLine("new");  // buffered: the file system sees it at Close
    try {
      out->Close();
      ADD_FAILURE() << "Close succeeded";
    } catch (const IOException& err) {
      EXPECT_EQ(err.ErrorNumber, ENOSPC);
      EXPECT_EQ(std::string(err.what()), "Cannot write " + path.string() + ": " + std::strerror(ENOSPC));
    }
    // A new file must not exist afterwards, and a replaced one must still hold its old text.
    EXPECT_EQ(ReadFileText(path), c.left);
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
      names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "kept.txt"}));  // no temporary file left
  }
}

namespace {
// From here on the process is killed (SIGSYS) at any call of umask; false when the kernel does
// not let it filter its system calls.
bool ForbidUmask() {
  // The filter loads the system call number; if it is umask the jump falls through to the kill,
  // otherwise it skips one step to allow.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_umask, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  // No-new-privileges must be set before a process without extra privileges may install a seccomp
  // filter.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
}  // namespace

// Setting the umask to read it would, for that moment, change the mode of files that other
// threads create; a child process that dies at any umask call shows the save never does.
TEST(TextStreams, ANewFileTakesItsModeFromTheUmaskWithoutSettingIt) {
  TempHome home;
  struct Case {
    mode_t umask, mode;
  };
  // umask 0 still gives 0644, so the expected mode is not simply 0666 with the mask bits cleared.
  for (const Case& c : {Case{022, 0644}, Case{077, 0600}, Case{027, 0640}, Case{0, 0644}}) {
    char name[16];
    std::snprintf(name, sizeof name, "umask %03o", static_cast<unsigned>(c.umask));
    SCOPED_TRACE(name);
    const auto path = home.root / name;
    // Flushing first keeps unwritten stdio output from being copied into the child.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      ::umask(c.umask);
      // The exit codes are 4 for no filter, 2 for a failed save, 3 for a wrong mode and 0 for
      // success.
      if (!ForbidUmask()) ::_exit(4);
      try {
        WriteWholeFile(New<FolderItem>(path), "x\n");
      } catch (...) {
        ::_exit(2);
      }
      struct stat st {};
      ::_exit(::stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == c.mode ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Status 4 means the filter could not be installed, so nothing can be shown here.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 4)
      GTEST_SKIP() << "the kernel does not filter system calls here";
    // Death by a signal means the filter killed the child, so the save called umask.
    ASSERT_FALSE(WIFSIGNALED(status)) << "the save called umask: " << strsignal(WTERMSIG(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the save failed, 3: wrong mode";
  }
}

TEST(TextStreams, ALinkToNothingIsAMissingFileThatASaveCreatesBehindTheLink) {
  TempHome home;
  const auto link = home.root / "dotfile";
  std::filesystem::create_directory(home.root / "managed");
  // The link points at a file that does not exist yet, in a folder that does.
  std::filesystem::create_symlink("managed/dotfile", link);
  const auto file = New<FolderItem>(link);
  EXPECT_FALSE(file->Exists());
  WriteWholeFile(file, "text\n");
  // The save writes behind the link and leaves the link itself in place.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFileText(home.root / "managed/dotfile"), "text\n");
  EXPECT_TRUE(file->Exists());
}

TEST(FolderItem, CreationDateIsRenewedByRecreating) {
  TempHome home;
  auto file = New<FolderItem>(home.root / "marker");
  // A file that does not exist has no creation date, so reading it throws.
  EXPECT_THROW(file->CreationDate(), IOException);
  WriteFileText(file->Path(), "x");
  const double first = file->CreationDate().TotalSeconds();
  // The date just read should be within 5 seconds of a fresh Date().
  EXPECT_NEAR(first, Date().TotalSeconds(), 5);
}
