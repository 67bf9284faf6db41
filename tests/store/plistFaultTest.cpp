// Saving under ordinary faults, on real files: a document behind a symbolic link, a full disk, a
// read-only folder, and a program killed while it saves.
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>

#include "tests/store/StoreTestSupport.h"

namespace {
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

/// Names in `folder` other than the ones expected there.
std::vector<std::string> Others(const std::filesystem::path& folder,
                                const std::vector<std::string>& expected) {
  std::vector<std::string> out;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) out.push_back(name);
  }
  return out;
}
}  // namespace

using FaultTest = StoreTest;

// Saving through a link replaces the file it points to and keeps the link.
TEST_F(FaultTest, SavingThroughASymbolicLinkKeepsTheLink) {
  struct Case {
    const char* name;
    std::filesystem::path data;  // "" for a text document
  };
  const Case cases[] = {{"text", ""}, {"binary", DataFile("store-binary.plist")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto real = home.root / "real" / "doc.plist", link = home.root / "link.plist";
    std::filesystem::create_directories(real.parent_path());
    if (c.data.empty())
      WriteFileText(real, Document("\t<key>a</key>\n\t<string>old</string>\n"));
    else
      std::filesystem::copy_file(c.data, real, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(link);
    std::filesystem::create_symlink("real/doc.plist", link);
    {
      plist p(File("link.plist"));
      EXPECT_FALSE(p.error) << p.errorMessage;
      p.root->SetString("a", "new");
      p.Save(true);
      EXPECT_FALSE(p.error) << p.errorMessage;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "real/doc.plist");
    EXPECT_EQ(plist(New<FolderItem>(real)).root->GetString("a"), "new");
    EXPECT_EQ(StartsWith(ReadFileText(real), "bplist"), !c.data.empty());
    EXPECT_EQ(
        Others(home.root, {".config", ".local", "Desktop", "runtime", "real", "link.plist", "doc.plist"}),
        std::vector<std::string>{});
    EXPECT_EQ(Others(real.parent_path(), {"doc.plist"}), std::vector<std::string>{});
  }
}

TEST_F(FaultTest, AFullDiskKeepsTheOldFile) {
  const auto folder = home.root / "small";
  MountedTmpfs disk(folder, "64k");
  if (!disk.failure.empty()) GTEST_SKIP() << disk.failure;
  const std::string old = Document("\t<key>a</key>\n\t<string>old</string>\n");
  WriteFileText(folder / "doc.plist", old);
  plist p(New<FolderItem>(folder / "doc.plist"));
  p.root->SetString("a", std::string(100000, 'x'));
  try {
    p.Save();
    ADD_FAILURE() << "the save reported success";
  } catch (const IOException& e) {
    EXPECT_EQ(e.Message, "Cannot write " + (folder / "doc.plist").string() + ": No space left on device");
  }
  EXPECT_EQ(ReadFileText(folder / "doc.plist"), old);
  EXPECT_EQ(Others(folder, {"doc.plist"}), std::vector<std::string>{});
}

TEST_F(FaultTest, AReadOnlyFolderKeepsTheOldFile) {
  const auto folder = home.root / "locked";
  MountedTmpfs disk(folder, "1m");
  if (!disk.failure.empty()) GTEST_SKIP() << disk.failure;
  const std::string old = Document("\t<key>a</key>\n\t<string>old</string>\n");
  WriteFileText(folder / "doc.plist", old);
  plist p(New<FolderItem>(folder / "doc.plist"));
  if (!disk.MakeReadOnly()) GTEST_SKIP() << disk.failure;
  p.root->SetString("a", "new");
  try {
    p.Save();
    ADD_FAILURE() << "the save reported success";
  } catch (const IOException& e) {
    EXPECT_NE(e.Message.find("Read-only file system"), std::string::npos) << e.Message;
  }
  EXPECT_EQ(ReadFileText(folder / "doc.plist"), old);
  EXPECT_EQ(Others(folder, {"doc.plist"}), std::vector<std::string>{});
}

// A program killed while it saves leaves the whole old or the whole new file, never an empty,
// truncated or missing one; what it left behind goes with the next save.
TEST_F(FaultTest, KilledWhileSavingNeverLosesTheFile) {
  const auto file = home.root / "doc.plist";
  root->SetString("filler", std::string(200000, 'f'));
  doc->Save();
  for (int kill = 0; kill < 25; ++kill) {
    SCOPED_TRACE(kill);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        root->SetInteger("round", i);
        doc->Save();
      }
    }
    usleep(2000 + 1000 * (kill % 7));
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    plist back(New<FolderItem>(file));
    ASSERT_FALSE(back.error) << back.errorMessage;
    ASSERT_EQ(back.root->GetString("filler").size(), 200000u);
  }
  doc->Save();
  EXPECT_EQ(Others(home.root, {".config", ".local", "Desktop", "runtime", "doc.plist"}),
            std::vector<std::string>{});
}

