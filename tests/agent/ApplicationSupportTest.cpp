#include <gtest/gtest.h>

#include "agent/modApplicationSupport.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using modApplicationSupport::UserApplicationSupport;

TEST(UserApplicationSupport, CreatesTheDataFolderAndBrackwenWhenMissing) {
  TempHome home;
  fs::remove_all(home.data());
  const FolderItemRef folder = UserApplicationSupport();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->Path(), home.data() / "Brackwen");
  EXPECT_TRUE(fs::is_directory(home.data() / "Brackwen"));
}

TEST(UserApplicationSupport, LeavesWhatIsThereAlone) {
  TempHome home;
  fs::create_directories(home.data() / "Brackwen");
  WriteFileText(home.data() / "Brackwen" / "VI1dOdezar", "Agreed\n");
  EXPECT_EQ(UserApplicationSupport()->Path(), home.data() / "Brackwen");
  EXPECT_EQ(ReadFileText(home.data() / "Brackwen" / "VI1dOdezar"), "Agreed\n");
}

// A new account may have no ~/.local yet: the data folder is made with its parents (the XDG
// rule), so the support folder can be made and the first start goes on.
TEST(UserApplicationSupport, AMissingDataFolderIsMadeWithItsParents) {
  TempHome home;
  setenv("XDG_DATA_HOME", (home.root / "Library" / "share").c_str(), 1);
  const FolderItemRef folder = UserApplicationSupport();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->Path(), home.root / "Library" / "share" / "Brackwen");
  EXPECT_TRUE(folder->Directory());
}

TEST(UserApplicationSupport, FollowsTheXdgDataFolder) {
  TempHome home;
  setenv("XDG_DATA_HOME", (home.root / "data/").c_str(), 1);
  EXPECT_EQ(UserApplicationSupport()->Path(), home.root / "data" / "Brackwen");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(UserApplicationSupport()->Path(), home.root / ".local" / "share" / "Brackwen");
  setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  EXPECT_EQ(UserApplicationSupport()->Path(), home.root / ".local" / "share" / "Brackwen");
}

TEST(UserApplicationSupport, NoHomeOrNoLibraryIsANilObject) {
  TempHome home;
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_THROW(UserApplicationSupport(), NilObjectException);
  // The root has no parent to stand for "Library"; nothing is created there.
  setenv("XDG_DATA_HOME", "/", 1);
  EXPECT_THROW(UserApplicationSupport(), NilObjectException);
  setenv("HOME", home.root.c_str(), 1);
}
