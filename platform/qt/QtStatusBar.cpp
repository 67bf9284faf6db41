#include "platform/qt/QtStatusBar.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Application.h"
#include "platform/qt/QtApplicationHost.h"
#include "platform/qt/QtBitmap.h"
#include "platform/qt/Window.h"

namespace {

constexpr int kEmbedWaitMs = 3000;

// Menu titles are plain text; Qt would take "&" as a mnemonic marker.
QString plainTitle(const std::string& title) {
  return QString::fromStdString(title).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// WORKAROUND: Qt says nothing of whether an X11 tray took its icon in, and a tray can own its
// selection yet never embed anything. The icon's own window tells: a tray that takes it makes it
// a child of its own.
xcb_connection_t* xConnection() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

bool embedded(xcb_connection_t* c, xcb_window_t window) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
  const bool in = tree && tree->parent != tree->root;
  std::free(tree);
  return in;
}

// The windows Qt made for tray icons (only this item's in the program): XEmbed trays only.
std::vector<xcb_window_t> iconWindows() {
  std::vector<xcb_window_t> windows;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (std::strcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0 && w->internalWinId())
      windows.push_back(static_cast<xcb_window_t>(w->internalWinId()));
  return windows;
}

// True when Qt put the icon into an XEmbed tray and the tray took it in; nullopt where there
// is no such icon to ask (another platform, or the desktop's StatusNotifier service).
std::optional<bool> standsInXEmbedTray() {
  xcb_connection_t* c = xConnection();
  if (!c) return std::nullopt;
  const auto windows = iconWindows();
  if (windows.empty()) return std::nullopt;
  for (xcb_window_t w : windows)
    if (embedded(c, w)) return true;
  return false;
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
    QObject::connect(tray_, &QSystemTrayIcon::activated, &guard_,
                     [this](QSystemTrayIcon::ActivationReason why) {
                       // A left click opens the menu too, as a status item's click does.
                       if (why == QSystemTrayIcon::Trigger && model_) menu_->popup(QCursor::pos());
                     });
  }
  ~QtStatusItem() override {
    // With the X server gone, Qt's data may be half freed: the icon and menus go with the process.
    if (QtApplicationHost::ServerGone()) return;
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
    waitUntilEmbedded();
  }
  std::uintptr_t Handle() const override {
    if (!tray_->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable()) return 0;
    if (standsInXEmbedTray() == false) return 0;
    return reinterpret_cast<std::uintptr_t>(this);
  }
  void SetImage(const Bitmap& image) override { tray_->setIcon(QIcon(QPixmap::fromImage(ToQImage(image)))); }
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
  void Close() override {
    if (!QtApplicationHost::ServerGone()) tray_->hide();
  }

private:
  // A tray takes an icon in within moments; one that has not after a while never will.
  void waitUntilEmbedded() {
    QElapsedTimer waited;
    waited.start();
    while (standsInXEmbedTray() == false && waited.elapsed() < kEmbedWaitMs) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      QThread::msleep(10);
    }
  }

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