// A binary document keeps its XML copy under a name of its own process, and the copies of
// programs that are gone are deleted.
TEST_F(FaultTest, CopiesOfABinaryDocumentAreNeverLeftBehind) {
  std::filesystem::copy_file(DataFile("store-binary.plist"), home.root / "bin.plist");
  WriteFileText(home.root / "bin.plist temp 999999999", "left by a program that is gone");
  {
    plist first(File("bin.plist"));
    plist second(File("bin.plist"));
    EXPECT_FALSE(first.error) << first.errorMessage;
    first.root->SetInteger("count", 1);
    first.Save();
    EXPECT_EQ(second.root->GetInteger("count"), 42);
  }
  EXPECT_EQ(Others(home.root, {".config", ".local", "Desktop", "runtime", "bin.plist", "doc.plist"}),
            std::vector<std::string>{});
  EXPECT_EQ(plist(File("bin.plist")).root->GetInteger("count"), 1);
}

// A binary file on a disk too full for its XML copy is not read, and left as it was with no copy.
TEST_F(FaultTest, ABinaryFileOnAFullDiskIsLeftWithNoCopy) {
  const auto folder = home.root / "small";
  MountedTmpfs disk(folder, "64k");
  if (!disk.failure.empty()) GTEST_SKIP() << disk.failure;
  const std::string original = ReadFileText(DataFile("store-binary.plist"));
  WriteFileText(folder / "bin.plist", original);
  WriteFileText(folder / "filler", std::string(70000, 'f'));  // cut short where the disk is full
  try {
    plist p(New<FolderItem>(folder / "bin.plist"));
    ADD_FAILURE() << "read: " << p.errorMessage;
  } catch (const IOException& e) {
    EXPECT_TRUE(StartsWith(e.Message, "Cannot read " + (folder / "bin.plist").string() +
                                          ": the binary property list could not be converted: "))
        << e.Message;
    EXPECT_NE(e.Message.find("No space left on device"), std::string::npos) << e.Message;
  }
  EXPECT_EQ(ReadFileText(folder / "bin.plist"), original);
  EXPECT_EQ(Others(folder, {"bin.plist", "filler"}), std::vector<std::string>{});
}

// The converter ends with the program: a program killed while it converts leaves no converter
// running that could write its copy after the next start has cleaned up.
TEST_F(FaultTest, TheConverterDoesNotOutliveTheProgram) {
  std::filesystem::copy_file(DataFile("store-binary.plist"), home.root / "bin.plist");
  const auto pidFile = home.root / "converter.pid";
  const CommandOnPath plutil(home.root / "tools", "plutil",
                             "echo $$ > '" + pidFile.string() + "'\nexec sleep 60\n");
  std::fflush(nullptr);
  const pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    try {
      plist p(File("bin.plist"));
    } catch (...) {
    }
    _exit(0);
  }
  pid_t converter = 0;
  for (int i = 0; i < 1000 && converter == 0; ++i) {
    const std::string text = ReadFileText(pidFile);
    if (!text.empty() && text.back() == '\n') converter = std::stoi(text);
    usleep(10000);
  }
  ::kill(program, SIGKILL);
  waitpid(program, nullptr, 0);
  ASSERT_NE(converter, 0) << "the converter never started";
  // Running: there, and not a zombie that nobody reaped yet.
  const auto running = [&] {
    const std::string stat = ReadFileText("/proc/" + std::to_string(converter) + "/stat");
    const std::size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
  };
  for (int i = 0; i < 500 && running(); ++i) usleep(10000);
  EXPECT_FALSE(running()) << "the converter " << converter << " outlived the program";
  if (running()) ::kill(converter, SIGKILL);
}

// Documents named by a bare relative path read and save beside it, and what a killed save left
// there goes too.
TEST_F(FaultTest, DocumentsByARelativePath) {
  std::filesystem::copy_file(DataFile("store-binary.plist"), home.root / "bin.plist");
  WriteFileText(home.root / "text.plist", Document("\t<key>count</key>\n\t<integer>1</integer>\n"));
  WriteFileText(home.root / ".text.plist.999999999.Ab12Cd", "half written");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(home.root);
  for (const char* name : {"bin.plist", "text.plist"}) {
    plist p(New<FolderItem>(name));
    EXPECT_FALSE(p.error) << p.errorMessage;
    p.root->SetInteger("count", 5);
    p.Save(true);
  }
  std::filesystem::current_path(cwd);
  EXPECT_EQ(plist(File("bin.plist")).root->GetInteger("count"), 5);
  EXPECT_EQ(plist(File("text.plist")).root->GetInteger("count"), 5);
  EXPECT_EQ(
      Others(home.root, {".config", ".local", "Desktop", "runtime", "bin.plist", "text.plist", "doc.plist"}),
      std::vector<std::string>{});
}

