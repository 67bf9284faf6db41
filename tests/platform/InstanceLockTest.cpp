/*
 * Checks where InstanceLock puts its per-display lock and how it refuses places another user could
 * reach. Each test sets DISPLAY, XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME, arranges folders or
 * links, then builds InstanceLock objects one after another: the first must report an empty
 * Failure and not HeldElsewhere, and the second must see the first's lock. A private runtime
 * folder gets zimble-rave-<display>.lock; otherwise the lock goes to
 * <cache>/zimble-rave/instance-<host>-<display>.lock, and that folder must end up mode 0700. Cases
 * that plant another user's folders need root, chown to 65534 or run through setpriv or
 * RunAsNobody, and are skipped without root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "platform/InstanceLock.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {
// Runs a command as the user nobody; true when it ran and succeeded.
bool ShellAsNobody(const std::string& command) {
  // Any nonzero status from the shell gives false, including setpriv's own failure to switch ids.
  return std::system(("setpriv --reuid=nobody --regid=nogroup --clear-groups " + command).c_str()) == 0;
}

std::string Host() {
  char name[256] = {};
  // One byte is kept back from the zeroed buffer, so the name stays terminated even if gethostname
  // cuts it short.
  gethostname(name, sizeof name - 1);
  return name;
}

// A home of the user nobody's own in `home`, as HOME, with no runtime or cache folder set; ""
// without root to give it to them.
fs::path UseNobodysHome(const TempHome& home) {
  setenv("DISPLAY", ":97", 1);
  // With no runtime or cache variable, the lock can only go under HOME/.cache, which the callers
  // check for.
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_CACHE_HOME");
  const fs::path theirHome = home.root / "nobody";
  fs::create_directory(theirHome);
  // Without search permission on home.root for others, the other user could not reach theirHome
  // below it.
  fs::permissions(home.root, fs::perms::others_exec, fs::perm_options::add);
  // DISPLAY, the unset variables and the folder are already in place when this returns empty, and
  // callers then skip.
  if (::geteuid() != 0 || ::chown(theirHome.c_str(), 65534, 65534) != 0) return {};
  // HOME moves only once the folder really belongs to the other user.
  setenv("HOME", theirHome.c_str(), 1);
  return theirHome;
}

// Two instances on one display: the second must find the first's lock.
void ExpectOneInstance() {
  InstanceLock first;
  EXPECT_EQ(first.Failure(), "");
  EXPECT_FALSE(first.HeldElsewhere());
  // Both objects live in one process, so the second must see the lock even though the first is
  // held by the same process; its Failure is printed when it does not.
  InstanceLock second;
  EXPECT_TRUE(second.HeldElsewhere()) << second.Failure();
}
}  // namespace

// Every runtime folder in the cases must be passed over for the cache folder, with nothing written
// into the planted path.
TEST(InstanceLock, ARuntimeFolderThatIsNotTheUsersOwnPrivateOneNeverHoldsTheLock) {
  TempHome home;
  // The screen part is dropped from the lock name: ":97.0" still gives "instance-<host>-:97.lock"
  // below.
  setenv("DISPLAY", ":97.0", 1);
  const fs::path planted = home.root / "planted";
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void()> arrange;  // sets XDG_RUNTIME_DIR
  };
  const std::vector<Case> cases = {
      {"unset", false, [] { unsetenv("XDG_RUNTIME_DIR"); }},
      {"relative", false, [] { setenv("XDG_RUNTIME_DIR", "runtime", 1); }},
      {"missing", false, [&] { setenv("XDG_RUNTIME_DIR", planted.c_str(), 1); }},
      {"open to everyone", false,
       [&] {
         fs::create_directory(planted);
         fs::permissions(planted, fs::perms::all);
         setenv("XDG_RUNTIME_DIR", planted.c_str(), 1);
       }},
      {"another user's", true,
       [&] {
         fs::create_directory(planted);
         fs::permissions(planted, fs::perms::owner_all);
         // The folder is 0700 and owned by 65534, so it is private but not this user's own.
         ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
         setenv("XDG_RUNTIME_DIR", planted.c_str(), 1);
       }},
      {"a link to another user's", true,
       [&] {
         fs::create_directory(home.root / "theirs");
         fs::permissions(home.root / "theirs", fs::perms::owner_all);
         ASSERT_EQ(::chown((home.root / "theirs").c_str(), 65534, 65534), 0);
         // The link itself belongs to whoever ran the test; only its target is another user's.
         fs::create_directory_symlink(home.root / "theirs", planted);
         setenv("XDG_RUNTIME_DIR", planted.c_str(), 1);
       }},
  };
  const fs::path cache = home.root / ".cache/zimble-rave";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) {
      std::printf("skipped \"%s\": needs root to plant another user's folder\n", c.name);
      continue;
    }
    // Each case starts from nothing, so the 0700 check below sees a cache folder this case made
    // and not one left by the last.
    fs::remove_all(planted);
    fs::remove_all(home.root / "theirs");
    fs::remove_all(home.root / ".cache");
    c.arrange();
    ExpectOneInstance();
    EXPECT_TRUE(fs::is_regular_file(cache / ("instance-" + Host() + "-:97.lock")));
    struct stat st {};
    // lstat, not stat, so a link standing in for the cache folder would not pass as the folder
    // itself.
    ASSERT_EQ(::lstat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Either nothing was made at the planted path or it stayed empty, so no lock went into the
    // unsafe folder.
    EXPECT_TRUE(!fs::exists(planted) || fs::is_empty(planted));  // nothing left in theirs
  }

  // The user's own private runtime folder holds it.
  setenv("XDG_RUNTIME_DIR", (home.root / "runtime").c_str(), 1);
  // Clearing the cache first lets the last check show that no fallback was used.
  fs::remove_all(home.root / ".cache");
  ExpectOneInstance();
  EXPECT_TRUE(fs::exists(home.root / "runtime/zimble-rave-:97.lock"));
  // A private runtime folder is used on its own; the cache folder is never even created.
  EXPECT_FALSE(fs::exists(home.root / ".cache"));
}

// Another user plants /tmp/zimble-rave-<uid> first, as a folder open to all or as a link; root's
// instances must still take and see their lock somewhere else.
TEST(InstanceLock, AFolderAnotherUserPlantedInTmpLeavesTheInstancesGuarded) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a folder as another user";
  TempHome home;
  setenv("DISPLAY", ":97", 1);
  unsetenv("XDG_RUNTIME_DIR");
  // The name uses the real uid, so as root this is /tmp/zimble-rave-0.
  const fs::path planted = "/tmp/zimble-rave-" + std::to_string(::getuid());
  // symlink_status also finds a dangling link; the test skips rather than remove anything it did
  // not make.
  if (fs::exists(fs::symlink_status(planted))) GTEST_SKIP() << planted << " is there already";
  struct Case {
    const char* name;
    std::string plant;
  };
  const std::string theirs = home.root.string() + "/theirs";
  fs::create_directory(theirs);
  // theirs is owned by 65534, so the planted link points at another user's folder.
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  for (const Case& c : {Case{"folder", "mkdir -m 0777 " + planted.string()},
                        Case{"link", "ln -s " + theirs + " " + planted.string()}}) {
    SCOPED_TRACE(c.name);
    // Planted as the other user, the folder or link is theirs and not root's.
    ASSERT_TRUE(ShellAsNobody(c.plant));
    ExpectOneInstance();
    // For the link, is_empty follows it into theirs, so this also proves nothing was written
    // through the link.
    EXPECT_TRUE(fs::is_empty(planted));
    // remove takes away the link or the empty folder but not theirs, so the next case can plant
    // afresh.
    fs::remove(planted);
  }
}

// The other way round: root plants /tmp/zimble-rave-65534, and the other user's instances must
// fall back to their own HOME cache.
TEST(InstanceLock, AnOrdinaryUsersInstancesStayGuardedWhatEverAnotherUserPlantedInTmp) {
  TempHome home;
  // The user nobody, whose home is theirs; root plants their /tmp folder first.
  const fs::path theirHome = UseNobodysHome(home);
  if (theirHome.empty()) GTEST_SKIP() << "needs root";
  const fs::path planted = "/tmp/zimble-rave-65534";
  if (fs::exists(fs::symlink_status(planted))) GTEST_SKIP() << planted << " is there already";
  fs::create_directory(planted);
  // Root-owned and 0700, so the other user can neither use nor enter it.
  fs::permissions(planted, fs::perms::owner_all);
  // The output is "Failure|first|second", built in the other user's process.
  const AsNobody run = RunAsNobody([] {
    InstanceLock first, second;
    return first.Failure() + "|" + (first.HeldElsewhere() ? "held" : "free") + "|" +
           (second.HeldElsewhere() ? "held" : "free");
  });
  // Removed before any check, so a failing expectation does not leave it in /tmp.
  fs::remove_all(planted);
  if (!run.failure.empty()) GTEST_SKIP() << run.failure;
  // An empty Failure, a free first and a held second: the lock worked without the planted folder.
  EXPECT_EQ(run.output, "|free|held");
  EXPECT_TRUE(fs::exists(theirHome / (".cache/zimble-rave/instance-" + Host() + "-:97.lock")));
}

// When no private place can be found, the first instance must give this exact reason and must not
// report the lock as held elsewhere.
TEST(InstanceLock, WithoutAPrivatePlaceOfItsOwnItSaysWhereAndWhyAndNeverRunsUnguarded) {
  TempHome home;
  setenv("DISPLAY", ":97", 1);
  unsetenv("XDG_RUNTIME_DIR");
  const fs::path cache = home.root / ".cache/zimble-rave";
  const std::string lock = "instance-" + Host() + "-:97.lock";
  // Shared by "no HOME" and "relative HOME": a relative path counts the same as none.
  const std::string neither =
      "no place for the instance lock: XDG_RUNTIME_DIR is no private folder of this user's own, and neither "
      "XDG_CACHE_HOME nor HOME is set to an absolute path";
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void()> arrange;
    std::string failure;  // "" when the lock is taken (and the folder private)
  };
  const std::vector<Case> cases = {
      {"own folder open to others", false,
       [&] {
         fs::create_directories(cache);
         // The folder is 0755; the expected empty failure means it is narrowed to 0700, which the
         // success branch checks.
         fs::permissions(cache, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
       },
       ""},
      {"relative XDG_CACHE_HOME", false, [] { setenv("XDG_CACHE_HOME", ".cache", 1); }, ""},
      {"a link in its place", false,
       [&] {
         fs::create_directories(home.root / "elsewhere");
         fs::permissions(home.root / "elsewhere", fs::perms::owner_all);
         fs::create_directories(cache.parent_path());
         // The link's target is private and this user's own, yet the link is refused; the failure
         // branch checks that the target stays empty.
         fs::create_directory_symlink(home.root / "elsewhere", cache);
       },
       "no place for the instance lock: " + cache.string() +
           ": it is a symbolic link, which is never followed"},
      {"a file in its place", false,
       [&] {
         fs::create_directories(cache.parent_path());
         WriteFileText(cache, "x");
       },
       "no place for the instance lock: " + cache.string() + ": Not a directory"},
      {"another user's folder", true,
       [&] {
         fs::create_directories(cache);
         fs::permissions(cache, fs::perms::owner_all);
         ASSERT_EQ(::chown(cache.c_str(), 65534, 65534), 0);
       },
       "no place for the instance lock: " + cache.string() + ": it belongs to another user"},
      {"no HOME", false,
       [] {
         unsetenv("XDG_CACHE_HOME");
         unsetenv("HOME");
       },
       neither},
      {"relative HOME", false,
       [] {
         unsetenv("XDG_CACHE_HOME");
         setenv("HOME", ".", 1);
       },
       neither},
      {"a link for the lock in the runtime folder", false,
       [&] {
         setenv("XDG_RUNTIME_DIR", (home.root / "runtime").c_str(), 1);
         WriteFileText(home.root / "target", "");
         // A link at the lock's own place in a runtime folder is a failure, not a reason to fall
         // back to the cache; the target must stay empty.
         fs::create_symlink(home.root / "target", home.root / "runtime/zimble-rave-:97.lock");
       },
       "no place for the instance lock: " + (home.root / "runtime/zimble-rave-:97.lock").string() +
           ": it is a symbolic link, which is never followed"},
  };
  const fs::path cwd = fs::current_path();
  // Relative values in the cases resolve inside home.root; the old working folder is restored
  // after the loop.
  fs::current_path(home.root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) {
      std::printf("skipped \"%s\": needs root to plant another user's folder\n", c.name);
      continue;
    }
    // The arrange steps change these variables, so each case resets them first.
    setenv("HOME", home.root.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home.root / ".cache").c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    // Only the lock link is removed from the runtime folder, not the folder itself.
    for (const char* made : {".cache", "elsewhere", "target", "runtime/zimble-rave-:97.lock"})
      fs::remove_all(home.root / made);
    c.arrange();
    if (c.failure.empty()) {
      ExpectOneInstance();
      struct stat st {};
      ASSERT_EQ(::lstat(cache.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      EXPECT_TRUE(fs::is_regular_file(cache / lock));
    } else {
      InstanceLock first;
      // The reason must match exactly, including the path in it.
      EXPECT_EQ(first.Failure(), c.failure);
      EXPECT_FALSE(first.HeldElsewhere());
      EXPECT_TRUE(!fs::exists(home.root / "elsewhere") || fs::is_empty(home.root / "elsewhere"));
      EXPECT_EQ(ReadFileText(home.root / "target"), "");
    }
  }
  fs::current_path(cwd);
}

// As the other user, their own cache folder open to others is narrowed to 0700 and used, while one
// root made in their home is refused.
TEST(InstanceLock, AnOrdinaryUsersOwnFolderOpenToOthersIsMadePrivateAndAnotherUsersIsRefused) {
  TempHome home;
  const fs::path theirHome = UseNobodysHome(home);
  if (theirHome.empty()) GTEST_SKIP() << "needs root";
  const fs::path cache = theirHome / ".cache/zimble-rave";
  const auto run = [] {
    return RunAsNobody([] {
      InstanceLock first, second;
      // The output is "Failure|second"; "held" means the lock was taken.
      return first.Failure() + "|" + (second.HeldElsewhere() ? "held" : "free");
    });
  };

  // Their own, made open to others by their umask or a tool.
  ASSERT_TRUE(ShellAsNobody("mkdir -p -m 0755 " + cache.string()));
  AsNobody own = run();
  if (!own.failure.empty()) GTEST_SKIP() << own.failure;
  EXPECT_EQ(own.output, "|held");
  struct stat st {};
  ASSERT_EQ(::lstat(cache.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // One that root made there is not theirs.
  fs::remove_all(cache);
  // Root makes it 0700, so the other user cannot enter or use it.
  fs::create_directory(cache);
  fs::permissions(cache, fs::perms::owner_all);
  EXPECT_EQ(run().output,
            "no place for the instance lock: " + cache.string() + ": it belongs to another user|free");
  // Nothing was left in the refused folder.
  EXPECT_TRUE(fs::is_empty(cache));
}
