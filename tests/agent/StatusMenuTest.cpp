/*
 * Tests that Globals::CreateStatusMenu builds the status-bar menu with the expected titles, tags
 * and one submenu, that building it again replaces the old menu, and that choosing an item runs
 * the command for its tag. The fixture gives Globals::g_StatusItem a new status item with a menu
 * before each test. The rows helper turns a menu into title/tag pairs and also checks each item's
 * shared properties. The last two tests check the picture loaders: abouticon keeps a picture once
 * it is found, but tries again after a miss.
 */
#include "agent/Globals.h"
#include "agent/MyCocoaMenuItemMBS.h"
#include "agent/MyCocoaStatusItemMBS.h"
#include "agent/Pictures.h"
#include "agent/WindowHooks.h"
#include "agent/clsQuitter.h"
#include "platform/MakerSite.h"
#include "tests/agent/AgentTestSupport.h"

namespace {
class StatusMenu : public AgentTest {
protected:
  // CreateStatusMenu needs a status item to attach the menu to; the nil-item test clears this on
  // purpose.
  StatusMenu() {
    Globals::g_StatusItem = New<MyCocoaStatusItemMBS>();
    Globals::g_StatusItem->CreateMenu();
  }
};

struct Row {
  std::string title;  // "-" for a separator
  int tag;
};

// Flattens a menu into rows. Every item must have no key equivalent and be a MyCocoaMenuItemMBS,
// and every item that is not a separator must be enabled.
std::vector<Row> rows(const NSMenuMBS& menu) {
  std::vector<Row> out;
  for (int i = 0; i < menu.Count(); ++i) {
    const auto item = menu.Item(i);
    out.push_back({item->IsSeparator() ? "-" : item->Title(), item->tag()});
    EXPECT_TRUE(item->KeyEquivalent().empty());
    EXPECT_NE(dynamic_cast<MyCocoaMenuItemMBS*>(item.raw()), nullptr);
    if (!item->IsSeparator()) {
      EXPECT_TRUE(item->Enabled());
    }
  }
  return out;
}

// EXPECT_EQ on vectors of Row needs these two operators: one to compare rows and one to print a
// mismatch as title/tag.
bool operator==(const Row& a, const Row& b) { return a.title == b.title && a.tag == b.tag; }
std::ostream& operator<<(std::ostream& os, const Row& r) { return os << r.title << "/" << r.tag; }
}  // namespace

TEST_F(StatusMenu, HasTheCommandsWithTheirTitlesAndTags) {
  Globals::CreateStatusMenu();
  const auto menu = Globals::g_StatusItem->Menu();
  ASSERT_FALSE(menu.IsNil());
  EXPECT_EQ(
      rows(*menu),
      (std::vector<Row>{{"Preferences...", 1}, {"-", 0}, {"Help", 2}, {"-", 0}, {"Quit Zimble Rave", 3}}));
  // Index 2 is the "Help" row, and it is the only row with a submenu; the loop below checks the
  // other four rows.
  const auto help = menu->Item(2)->submenu();
  ASSERT_FALSE(help.IsNil());
  EXPECT_EQ(
      rows(*help),
      (std::vector<Row>{{"About Zimble Rave...", 4}, {"Visit Web Site...", 6}, {"Check for updates...", 9}}));
  for (int i : {0, 1, 3, 4}) EXPECT_TRUE(menu->Item(i)->submenu().IsNil());

  // Globals::items lists the five top-level rows first and then the three submenu rows, in build
  // order.
  std::vector<std::string> kept;
  for (const auto& item : Globals::items) kept.push_back(item->IsSeparator() ? "-" : item->Title());
  EXPECT_EQ(kept,
            (std::vector<std::string>{"Preferences...", "-", "Help", "-", "Quit Zimble Rave",
                                      "About Zimble Rave...", "Visit Web Site...", "Check for updates..."}));
}