// The original of a file not read in full is kept under a name of its own: a link there is never
// followed, another backup never replaced, and a file that holds the same text already serves.
TEST_F(FaultTest, TheOriginalIsKeptWithoutFollowingLinksOrReplacingOtherBackups) {
  namespace fs = std::filesystem;
  const std::string original = "not a property list\n";
  const auto file = home.root / "x.plist", bak = home.root / "x.plist.bak";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* keptAs;  // after the file's name
  };
  const Case cases[] = {
      {"a link",
       [&] {
         WriteFileText(home.root / "victim", "precious");
         fs::create_symlink("victim", bak);
       },
       ".bak.1"},
      {"a link to a file with the same text",
       [&] {
         WriteFileText(home.root / "victim", original);
         fs::create_symlink("victim", bak);
       },
       ".bak.1"},
      {"a dangling link", [&] { fs::create_symlink("victim", bak); }, ".bak.1"},
      {"a folder", [&] { fs::create_directory(bak); }, ".bak.1"},
      {"another backup", [&] { WriteFileText(bak, "an older backup"); }, ".bak.1"},
      {"two other backups",
       [&] {
         WriteFileText(bak, "an older backup");
         WriteFileText(home.root / "x.plist.bak.1", "another");
       },
       ".bak.2"},
      {"a backup with the same text", [&] { WriteFileText(bak, original); }, ".bak"},
  };
  // Every name in the folder with its link target or its text.
  const auto everything = [&] {
    std::map<std::string, std::string> out;
    for (const auto& item : fs::directory_iterator(home.root))
      out[item.path().filename().string()] =
          item.is_symlink() ? "-> " + fs::read_symlink(item.path()).string() : ReadFileText(item.path());
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& item : fs::directory_iterator(home.root))
      if (item.path().filename().string().rfind("x.plist", 0) == 0 || item.path().filename() == "victim")
        fs::remove_all(item.path());
    c.arrange();
    WriteFileText(file, original);
    const std::string kept = file.string() + c.keptAs;
    auto expected = everything();
    {
      plist p(File("x.plist"));
      EXPECT_EQ(p.errorMessage,
                "Not a plist file: " + file.string() + "; saving keeps the original as " + kept);
      p.root->SetString("k", "v");
      p.Save();
      p.Save();
    }
    expected.erase("x.plist");
    expected[fs::path(kept).filename().string()] = original;
    auto after = everything();
    after.erase("x.plist");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(plist(File("x.plist")).root->GetString("k"), "v");
  }
}

// A binary source that cannot be replaced (here: reached through a link into a read-only file
// system) raises the error with the path and the reason, and the copy that holds the changes is
// moved to a name of its own beside it, which the next load's clean-up leaves alone; a second
// failure takes the next free name.
TEST_F(FaultTest, TheCopyWithChangesThatCouldNotBeSavedIsKept) {
  const auto folder = home.root / "locked";
  MountedTmpfs disk(folder, "1m");
  if (!disk.failure.empty()) GTEST_SKIP() << disk.failure;
  std::filesystem::copy_file(DataFile("store-binary.plist"), folder / "bin.plist");
  std::filesystem::create_symlink(folder / "bin.plist", home.root / "bin.plist");
  const auto unsaved = home.root / "bin.plist.unsaved";
  {
    plist p(File("bin.plist"));
    ASSERT_FALSE(p.error) << p.errorMessage;
    p.root->SetString("k", "v");
    if (!disk.MakeReadOnly()) GTEST_SKIP() << disk.failure;
    for (const auto& kept : {unsaved, home.root / "bin.plist.unsaved.1"}) {
      try {
        p.Save(true);
        ADD_FAILURE() << "the save reported success";
      } catch (const IOException& e) {
        EXPECT_EQ(e.Message, "Cannot create " + (folder / "bin.plist").string() +
                                 ": Read-only file system; the changes are kept in " + kept.string());
      }
    }
  }
  {
    plist again(File("bin.plist"));  // the next start
    EXPECT_EQ(again.root->GetString("k"), "");
  }
  EXPECT_TRUE(StartsWith(ReadFileText(folder / "bin.plist"), "bplist"));
  EXPECT_EQ(plist(New<FolderItem>(unsaved)).root->GetString("k"), "v");
  EXPECT_EQ(Others(home.root, {".config", ".local", "Desktop", "runtime", "locked", "bin.plist", "doc.plist",
                               "bin.plist.unsaved", "bin.plist.unsaved.1"}),
            std::vector<std::string>{});
}
