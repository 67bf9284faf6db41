/*
 * Holds the kit's menu, menu item and status item objects. Changes to titles, separators,
 * enabling, submenus and item lists bump a process-wide counter that MenuGeneration exposes, so a
 * reader can tell that a menu changed by comparing counts. A status item stores its image,
 * highlight mode and menu itself. It creates its backend from the status bar service only in
 * CreateMenu and passes the stored settings on at that point; setters called before then only
 * store.
 */
#include "platform/StatusBar.h"

#include "platform/Services.h"

namespace {
std::uint64_t g_menuGeneration = 0;
void changed() { ++g_menuGeneration; }
}  // namespace

std::uint64_t MenuGeneration() { return g_menuGeneration; }

void NSMenuItemMBS::CreateMenuItem(const std::string& title, const std::string& keyEquivalent) {
  title_ = title;
  keyEquivalent_ = keyEquivalent;
  separator_ = false;
  changed();
}

void NSMenuItemMBS::CreateSeparator() {
  title_.clear();
  keyEquivalent_.clear();
  separator_ = true;
  changed();
}

void NSMenuItemMBS::SetEnabled(bool enabled) {
  enabled_ = enabled;
  changed();
}

// Unlike the other setters, this does not bump the generation.
void NSMenuItemMBS::SetTag(int tag) { tag_ = tag; }

void NSMenuItemMBS::SetSubmenu(Ref<NSMenuMBS> menu) {
  submenu_ = std::move(menu);
  changed();
}

void NSMenuMBS::addItem(const Ref<NSMenuItemMBS>& item) {
  if (!item) throw NilObjectException("no menu item");
  items_.push_back(item);
  changed();
}

Ref<NSMenuItemMBS> NSMenuMBS::Item(int index) const {
  if (index < 0 || index >= Count()) throw OutOfBoundsException();
  return items_[static_cast<std::size_t>(index)];
}

NSStatusItemMBS::~NSStatusItemMBS() = default;

bool NSStatusItemMBS::Available() const {
  auto& bar = platform::services().statusBar;
  return bar && bar->Available();
}

bool NSStatusItemMBS::CreateMenu() {
  // A second call reuses the existing backend and only shows it again.
  if (!backend_) {
    backend_ = platform::require(platform::services().statusBar).CreateItem();
    if (!backend_) return false;
    if (image_) backend_->SetImage(image_->Image());
    if (highlightMode_) backend_->SetHighlightMode(true);
    if (menu_) backend_->SetMenu(menu_);
  }
  backend_->Show();
  return backend_->Handle() != 0;
}

std::uintptr_t NSStatusItemMBS::Handle() const { return backend_ ? backend_->Handle() : 0; }

void NSStatusItemMBS::SetImage(Ref<NSImageMBS> image) {
  image_ = std::move(image);
  // A nil image passes an empty Bitmap, which clears the backend's image.
  if (backend_) backend_->SetImage(image_ ? image_->Image() : Bitmap());
}

void NSStatusItemMBS::SetHighlightMode(bool on) {
  highlightMode_ = on;
  if (backend_) backend_->SetHighlightMode(on);
}

void NSStatusItemMBS::SetMenu(Ref<NSMenuMBS> menu) {
  menu_ = std::move(menu);
  if (backend_) backend_->SetMenu(menu_);
}

void NSStatusItemMBS::Close() {
  if (!backend_) return;
  backend_->Close();
  // Dropping the backend lets a later CreateMenu build a fresh one with the stored settings.
  backend_.reset();
}
