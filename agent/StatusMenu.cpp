/*
 * Builds the status item's menu of Preferences, Help and Quit, with About, web site and update
 * check in Help's submenu, and sends each chosen item's tag to a command. Every entry, separators
 * included, is made by the helpers below and kept in Globals::items.
 */
#include "agent/Globals.h"
#include "agent/MyCocoaMenuItemMBS.h"
#include "agent/MyCocoaStatusItemMBS.h"
#include "agent/UpdateCheck.h"
#include "agent/WindowHooks.h"
#include "agent/clsQuitter.h"
#include "platform/MakerSite.h"
#include "platform/UrlOpener.h"

void MyCocoaMenuItemMBS::Event_Action() { Globals::HandleMenuItemSelection(tag()); }

namespace {
// Each item, separators too, is kept in Globals::items so that it lives as long as the menu.
void addItem(NSMenuMBS& menu, const std::string& title, int tag) {
  auto item = New<MyCocoaMenuItemMBS>();
  item->CreateMenuItem(title, "");
  item->SetEnabled(true);
  item->SetTag(tag);
  Globals::items.push_back(item);
  menu.addItem(item);
}

void addSeparator(NSMenuMBS& menu) {
  auto item = New<MyCocoaMenuItemMBS>();
  item->CreateSeparator();
  Globals::items.push_back(item);
  menu.addItem(item);
}
}  // namespace

namespace Globals {

void CreateStatusMenu() {
  // The old menu is taken off before clearing items drops the references to its entries, the empty
  // starting slot of items among them.
  g_StatusItem->SetMenu(nullptr);
  items.clear();

  auto main = New<NSMenuMBS>("");
  addItem(*main, "Preferences...", 1);
  addSeparator(*main);
  addItem(*main, "Help", 2);
  addSeparator(*main);
  addItem(*main, "Quit Zimble Rave", 3);
  g_StatusItem->SetMenu(main);

  // Item(2) is taken by position among the entries added above, separators included, so reordering
  // them means changing this index.
  Ref<NSMenuItemMBS> help = main->Item(2);
  auto submenu = New<NSMenuMBS>("");
  addItem(*submenu, "About Zimble Rave...", 4);
  addItem(*submenu, "Visit Web Site...", 6);
  addItem(*submenu, "Check for updates...", 9);
  help->SetSubmenu(submenu);
}

// The tags are the ones CreateStatusMenu gives; a quit is started by creating a clsQuitter and
// keeping it in g_Quitter.
void HandleMenuItemSelection(int tag) {
  switch (tag) {
    case 1:
      WindowHooks::Show(WindowHooks::ShowPrefs);
      break;
    case 3:
      g_Quitter = New<clsQuitter>();
      break;
    case 4:
      WindowHooks::Show(WindowHooks::ShowAbout);
      break;
    case 6:
      ShowURL(platform::MakerSite());
      break;
    case 9:
      UpdateCheck(false);
      break;
    default:
      // 2 is "Help", which only opens its submenu; other tags do nothing.
      break;
  }
}

}  // namespace Globals
