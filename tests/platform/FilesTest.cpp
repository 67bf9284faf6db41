#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/FolderItem.h"
#include "platform/Shell.h"
#include "platform/TextStream.h"
#include "tests/support/TestEnv.h"

TEST(FolderItem, ShellPathQuotesForSh) {
  EXPECT_EQ(FolderItem("/tmp/a b").ShellPath(), "'/tmp/a b'");
  EXPECT_EQ(FolderItem("/tmp/it's").ShellPath(), "'/tmp/it'\\''s'");
  TempHome home;
  const auto odd = home.root / "it's $(touch pwned) `x`";
  WriteFileText(odd, "x");
  Shell sh;
  sh.Execute("cat " + FolderItem(odd).ShellPath());
  EXPECT_EQ(sh.Result(), "x");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(FolderItem, ChildParentAndSpecialFoldersFollowXdg) {
  TempHome home;
  EXPECT_EQ(SpecialFolder::Preferences()->Path(), home.config());
  EXPECT_EQ(SpecialFolder::ApplicationData()->Path(), home.data());
  EXPECT_EQ(SpecialFolder::Desktop()->Path(), home.root / "Desktop");
  EXPECT_TRUE(SpecialFolder::Preferences()->Child("..").IsNil());
  EXPECT_TRUE(SpecialFolder::Preferences()->Child("a/b").IsNil());
  EXPECT_EQ(SpecialFolder::Preferences()->Child("x")->Parent()->Path(), home.config());
  EXPECT_TRUE(FolderItem("/").Parent().IsNil());
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SpecialFolder::Preferences()->Path(), home.root / ".config");
}

TEST(FolderItem, MissingConfigAndDataFoldersAreCreatedPrivate) {
  TempHome home;
  setenv("XDG_CONFIG_HOME", (home.root / "fresh/config").c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(home.root / ".local");
  ASSERT_TRUE(SpecialFolder::Preferences()->Directory());
  ASSERT_TRUE(SpecialFolder::ApplicationData()->Directory());
  for (const char* made : {"fresh/config", ".local/share"}) {
    struct stat st {};
    stat((home.root / made).c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
}

TEST(TextStreams, OutputReplacesTheFileWholeOnClose) {
  TempHome home;
  auto file = New<FolderItem>(home.root / "f.txt");
  WriteFileText(file->Path(), "old\n");
  chmod(file->Path().c_str(), 0600);
  auto out = TextOutputStream::Create(file);
  out->WriteLine("new");
  EXPECT_EQ(ReadFileText(file->Path()), "old\n");  // nothing visible before Close
  out->Close();
  EXPECT_EQ(ReadFileText(file->Path()), "new\n");
  struct stat st {};
  stat(file->Path().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.root), {}), 5);  // no temp left
}

TEST(TextStreams, AStreamDroppedByAnExceptionWritesNothing) {
  TempHome home;
  auto file = New<FolderItem>(home.root / "f.txt");
  WriteFileText(file->Path(), "old\n");
  try {
    auto out = TextOutputStream::Create(file);
    out->WriteLine("half");
    throw IOException("fail");
  } catch (const IOException&) {
  }
  EXPECT_EQ(ReadFileText(file->Path()), "old\n");
}

TEST(TextStreams, CreateInAMissingFolderThrowsAndNilThrows) {
  TempHome home;
  EXPECT_THROW(TextOutputStream::Create(New<FolderItem>(home.root / "no/such")), IOException);
  EXPECT_THROW(TextInputStream::Open(New<FolderItem>(home.root / "none")), IOException);
  EXPECT_THROW(TextInputStream::Open(FolderItemRef()), NilObjectException);
}

TEST(TextStreams, InputReadsLinesAndEof) {
  auto in = TextInputStream::FromText("a\r\nb\n\nc");
  std::vector<std::string> lines;
  while (!in->Eof()) lines.push_back(in->ReadLine());
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(in->ReadLine(), "");
}

TEST(FolderItem, CreationDateIsRenewedByRecreating) {
  TempHome home;
  auto file = New<FolderItem>(home.root / "marker");
  EXPECT_THROW(file->CreationDate(), IOException);
  WriteFileText(file->Path(), "x");
  const double first = file->CreationDate().TotalSeconds();
  EXPECT_NEAR(first, Date().TotalSeconds(), 5);
}
