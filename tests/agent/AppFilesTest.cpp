// The user's files under ordinary faults: unreadable, read-only, full, or in the way.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "agent/Globals.h"
#include "agent/MyCocoaStatusItemMBS.h"
#include "store/plist.h"
#include "tests/agent/AgentTestSupport.h"

namespace fs = std::filesystem;

namespace {
using Globals::g_DictInterval;
using Globals::g_MyPList;
using Globals::g_Quitter;
using Globals::g_StatusItem;
using Globals::g_Timer;

// Each message ends in a newline, so the child's output compares as one string; no messages give
// "".
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

class UserFiles : public AgentTest {
protected:
  fs::path positionsFile() const { return home.config() / "com.brackwen.duzozararo.windows"; }
  // The start-up neither left the program idle nor half set up: it runs or it quits.
  static void ExpectRunningOrQuitting() {
    // Running needs a timer and a status item with a non-zero handle.
    const bool running = !g_Timer.IsNil() && !g_StatusItem.IsNil() && g_StatusItem->Handle() != 0;
    // Fails when the program both runs and quits, or does neither.
    EXPECT_TRUE(running != !g_Quitter.IsNil()) << "running " << running;
  }
};
}  // namespace

TEST_F(UserFiles, AFileThatCannotBeReadIsToldAndNeverOverwritten) {
  // Everyone may replace files in these folders: only the program's care keeps the old ones.
  fs::permissions(home.root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(home.config(), fs::perms::all);
  fs::permissions(home.data() / "Brackwen", fs::perms::all);
  // Whichever file is made unreadable holds this text, and it must hold it byte for byte
  // afterwards.
  const std::string old = "General\n45\nXTerm\n301\n";
  // nobody's own runtime folder holds their instance lock.
  const fs::path runtime = home.root / "nobody-runtime";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  // The child gets this folder only when chown succeeds; otherwise XDG_RUNTIME_DIR stays as it
  // was.
  if (::chown(runtime.c_str(), 65534, 65534) == 0) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  for (const fs::path& file : {intervalFile(), positionsFile()}) {
    SCOPED_TRACE(file.filename());
    // Each pass starts from an empty config folder, so only the unreadable file is present.
    for (const auto& entry : fs::directory_iterator(home.config())) fs::remove(entry.path());
    WriteFileText(file, old);
    // No permission bits are set, so the child can neither read nor write it.
    fs::permissions(file, fs::perms::none);

    // Start and quit run in a child process as another user, and everything checked comes back in
    // the returned string.
    const AsNobody child = RunAsNobody([&] {
      app.Event_Open();
      const bool runs = !g_Timer.IsNil() && !g_StatusItem.IsNil() && g_Quitter.IsNil();
      app.Event_Close();
      return Joined(messages->messages) + (runs ? "runs\n" : "") +
             (app.SavedEverything() ? "" : "left unsaved\n");
    });
    // A host that cannot run the child skips the test.
    if (!child.failure.empty()) GTEST_SKIP() << child.failure;

    // Expects one message with the system's reason, a program that still runs, and a quit that
    // reports something unsaved.
    EXPECT_EQ(child.output, "Cannot read " + file.string() + ": Permission denied\nruns\nleft unsaved\n");
    // Read access is restored so the test can compare the contents.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFileText(file), old);
  }
}

TEST_F(UserFiles, AtQuitEachFileIsSavedOnItsOwnAndEveryFailureIsReported) {
  struct Case {
    const char* name;
    bool full;  // else read-only
    const char* reason;
  };
  // Read-only and full are each tried on a fresh folder, and the reason is the system's text for
  // that failure.
  for (const Case& c : {Case{"read-only folder", false, "Read-only file system"},
                        Case{"full disk", true, "No space left on device"}}) {
    SCOPED_TRACE(c.name);
    // A fresh tmpfs covers the config folder for each case, so Fill and MakeReadOnly reach only
    // it; without one the test skips.
    MountedTmpfs disk(home.config());
    if (!disk.failure.empty()) GTEST_SKIP() << disk.failure;
    const std::string oldIntervals = "General\n45\n";
    WriteFileText(intervalFile(), oldIntervals);
    app.Event_Open();
    ASSERT_FALSE(g_MyPList.IsNil());
    // A change to each file gives the quit something to save in both.
    g_MyPList->root->SetInteger("winPrefs_TOP", 120);
    g_DictInterval->SetValue("XTerm", 0);
    // Whatever the start-up left in the positions file, kept to compare after the failed save.
    const std::string oldPositions = ReadFileText(positionsFile());
    if (c.full)
      disk.Fill();
    else
      ASSERT_TRUE(disk.MakeReadOnly()) << disk.failure;

    testing::internal::CaptureStderr();
    app.Event_Close();
    const std::string err = testing::internal::GetCapturedStderr();

    // Each file is reported with its own path and the system's reason, so one failure does not
    // hide the other.
    for (const fs::path& p : {positionsFile(), intervalFile()})
      EXPECT_NE(err.find(p.string() + ": " + c.reason), std::string::npos) << p << " in:\n" << err;
    EXPECT_FALSE(app.SavedEverything());
    EXPECT_EQ(ReadFileText(intervalFile()), oldIntervals);
    EXPECT_EQ(ReadFileText(positionsFile()), oldPositions);
    EXPECT_TRUE(statusBar->closed);  // the shut-down ran to its end
    // No dot-named temporary file may be left in the folder.
    for (const auto& entry : fs::directory_iterator(home.config()))
      EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
    // The next case opens from empty globals.
    Globals::ReleaseModuleGlobals();
  }
}

// A binary window-position file that the converter cannot write back gets the changes as XML
// text, and the quit reports it as a file not saved as it was.
TEST_F(UserFiles, AWindowPositionFileNotConvertedBackKeepsTheChangesAndIsReported) {
  // A binary positions file that the program reads at start.
  fs::copy_file(TestDataFile("store-binary.plist"), positionsFile());
  app.Event_Open();
  ASSERT_FALSE(g_MyPList.IsNil());
  g_MyPList->root->SetInteger("winPrefs_TOP", 120);
  // The expected report below quotes this failure text.
  const FailingCommand plutil(home.root / "tools", "plutil", "plutil: refused");
  testing::internal::CaptureStderr();
  app.Event_Close();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("zimble-rave: Cannot convert " + positionsFile().string() +
                     " to binary: plutil: refused; it was saved as XML text\n"),
            std::string::npos)
      << err;
  EXPECT_FALSE(app.SavedEverything());
  // The quit releases the property list.
  EXPECT_TRUE(g_MyPList.IsNil());
  // Read back, the file still has the change, so the XML text written holds it.
  EXPECT_EQ(plist(New<FolderItem>(positionsFile())).root->GetInteger("winPrefs_TOP"), 120);
}

