/*
 * Tests cover three things: compositing a status-item image from a picture and a mask, opening a
 * picture file, and the tray item and menu objects. The StatusItem fixture opens a ServicesScope
 * and installs a FakeStatusBar as the status-bar service before each test body runs. An
 * NSStatusItemMBS made in that test therefore reports its calls to the fake, whose recorded
 * events, highlight mode, menu and closed flag the checks then read. The Menus test checks index
 * bounds on a menu and the global MenuGeneration counter.
 */
#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/StatusBar.h"
#include "platform/fake/FakeStatusBar.h"
#include "platform/qt/Picture.h"
#include "tests/support/TestEnv.h"

namespace {
// Builds a square, single-colour RGB32 picture `size` pixels wide, used below both as the image
// and as the mask.
Ref<Picture> filled(int size, QColor colour) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(colour);
  return New<Picture>(image);
}

class StatusItem : public ::testing::Test {
protected:
  // Both members are initialised before this body runs, so the fake bar is in the services from
  // the start of every test using this fixture.
  StatusItem() { platform::services().statusBar = bar; }
  ServicesScope scope;
  std::shared_ptr<FakeStatusBar> bar = std::make_shared<FakeStatusBar>();
};
}  // namespace

TEST(StatusImage, AMaskIsBlackWhereOpaqueAndWhiteWhereClear) {
  QImage mask(4, 4, QImage::Format_RGB32);
  // Column x gets the grey level x * 85, so 0, 85, 170, 255. The checks expect alpha 255 - grey:
  // column 0 gives 255, column 1 (grey 85) gives 170 and column 3 (grey 255) gives 0.
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) mask.setPixel(x, y, qRgb(x * 85, x * 85, x * 85));
  const Bitmap out = NewNSImageMBS(filled(4, Qt::red), New<Picture>(mask))->Image();
  EXPECT_EQ(qAlpha(out.pixel(0, 0)), 255);
  EXPECT_EQ(qAlpha(out.pixel(1, 0)), 170);
  EXPECT_EQ(qAlpha(out.pixel(3, 0)), 0);
  EXPECT_EQ(qRed(out.pixel(0, 0)), 255);

  // A 2x2 black mask on an 8x8 image still leaves the far corner (7, 7) opaque. With no mask the
  // image stays opaque; with no image the result is null whether or not there is a mask.
  EXPECT_EQ(qAlpha(NewNSImageMBS(filled(8, Qt::red), filled(2, Qt::black))->Image().pixel(7, 7)), 255);
  EXPECT_EQ(qAlpha(NewNSImageMBS(filled(2, Qt::red), nullptr)->Image().pixel(1, 1)), 255);
  EXPECT_TRUE(NewNSImageMBS(nullptr, filled(2, Qt::black))->Image().isNull());
  EXPECT_TRUE(NewNSImageMBS(nullptr, nullptr)->Image().isNull());
}

TEST(StatusImage, AFileThatIsNoPictureGivesNil) {
  EXPECT_TRUE(Picture::Open(FolderItem("/nonexistent/picture.jpg")).IsNil());
}

TEST_F(StatusItem, StandsInTheTrayOnlyBetweenCreateMenuAndClose) {
  NSStatusItemMBS item;
  EXPECT_TRUE(item.Available());
  EXPECT_EQ(item.Handle(), 0u);
  item.SetHighlightMode(true);
  item.SetMenu(New<NSMenuMBS>(""));
  // Until CreateMenu, only the Available query reaches the bar; the highlight mode and the menu
  // stay with the item.
  EXPECT_TRUE(bar->events == std::vector<std::string>{"Available"});  // nothing placed yet
  // CreateMenu passes the stored highlight mode and menu to the bar and gives the item a non-zero
  // handle; Close sets it back to 0.
  EXPECT_TRUE(item.CreateMenu());
  EXPECT_NE(item.Handle(), 0u);
  EXPECT_TRUE(bar->highlightMode);
  EXPECT_TRUE(bar->menu == item.Menu());
  item.Close();
  EXPECT_EQ(item.Handle(), 0u);
  EXPECT_TRUE(bar->closed);
}

TEST_F(StatusItem, WithoutATrayServiceNothingIsAvailable) {
  // Clearing the service the fixture installed makes Available false, and CreateMenu throws
  // NilObjectException instead of placing an item.
  platform::services().statusBar = nullptr;
  NSStatusItemMBS item;
  EXPECT_FALSE(item.Available());
  EXPECT_THROW(item.CreateMenu(), NilObjectException);
  EXPECT_EQ(item.Handle(), 0u);
}

TEST(Menus, ItemsKeepTheirOrderAndAnIndexOutsideIsAnError) {
  NSMenuMBS menu("");
  auto a = std::make_shared<NSMenuItemMBS>();
  a->CreateMenuItem("A", "");
  auto sep = std::make_shared<NSMenuItemMBS>();
  sep->CreateSeparator();
  menu.addItem(Ref<NSMenuItemMBS>(a));
  menu.addItem(Ref<NSMenuItemMBS>(sep));
  EXPECT_EQ(menu.Count(), 2);
  EXPECT_EQ(menu.Item(0)->Title(), "A");
  EXPECT_TRUE(menu.Item(1)->IsSeparator());
  // Valid indexes are 0 to Count() - 1; both 2 and -1 lie outside.
  EXPECT_THROW(menu.Item(2), OutOfBoundsException);
  EXPECT_THROW(menu.Item(-1), OutOfBoundsException);
  EXPECT_THROW(menu.addItem(nullptr), NilObjectException);
  // Setting a submenu on an item that is already in a menu must move MenuGeneration.
  const auto before = MenuGeneration();
  a->SetSubmenu(New<NSMenuMBS>(""));
  EXPECT_NE(MenuGeneration(), before);  // a tray redraws its menu after a change
}