TEST_F(StatusMenu, BuildingItAgainDetachesTheOldMenuFirst) {
  Globals::CreateStatusMenu();
  const auto first = Globals::g_StatusItem->Menu();
  statusBar->events.clear();
  Globals::CreateStatusMenu();
  // The first SetMenu detaches the old menu and the second attaches the new one.
  EXPECT_EQ(statusBar->events, (std::vector<std::string>{"SetMenu", "SetMenu"}));
  EXPECT_FALSE(Globals::g_StatusItem->Menu() == first);
  // After the rebuild there are still eight items, so the rebuild replaces the list rather than
  // adding to it.
  EXPECT_EQ(Globals::items.size(), 8u);
}

TEST_F(StatusMenu, WithoutAStatusItemNothingIsBuilt) {
  Globals::g_StatusItem = nullptr;
  Globals::items.clear();
  // With no status item the call throws before it records any item.
  EXPECT_THROW(Globals::CreateStatusMenu(), NilObjectException);
  EXPECT_TRUE(Globals::items.empty());
}

TEST_F(StatusMenu, ChoosingAnItemRunsTheCommandOfItsTag) {
  Globals::CreateStatusMenu();
  const auto menu = Globals::g_StatusItem->Menu();
  // Help submenu index 1 carries tag 6, which opens the maker's site.
  menu->Item(2)->submenu()->Item(1)->Event_Action();  // "Visit Web Site..."
  EXPECT_EQ(urls->opened, std::vector<std::string>{platform::MakerSite()});
  menu->Item(0)->Event_Action();
  EXPECT_EQ(prefsShown, 1);
  menu->Item(2)->submenu()->Item(0)->Event_Action();
  EXPECT_EQ(aboutShown, 1);
  // Tag 3 only creates the quitter; the host records a quit only later.
  menu->Item(4)->Event_Action();
  EXPECT_FALSE(Globals::g_Quitter.IsNil());
  EXPECT_TRUE(host->quits.empty());  // only once the quit timer ticks
}

TEST_F(StatusMenu, HelpAndUnknownTagsDoNothing) {
  // Tag 2 belongs to the Help row, and the other values match no item, so nothing opens, quits or
  // shows a message.
  for (int tag : {2, 0, 5, 7, 8, 10, -1}) Globals::HandleMenuItemSelection(tag);
  EXPECT_TRUE(urls->opened.empty());
  EXPECT_TRUE(Globals::g_Quitter.IsNil());
  EXPECT_EQ(prefsShown + aboutShown, 0);
  EXPECT_TRUE(messages->messages.empty());
}

TEST_F(StatusMenu, APictureIsReadOnceAndAMissingOneIsTriedAgain) {
  const auto folder = home.root / "Resources";
  std::filesystem::create_directory(folder);
  app.resources = New<FolderItem>(folder);
  // A second call also returns nil, so a missing picture is not remembered as missing.
  EXPECT_TRUE(abouticon().IsNil());
  EXPECT_TRUE(abouticon().IsNil());

  std::filesystem::copy_file(ResourcesDir() / "abouticon.jpg", folder / "abouticon.jpg");
  const Ref<Picture> first = abouticon();
  ASSERT_FALSE(first.IsNil());
  EXPECT_GT(first->Width(), 0);
  std::filesystem::remove(folder / "abouticon.jpg");
  // The file is gone, yet the same Ref comes back, so a found picture is kept.
  EXPECT_TRUE(abouticon() == first);

  // Having no resources folder at all gives nil instead of an exception.
  app.resources = nullptr;  // no resources folder at all
  EXPECT_TRUE(abouticonmask().IsNil());
}

TEST_F(StatusMenu, TheTrayPicturesAreInTheResources) {
  // The tray pictures must be square and at least 22 pixels wide.
  for (const auto& picture : {menuextra(), menuextraMask()}) {
    ASSERT_FALSE(picture.IsNil());
    EXPECT_GE(picture->Width(), 22);
    EXPECT_EQ(picture->Width(), picture->Height());
  }
  for (const char* name : {"abouticon.jpg", "abouticonmask.jpg"})
    EXPECT_FALSE(Picture::Open(FolderItem(ResourcesDir() / name)).IsNil());
}