// A binary window-position file that cannot be converted is told at start-up with the reason and
// left exactly as it was: no backup, no copy, not saved over at quit, which exits as for a file
// left unsaved.
TEST_F(UserFiles, ABinaryWindowPositionFileThatCannotBeConvertedIsLeftAsItWas) {
  const std::string path = positionsFile().string();
  const std::string ordinary = ReadFileText(TestDataFile("store-binary.plist"));
  // One small file whose array holds 20,000 references to object 3, a 10,000-character string, so
  // its text form is far larger than the file.
  const std::string bomb = bplist::Of({bplist::Dict({1}, {2}), bplist::Ascii("k"),
                                       bplist::Array(std::vector<std::uint32_t>(20000, 3)),
                                       bplist::Ascii(std::string(10000, 'x'))});
  std::vector<std::string> nested = {bplist::Dict({1}, {2}), bplist::Ascii("k")};
  // Array i refers to object i + 1, making a chain of about 50,000 arrays that ends in an empty
  // one.
  for (std::uint32_t i = 2; i < 50000; ++i) nested.push_back(bplist::Array({i + 1}));
  nested.push_back(bplist::Array({}));
  struct Case {
    const char* name;
    std::string file;
    const char* converter;  // the script of a converter of the test's own, "" for the program's
    bool alone;             // the test's folder is all there is on PATH
    std::string reason;
  };
  const Case cases[] = {
      {"converter missing", ordinary, "", true,
       "plutil ended with status 127: sh: 1: exec: plutil: not found"},
      {"killed by a signal", ordinary, "kill -KILL $$\n", false, "plutil was killed by signal 9 (Killed)"},
      {"interrupted", ordinary, "kill -INT $$\n", false, "plutil was killed by signal 2 (Interrupt)"},
      {"non-zero exit status", ordinary, "echo 'plutil: No space left on device' >&2\nexit 1\n", false,
       "plutil ended with status 1: plutil: No space left on device"},
      {"text form past the bound", bomb, "", false,
       "plutil ended with status 1: plutil: " + path + ": its text form would be larger than " +
           std::to_string(64 * bomb.size()) + " bytes"},
      {"nested 50,000 levels", bplist::Of(nested), "", false,
       "plutil ended with status 1: plutil: " + path + ": it is nested deeper than 512 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(home.config())) fs::remove_all(entry.path());
    WriteFileText(positionsFile(), c.file);
    messages->messages.clear();
    std::optional<CommandOnPath> converter;
    // The test's own converter is put in place for a script, or a command of another name is put
    // alone on PATH so no converter is found; otherwise the program's own converter runs.
    if (*c.converter || c.alone)
      converter.emplace(home.root / "tools", c.alone ? "other" : "plutil", c.converter, c.alone);
    app.Event_Open();
    // Removed right after start-up, so the quit runs without it.
    converter.reset();
    EXPECT_EQ(messages->messages,
              std::vector<std::string>{"Cannot read " + path +
                                       ": the binary property list could not be converted: " + c.reason});
    testing::internal::CaptureStderr();
    app.Event_Close();
    const std::string err = testing::internal::GetCapturedStderr();
    // The quit says the file was left alone because start-up could not read it.
    EXPECT_NE(err.find("zimble-rave: " + path + " was not saved: it could not be read at start-up\n"),
              std::string::npos)
        << err;
    EXPECT_FALSE(app.SavedEverything());
    // Left byte for byte as it was written.
    EXPECT_EQ(ReadFileText(positionsFile()), c.file);
    // Nothing else is in the folder: no backup or copy was made.
    for (const auto& entry : fs::directory_iterator(home.config()))
      EXPECT_TRUE(entry.path() == positionsFile() || entry.path() == intervalFile()) << entry.path();
    Globals::ReleaseModuleGlobals();
  }
}

// The clean-up at start and quit deletes only names of the exact forms the program makes, of
// processes that have ended (999999999 is above any process number); the user's files stay.
TEST_F(UserFiles, TheCleanUpDeletesOnlyWhatEndedProgramsLeft) {
  struct Case {
    const char* name;
    bool deleted;
  };
  // Only the last four names are deleted. Each name before them misses by one detail: a process
  // that runs (1), a leading zero, a '-' in the six-character suffix, a seven-character suffix, or
  // an extra ending.
  const Case cases[] = {
      {".com.brackwen.zimbleinterval.backup", false},
      {".com.brackwen.duzozararo.windows.orig01", false},
      {"com.brackwen.duzozararo.windows temp", false},
      {"com.brackwen.duzozararo.windows temp 1", false},  // a process that runs
      {"com.brackwen.duzozararo.windows temp 999999999.orig", false},
      {"com.brackwen.duzozararo.windows temp 0999999999", false},
      {".com.brackwen.duzozararo.windows temp 999999999", false},
      {".com.brackwen.zimbleinterval.1.Ab12Cd", false},
      {".com.brackwen.zimbleinterval.0999999.Ab12Cd", false},
      {".com.brackwen.zimbleinterval.999999999.Ab-2Cd", false},
      {".com.brackwen.zimbleinterval.999999999.Ab12Cde", false},
      {".com.brackwen.zimbleinterval.999999999.Ab12Cd", true},
      {".com.brackwen.duzozararo.windows.999999999.xY9zZ0", true},
      {"com.brackwen.duzozararo.windows temp 999999999", true},
      {".com.brackwen.duzozararo.windows temp 999999999.999999998.Ab12Cd", true},
  };
  fs::copy_file(TestDataFile("store-binary.plist"), positionsFile());
  WriteFileText(intervalFile(), "General\n45\n");
  // Every name holds the same text, so only whether it still exists tells deleted from kept.
  for (const Case& c : cases) WriteFileText(home.config() / c.name, "the user's");
  app.Event_Open();
  ASSERT_FALSE(g_MyPList.IsNil());
  app.Event_Close();
  // The clean-up does not keep either file from being saved.
  EXPECT_TRUE(app.SavedEverything());
  for (const Case& c : cases) EXPECT_EQ(fs::exists(home.config() / c.name), !c.deleted) << c.name;
}

// A window-position file that is not read in full is told once at start-up, in the message box
// and on stderr, with where its original is kept; a root of any kind but a dictionary is one. The
// file written then holds the agent's frames as keys and no longer grows from run to run.
TEST_F(UserFiles, AWindowPositionFileNotReadInFullIsToldOnceAndKept) {
  struct Case {
    const char* name;
    std::string text;
    std::string problem;  // after the path
    const char* keptAs;   // after the path
    int entries = 2;      // after the two runs
  };
  const std::string path = positionsFile().string();
  // A well-formed file whose root is an array of two values.
  const std::string rootArray =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n"
      "\t<integer>1</integer>\n\t<string>two</string>\n</array>\n</plist>\n";
  const Case cases[] = {
      {"a root array", rootArray, ", the root is an array, not a dictionary", ".bak"},
      {"an empty root array", "<plist><array/></plist>\n", ", the root is an array, not a dictionary",
       ".bak"},
      {"no property list, a link at NAME.bak", "not a property list\n", "", ".bak.1"},
      {"a binary file with a value its text form cannot hold",
       bplist::OneEntry("v", bplist::DateAt(736672089.5)),
       ", the binary property list could not be kept exactly: the date 2024-05-06T07:08:09Z loses its "
       "fraction of "
       "a second (0.5)",
       ".bak", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(home.config())) fs::remove(entry.path());
    WriteFileText(positionsFile(), c.text);
    WriteFileText(home.root / "victim", "precious");
    // A link at PATH.bak points to a file outside the folder. The original must then be kept as
    // PATH.bak.1, and the link's target left untouched.
    if (std::string(c.keptAs) == ".bak.1") fs::create_symlink(home.root / "victim", path + ".bak");
    // For the root-array case this gives: PATH, the root is an array, not a dictionary; saving
    // keeps the original as PATH.bak.
    const std::string told = (c.problem.empty() ? "Not a plist file: " + path : path + c.problem) +
                             "; saving keeps the original as " + path + c.keptAs;
    std::string saved;
    // The second run reads the file the first run wrote; it must tell nothing and write the same
    // bytes again.
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      messages->messages.clear();
      testing::internal::CaptureStderr();
      app.Event_Open();
      const std::string err = testing::internal::GetCapturedStderr();
      ASSERT_FALSE(g_MyPList.IsNil());
      EXPECT_EQ(messages->messages, run == 0 ? std::vector<std::string>{told} : std::vector<std::string>{});
      // The same text goes to stderr, on the first run only.
      EXPECT_EQ(err.find("zimble-rave: " + told + "\n") != std::string::npos, run == 0) << err;
      EXPECT_EQ(g_MyPList->root->GetInteger("winPrefs_TOP", 120), 120);
      // A change on each run gives the quit something to write.
      g_MyPList->root->SetInteger("winPrefs_LEFT", 40);
      app.Event_Close();
      EXPECT_TRUE(app.SavedEverything());
      Globals::ReleaseModuleGlobals();
      if (run == 1) {
        // Same bytes as the first save, so the file does not grow.
        EXPECT_EQ(ReadFileText(positionsFile()), saved);
      }
      saved = ReadFileText(positionsFile());
    }
    // The kept original holds the case's text exactly.
    EXPECT_EQ(ReadFileText(path + c.keptAs), c.text);
    EXPECT_EQ(ReadFileText(home.root / "victim"), "precious");
    const plist back(New<FolderItem>(positionsFile()));
    EXPECT_FALSE(back.error) << back.errorMessage;
    // Two entries by default; the binary case expects three.
    EXPECT_EQ(back.root->count(), c.entries);
  }
}

