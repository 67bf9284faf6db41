#include "QtStatusBar.h"

#include <QCursor>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>
#include <vector>

#include "Application.h"
#include "Window.h"

namespace {

// Menu titles are plain text; Qt would take "&" as a mnemonic marker.
QString plainTitle(const std::string& title) {
  return QString::fromStdString(title).replace(QLatin1Char('&'), QLatin1String("&&"));
}

void raiseAction(const std::weak_ptr<NSMenuItemMBS>& weak) {
  auto item = weak.lock();
  if (item) platform::DispatchEvent([&] { item->Event_Action(); });
}

// The tray icon and its menus. A command chosen from a menu may run a nested loop (a query, a
// message box) during which the item is rebuilt or closed: menus and entries are then freed
// only once that loop has returned.
class QtStatusItem : public StatusItemBackend {
 public:
  QtStatusItem() {
    QObject::connect(menu_, &QMenu::aboutToShow, &guard_, [this] { rebuildIfChanged(); });
    QObject::connect(tray_, &QSystemTrayIcon::activated, &guard_, [this](QSystemTrayIcon::ActivationReason why) {
      // A left click opens the menu too, as a status item's click does.
      if (why == QSystemTrayIcon::Trigger && model_) menu_->popup(QCursor::pos());
    });
  }
  ~QtStatusItem() override {
    tray_->hide();
    tray_->setContextMenu(nullptr);
    dropEntries();
    platform::DeleteWhenUnwound(tray_);
    platform::DeleteWhenUnwound(menu_);
  }

  void Show() override {
    if (tray_->icon().isNull()) {
      // The picture comes after the item is placed; until then the slot is empty.
      QPixmap empty(22, 22);
      empty.fill(Qt::transparent);
      tray_->setIcon(QIcon(empty));
    }
    tray_->show();
  }
  std::uintptr_t Handle() const override {
    if (!tray_->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable()) return 0;
    return reinterpret_cast<std::uintptr_t>(this);
  }
  void SetImage(const QImage& image) override { tray_->setIcon(QIcon(QPixmap::fromImage(image))); }
  void SetHighlightMode(bool) override {
    // The tray draws its own pressed state; nothing to set.
  }
  void SetMenu(const Ref<NSMenuMBS>& menu) override {
    model_ = menu;
    tray_->setContextMenu(model_ ? menu_ : nullptr);
    rebuild();
    // Submenus are often attached right after the menu; pick them up once the caller is done.
    QTimer::singleShot(0, &guard_, [this] { rebuildIfChanged(); });
  }
  void Close() override { tray_->hide(); }

 private:
  void rebuildIfChanged() {
    if (builtGeneration_ != MenuGeneration()) rebuild();
  }
  void rebuild() {
    dropEntries();
    if (model_) fill(*menu_, *model_);
    builtGeneration_ = MenuGeneration();
  }
  void dropEntries() {
    for (QAction* action : menu_->actions()) {
      menu_->removeAction(action);
      platform::DeleteWhenUnwound(action);
    }
    for (QMenu* submenu : submenus_) platform::DeleteWhenUnwound(submenu);
    submenus_.clear();
  }
  void fill(QMenu& target, const NSMenuMBS& model) {
    for (int i = 0; i < model.Count(); ++i) {
      const Ref<NSMenuItemMBS> item = model.Item(i);
      if (item->IsSeparator()) {
        target.addSeparator();
        continue;
      }
      QAction* action = target.addAction(plainTitle(item->Title()));
      action->setEnabled(item->Enabled());
      if (item->submenu()) {
        submenus_.push_back(new QMenu());
        fill(*submenus_.back(), *item->submenu());
        action->setMenu(submenus_.back());
      }
      std::weak_ptr<NSMenuItemMBS> weak = item.shared();
      QObject::connect(action, &QAction::triggered, [weak] { raiseAction(weak); });
    }
  }

  // Ends this item's own connections with it; the Qt objects may outlive it a little.
  QObject guard_;
  QSystemTrayIcon* tray_ = new QSystemTrayIcon();
  QMenu* menu_ = new QMenu();
  std::vector<QMenu*> submenus_;
  Ref<NSMenuMBS> model_;
  std::uint64_t builtGeneration_ = 0;
};

}  // namespace

bool QtStatusBar::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

std::unique_ptr<StatusItemBackend> QtStatusBar::CreateItem() { return std::make_unique<QtStatusItem>(); }
