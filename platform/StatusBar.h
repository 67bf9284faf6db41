#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Ref.h"

class NSMenuMBS;
class NSStatusItemMBS;

/// The kit's system image: the pixels the tray shows. NewNSImageMBS (platform/qt/Picture.h)
/// makes one from a picture and its mask.
class NSImageMBS {
public:
  /// A null bitmap is an empty image (the tray then shows an empty slot).
  explicit NSImageMBS(Bitmap image) : image_(std::move(image)) {}
  const Bitmap& Image() const { return image_; }

private:
  Bitmap image_;
};

/// The kit's menu item. The program derives from it and handles Event_Action.
class NSMenuItemMBS {
public:
  NSMenuItemMBS() = default;
  virtual ~NSMenuItemMBS() = default;
  NSMenuItemMBS(const NSMenuItemMBS&) = delete;
  NSMenuItemMBS& operator=(const NSMenuItemMBS&) = delete;

  /// Makes this an ordinary item; a non-empty key equivalent becomes its shortcut.
  void CreateMenuItem(const std::string& title, const std::string& keyEquivalent);
  /// Makes this a separator line.
  void CreateSeparator();

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int tag() const { return tag_; }
  void SetTag(int tag);
  const Ref<NSMenuMBS>& submenu() const { return submenu_; }
  void SetSubmenu(Ref<NSMenuMBS> menu);

  const std::string& Title() const { return title_; }
  const std::string& KeyEquivalent() const { return keyEquivalent_; }
  bool IsSeparator() const { return separator_; }

  /// Raised on the event loop when the user chooses the item.
  virtual void Event_Action() {}

private:
  std::string title_;
  std::string keyEquivalent_;
  bool separator_ = false;
  bool enabled_ = true;
  int tag_ = 0;
  Ref<NSMenuMBS> submenu_;
};

/// The kit's menu: an ordered list of items.
class NSMenuMBS {
public:
  explicit NSMenuMBS(std::string title = {}) : title_(std::move(title)) {}
  const std::string& Title() const { return title_; }
  /// Appends `item` at the end.
  void addItem(const Ref<NSMenuItemMBS>& item);
  /// The item at `index` (0-based); throws OutOfBoundsException.
  Ref<NSMenuItemMBS> Item(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }

private:
  std::string title_;
  std::vector<Ref<NSMenuItemMBS>> items_;
};

/// Counts every change to a menu or menu item, so a tray can tell when to redraw its menu.
std::uint64_t MenuGeneration();

/// One item in the desktop's system tray, made by the status bar service.
class StatusItemBackend {
public:
  virtual ~StatusItemBackend() = default;
  /// Puts the icon into the tray.
  virtual void Show() = 0;
  /// Nonzero while the icon stands in the tray.
  virtual std::uintptr_t Handle() const = 0;
  /// The icon's picture; a null bitmap leaves an empty slot.
  virtual void SetImage(const Bitmap& image) = 0;
  /// Whether the icon is drawn pressed while its menu is open; a tray that draws that itself
  /// ignores it.
  virtual void SetHighlightMode(bool on) = 0;
  /// The menu that opens from the icon; nil removes it.
  virtual void SetMenu(const Ref<NSMenuMBS>& menu) = 0;
  /// Takes the icon out of the tray.
  virtual void Close() = 0;
};

/// The desktop's system tray.
class StatusBarService {
public:
  virtual ~StatusBarService() = default;
  /// True when the desktop offers a system tray.
  virtual bool Available() = 0;
  /// A new tray item, not yet shown.
  virtual std::unique_ptr<StatusItemBackend> CreateItem() = 0;
};

/// The kit's status item. Creating it shows nothing; CreateMenu puts it into the tray.
class NSStatusItemMBS {
public:
  NSStatusItemMBS() = default;
  virtual ~NSStatusItemMBS();
  NSStatusItemMBS(const NSStatusItemMBS&) = delete;
  NSStatusItemMBS& operator=(const NSStatusItemMBS&) = delete;

  /// False when the desktop offers no system tray (or no tray service is installed).
  bool Available() const;
  /// Places the item in the tray; true when it stands there.
  bool CreateMenu();
  /// 0 until the item stands in the tray, and again after Close.
  std::uintptr_t Handle() const;

  const Ref<NSImageMBS>& image() const { return image_; }
  void SetImage(Ref<NSImageMBS> image);
  bool HighlightMode() const { return highlightMode_; }
  void SetHighlightMode(bool on);
  const Ref<NSMenuMBS>& Menu() const { return menu_; }
  void SetMenu(Ref<NSMenuMBS> menu);
  /// Removes the item from the tray.
  void Close();

private:
  std::unique_ptr<StatusItemBackend> backend_;
  Ref<NSImageMBS> image_;
  bool highlightMode_ = false;
  Ref<NSMenuMBS> menu_;
};