TEST_F(UserFiles, AStartUpThatCannotUseAFileSaysWhatWhereAndWhyAndGoesOn) {
  struct Case {
    const char* name;
    std::function<std::string(MountedTmpfs&)> arrange;  // gives the expected message
    fs::path unsaved;  // the file that could not be read, left as it is at quit; "" when none
  };
  const fs::path support = home.data() / "Brackwen";
  const std::vector<Case> cases = {
      {"window positions are a folder",
       [&](MountedTmpfs&) {
         fs::create_directory(positionsFile());
         return "Cannot read " + positionsFile().string() + ": Is a directory";
       },
       positionsFile()},
      {"intervals are a folder",
       [&](MountedTmpfs&) {
         fs::create_directory(intervalFile());
         return "Cannot read " + intervalFile().string() + ": Is a directory";
       },
       intervalFile()},
      {"support folder read-only",
       [&](MountedTmpfs& disk) {
         EXPECT_TRUE(disk.MakeReadOnly()) << disk.failure;
         return "Cannot create " + (support / "ZA1xUpdateCheck").string() + ": Read-only file system";
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The support folder is its own tmpfs, so MakeReadOnly reaches only it; the agreement is
    // written into it again for each case.
    MountedTmpfs disk(support);
    if (!disk.failure.empty()) GTEST_SKIP() << disk.failure;
    WriteFileText(support / "VI1dOdezar", "Agreed\n");
    // Arranging the fault comes before the start, and it gives the expected message.
    const std::string expected = c.arrange(disk);
    messages->messages.clear();
    TestApp run;  // each start with its own state
    run.resources = app.resources;
    run.Event_Open();
    // Exactly one message: the fault is told once, with its path and reason.
    EXPECT_EQ(messages->messages, std::vector<std::string>{expected});
    ExpectRunningOrQuitting();
    EXPECT_TRUE(g_Quitter.IsNil());  // these are no reason to stop hiding
    testing::internal::CaptureStderr();
    run.Event_Close();
    const std::string err = testing::internal::GetCapturedStderr();
    // An empty unsaved path means every file should be saved.
    const bool savesEverything = c.unsaved.empty();
    EXPECT_EQ(run.SavedEverything(), savesEverything) << err;
    // The "was not saved" line appears exactly when a file was left unread; with an empty path,
    // the search is for the phrase alone.
    EXPECT_EQ(err.find(c.unsaved.string() + " was not saved") == std::string::npos, savesEverything);
    // The folder put in the file's place is still a folder.
    EXPECT_TRUE(savesEverything || fs::is_directory(c.unsaved));
    Globals::ReleaseModuleGlobals();
    // Uses remove_all, since the file may have been made a folder.
    fs::remove_all(positionsFile());
    fs::remove_all(intervalFile());
  }
}

TEST_F(UserFiles, AFifoIsNeverOpenedNorReplacedAndALinkToNothingIsAMissingFile) {
  struct Case {
    const char* name;
    fs::path file;
    bool fifo;  // else a link to a file not made yet
  };
  const std::vector<Case> cases = {
      {"intervals FIFO", intervalFile(), true},
      {"positions FIFO", positionsFile(), true},
      {"intervals link to nothing", intervalFile(), false},
      {"positions link to nothing", positionsFile(), false},
  };
  // A folder of managed files; a link points into it at a name not made yet.
  const fs::path managed = home.root / "dotfiles";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(managed);
    fs::create_directory(managed);
    for (const auto& entry : fs::directory_iterator(home.config())) fs::remove_all(entry.path());
    if (c.fifo)
      ASSERT_EQ(::mkfifo(c.file.c_str(), 0600), 0);
    else
      fs::create_symlink(managed / c.file.filename(), c.file);
    messages->messages.clear();

    TestApp run;  // each start with its own state
    run.resources = app.resources;
    run.Event_Open();
    ExpectRunningOrQuitting();
    EXPECT_TRUE(g_Quitter.IsNil());
    const std::vector<std::string> told = {"Cannot read " + c.file.string() +
                                           ": it is a FIFO, not a regular file"};
    // A link to nothing gives no message, because it is treated as a missing file.
    EXPECT_EQ(messages->messages, c.fifo ? told : std::vector<std::string>{});
    testing::internal::CaptureStderr();
    run.Event_Close();
    const std::string err = testing::internal::GetCapturedStderr();
    Globals::ReleaseModuleGlobals();

    // Only a FIFO leaves something unsaved and is reported at quit.
    EXPECT_EQ(run.SavedEverything(), !c.fifo) << err;
    EXPECT_EQ(
        err.find(c.file.string() + " was not saved: it could not be read at start-up") != std::string::npos,
        c.fifo)
        << err;
    if (c.fifo) {
      // Still a FIFO, not replaced by a regular file.
      EXPECT_EQ(fs::symlink_status(c.file).type(), fs::file_type::fifo);
    } else {
      EXPECT_TRUE(fs::is_symlink(c.file));
      // The save went through the link and wrote the file it names.
      EXPECT_FALSE(ReadFileText(managed / c.file.filename()).empty());
    }
  }
}

TEST_F(UserFiles, AStartUpThatEndsEarlyNeverLeavesAProgramDoingNothing) {
  // With both unset, the test checks only that start-up still runs or quits.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  app.Event_Open();
  ExpectRunningOrQuitting();
}

TEST_F(UserFiles, ASecondInstanceOnTheDisplaySaysSoAndQuitsTouchingNoFile) {
  // A full first run creates the files whose times are then taken.
  app.Event_Open();
  app.Event_Close();
  Globals::ReleaseModuleGlobals();
  // Records the path and write time of everything under the home, so any write, new file or
  // removal changes the list.
  const auto stamp = [&] {
    std::vector<std::pair<fs::path, fs::file_time_type>> files;
    for (const auto& e : fs::recursive_directory_iterator(home.root))
      files.emplace_back(e.path(), e.last_write_time());
    return files;
  };
  const auto before = stamp();
  {
    TestApp second;
    second.resources = app.resources;
    second.Event_Open();
    EXPECT_EQ(messages->messages, std::vector<std::string>{"Zimble Rave is already running."});
    EXPECT_FALSE(g_Quitter.IsNil());
    // None of a running instance's globals are made.
    EXPECT_TRUE(g_MyPList.IsNil() && g_DictInterval.IsNil() && g_Timer.IsNil() && g_StatusItem.IsNil());
    second.Event_Close();
  }
  // Nothing under the home was written, added or removed.
  EXPECT_EQ(stamp(), before);
}
