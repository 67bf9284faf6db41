#pragma once
#include <string>
#include <vector>

#include "platform/Ref.h"

/// A menu item of the framework: a name that menu handlers are found by, the text the user
/// sees, and the items of its submenu.
class MenuItem {
public:
  explicit MenuItem(std::string name = "", std::string text = "")
      : name_(std::move(name)), text_(std::move(text)) {}
  virtual ~MenuItem() = default;

  const std::string& Name() const { return name_; }
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text) { text_ = text; }

  /// Adds `item` at the end of the submenu.
  void Append(Ref<MenuItem> item) { items_.push_back(std::move(item)); }
  int Count() const { return static_cast<int>(items_.size()); }
  /// The submenu's item at `index`; throws OutOfBoundsException outside 0 to Count() - 1.
  Ref<MenuItem> Item(int index) const {
    if (index < 0 || index >= Count()) throw OutOfBoundsException();
    return items_[static_cast<std::size_t>(index)];
  }

private:
  std::string name_;
  std::string text_;
  std::vector<Ref<MenuItem>> items_;
};

/// A window's menu bar: its items are the menus.
class MenuBar : public MenuItem {
public:
  MenuBar() = default;
};
