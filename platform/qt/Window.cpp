/*
 * A framework window built on a WindowWidget, which holds a menu bar above a content area that
 * controls attach to. Settings made before Build are only recorded; Build runs Layout and
 * CreateControls, sets the tab order, registers the window, delivers Open and then shows it if
 * asked. Size setters go through resizeTo, which clamps the content size and adds the menu bar's
 * height to the outer widget. Close delivers Close, hides and unregisters the window, then hands
 * its shared pointer to a ClosedWindow that Qt deletes once the running loop returns.
 */
#include "platform/qt/Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <set>

#include "platform/Application.h"
#include "platform/qt/BringToUser.h"
#include "platform/qt/DestroyedFromOutside.h"
#include "platform/qt/PushButton.h"
#include "platform/qt/QtApplicationHost.h"
#include "platform/qt/QtBitmap.h"

namespace {
// Never destroyed: windows left open at exit must not outlive the Qt application in a static
// destructor.
std::vector<std::shared_ptr<Window>>& registry() {
  static auto* windows = new std::vector<std::shared_ptr<Window>>();
  return *windows;
}

void unregister(const Window* w) {
  auto& r = registry();
  // Matched by raw pointer; removing a window that is not registered does nothing.
  r.erase(std::remove_if(r.begin(), r.end(), [w](const auto& p) { return p.get() == w; }), r.end());
}

// Holds a closed window until the event loop that closed it has returned: the handler that
// closed it, or a nested loop under that handler, may still run on it.
class ClosedWindow : public QObject {
public:
  explicit ClosedWindow(std::shared_ptr<Window> window) : window_(std::move(window)) { held().insert(this); }
  ~ClosedWindow() override { held().erase(this); }

  // Never destroyed, like the registry.
  static std::set<ClosedWindow*>& held() {
    static auto* all = new std::set<ClosedWindow*>();
    return *all;
  }

private:
  std::shared_ptr<Window> window_;
};

void releaseLater(std::shared_ptr<Window> w) {
  if (!w) return;
  auto* holder = new ClosedWindow(std::move(w));
  // Without a Qt application nothing schedules the holder, and it stays in held() until
  // ReleaseClosedWindows.
  if (QCoreApplication::instance()) holder->deleteLater();
}

}  // namespace

/// The top-level widget: the menu bar above the content area, and the window's keyboard and
/// close handling.
class WindowWidget : public QWidget {
public:
  explicit WindowWidget(Window& owner) : owner_(owner) {
    menuBar_ = new QMenuBar(this);
    menuBar_->hide();
    content_ = new QWidget(this);
  }
  QMenuBar* menuBar() const { return menuBar_; }
  QWidget* content() const { return content_; }

protected:
  void closeEvent(QCloseEvent* event) override {
    // Accepted as Qt's close. The framework's Close runs through DispatchEvent, like other
    // handlers.
    event->accept();
    platform::DispatchEvent([this] { owner_.userClose(); });
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    owner_.layoutContent();
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Keypad Enter comes with KeypadModifier, so it is allowed too. Return, Enter or Escape with
    // any other modifier goes to the default handling.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
      if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        owner_.pressButton(true);
        return;
      }
      if (event->key() == Qt::Key_Escape) {
        owner_.pressButton(false);
        return;
      }
    }
    QWidget::keyPressEvent(event);
  }

private:
  Window& owner_;
  QMenuBar* menuBar_;
  QWidget* content_;
};

Window::Window() : widget_(new WindowWidget(*this)) {
  // The widget is not deleted when the user closes it; it lives until the Window's destructor.
  widget_->setAttribute(Qt::WA_DeleteOnClose, false);
  applyFlags();
  resizeTo(300, 300);
}

Window::~Window() {
  // Ends a ShowModal still waiting on this window.
  if (modalLoop_) modalLoop_->quit();
  controls_.clear();
  delete widget_.data();
}

QWidget* Window::widget() const { return widget_; }
QWidget* Window::contentWidget() const { return widget_->content(); }

std::string Window::Title() const { return widget_->windowTitle().toStdString(); }
void Window::SetTitle(const std::string& title) { widget_->setWindowTitle(QString::fromStdString(title)); }

QRect Window::frame() const {
  const QRect g = widget_->geometry();
  // The height excludes the menu bar. Example: a 324-pixel widget with a 24-pixel bar gives a
  // frame 300 high.
  return {g.x(), g.y(), widget_->width(), widget_->height() - menuBarHeight()};
}

void Window::moveTo(int left, int top) {
  QRect g = widget_->geometry();
  g.moveTo(left, top);
  widget_->setGeometry(g);
  // Build does not centre a window that has been placed this way.
  positioned_ = true;
}

void Window::SetMinWidth(int v) {
  minWidth_ = v;
  // Re-applies the current size so that it is clamped into the new bounds.
  resizeTo(Width(), Height());
}
void Window::SetMinHeight(int v) {
  minHeight_ = v;
  resizeTo(Width(), Height());
}
void Window::SetMaxWidth(int v) {
  maxWidth_ = v;
  resizeTo(Width(), Height());
}
void Window::SetMaxHeight(int v) {
  maxHeight_ = v;
  resizeTo(Width(), Height());
}

void Window::SetResizeable(bool v) {
  resizeable_ = v;
  applyConstraints();
}

void Window::resizeTo(int width, int height) {
  const int bar = menuBarHeight();
  // A maximum below the minimum gives way to the minimum. Example: minimum 200, maximum 100, width
  // 50 gives 200.
  width = std::clamp(width, std::max(0, minWidth_), std::max(minWidth_, maxWidth_));
  height = std::clamp(height, std::max(0, minHeight_), std::max(minHeight_, maxHeight_));
  // The old limits are lifted first; a fixed or bounded size would otherwise stop resize.
  widget_->setMinimumSize(0, 0);
  widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  widget_->resize(width, height + bar);
  applyConstraints();
  layoutContent();
}

void Window::applyConstraints() {
  const int bar = menuBarHeight();
  if (!resizeable_) {
    // The size is fixed at the current outer size, menu bar included.
    widget_->setFixedSize(widget_->size());
    return;
  }
  // Keeps large maximums within what Qt accepts.
  auto cap = [](int v) { return std::min(v, QWIDGETSIZE_MAX); };
  widget_->setMinimumSize(std::max(0, minWidth_), std::max(0, minHeight_) + bar);
  widget_->setMaximumSize(cap(std::max(minWidth_, maxWidth_)), cap(std::max(minHeight_, maxHeight_) + bar));
}

void Window::layoutContent() {
  if (!widget_) return;
  const int bar = menuBarHeight();
  widget_->menuBar()->setGeometry(0, 0, widget_->width(), bar);
  // A zero height, meaning no bar or an empty one, hides the Qt bar.
  widget_->menuBar()->setVisible(bar > 0);
  widget_->content()->setGeometry(0, bar, widget_->width(), widget_->height() - bar);
  const QSize content = widget_->content()->size();
  // Each control follows the new size of the content area.
  for (const auto& c : controls_) c->follow(content);
}

void Window::SetCloseButton(bool v) {
  closeButton_ = v;
  applyFlags();
}
void Window::SetMinimizeButton(bool v) {
  minimizeButton_ = v;
  applyFlags();
}
void Window::SetMaximizeButton(bool v) {
  maximizeButton_ = v;
  applyFlags();
}

void Window::applyFlags() {
  Qt::WindowFlags flags =
      Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
  if (closeButton_) flags |= Qt::WindowCloseButtonHint;
  if (minimizeButton_) flags |= Qt::WindowMinimizeButtonHint;
  if (maximizeButton_) flags |= Qt::WindowMaximizeButtonHint;
  const bool shown = widget_->isVisible();
  widget_->setWindowFlags(flags);
  // Changing the flags hides a shown window.
  if (shown) widget_->show();
}

void Window::SetMenuBar(Ref<MenuBar> bar) {
  // The content size is kept. resizeTo adds the new bar's height, so the outer window grows or
  // shrinks instead.
  const int w = Width(), h = Height();
  menuBar_ = std::move(bar);
  rebuildMenuBar();
  resizeTo(w, h);
}

void Window::SetMenuBarVisible(bool v) {
  const int w = Width(), h = Height();
  menuBarVisible_ = v;
  resizeTo(w, h);
}

int Window::menuBarHeight() const {
  if (!menuBarVisible_ || !menuBar_ || menuBar_->Count() == 0) return 0;
  // The height comes from the rebuilt Qt bar, which is why SetMenuBar rebuilds it before resizeTo.
  return widget_->menuBar()->sizeHint().height();
}

void Window::rebuildMenuBar() {
  QMenuBar* qbar = widget_->menuBar();
  qbar->clear();
  if (!menuBar_) return;
  // Items with children become submenus, the text "-" becomes a separator, and any other item
  // becomes an action that dispatches HandleMenuItem by the item's name.
  std::function<void(QMenu*, const MenuItem&)> fill = [&](QMenu* menu, const MenuItem& item) {
    for (int i = 0; i < item.Count(); ++i) {
      const auto child = item.Item(i);
      const QString text = QString::fromStdString(child->Text());
      if (child->Count() > 0) {
        fill(menu->addMenu(text), *child);
      } else if (child->Text() == "-") {
        menu->addSeparator();
      } else {
        const std::string name = child->Name();
        QObject::connect(menu->addAction(text), &QAction::triggered, widget_, [this, name] {
          // keep holds the window alive while its handler runs, since the handler may close it.
          auto keep = weak_from_this().lock();
          platform::DispatchEvent([this, &name] { HandleMenuItem(name); });
        });
      }
    }
  };
  for (int i = 0; i < menuBar_->Count(); ++i) {
    const auto menu = menuBar_->Item(i);
    fill(qbar->addMenu(QString::fromStdString(menu->Text())), *menu);
  }
}

// Before it is built, the window reports the requested visibility, not the widget's.
bool Window::Visible() const { return stage_ == Stage::Built ? widget_->isVisible() : visible_; }

void Window::SetVisible(bool v) {
  if (stage_ != Stage::Built) {
    visible_ = v;
    return;
  }
  if (v)
    Show();
  else
    Hide();
}

void Window::AddControl(const Ref<Control>& control, const std::string& name, int index) {
  control->attach(*this, widget_->content(), name, index);
  controls_.push_back(control);
}

void Window::AddMenuHandler(const std::string& itemName, std::function<bool()> handler) {
  menuHandlers_[itemName] = std::move(handler);
}

bool Window::HasMenuHandler(const std::string& itemName) const { return menuHandlers_.count(itemName) != 0; }

bool Window::HandleMenuItem(const std::string& itemName) {
  auto it = menuHandlers_.find(itemName);
  if (it == menuHandlers_.end() || !it->second) return false;
  const auto handler = it->second;
  return handler();
}

void Window::Build() {
  // Build runs once; a call made during Building or after it returns at once.
  if (stage_ != Stage::New) return;
  stage_ = Stage::Building;
  Layout();
  CreateControls();
  // Keyboard focus follows the tab indexes; equal indexes keep the order of creation.
  std::vector<Control*> order;
  for (const auto& c : controls_) order.push_back(c.raw());
  // Example: tab indexes 2, 1, 1 order the two controls with index 1 by creation, then the one
  // with index 2.
  std::stable_sort(order.begin(), order.end(),
                   [](const Control* a, const Control* b) { return a->TabIndex() < b->TabIndex(); });
  for (std::size_t i = 1; i < order.size(); ++i)
    QWidget::setTabOrder(order[i - 1]->widget(), order[i]->widget());
  AddMenuHandlers();
  if (placement_ == 2 && !positioned_) centre();
  // Only built windows are registered, and the registry's reference keeps each one alive until
  // Close.
  registry().push_back(shared_from_this());
  // Another X client may destroy the window (xdotool windowclose, a window manager's kill): it
  // is closed for the program too, so that the accessor builds a new one.
  destroyedFromOutside_ = std::make_unique<DestroyedFromOutside>(widget_, [weak = weak_from_this()] {
    if (auto w = weak.lock()) platform::DispatchEvent([&] { w->Close(); });
  });
  DeliverOpen();
  stage_ = Stage::Built;
  // DeliverOpen may have closed the window; a closed one is never shown.
  if (visible_ && !closed_) Show();
}

void Window::centre() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  QRect g = widget_->geometry();
  g.moveTo(area.x() + (area.width() - g.width()) / 2, area.y() + (area.height() - g.height()) / 2);
  widget_->setGeometry(g);
}

void Window::Show() {
  if (closed_) return;
  if (stage_ != Stage::Built) {
    // Shown once it has been built.
    visible_ = true;
    Build();
    return;
  }
  const bool again = widget_->isVisible();
  // Clears only the minimized state, keeping a maximized state.
  widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
  widget_->show();
  widget_->raise();
  widget_->activateWindow();
  // Qt asks nothing of the window manager for a window it already shows, which may be on
  // another workspace.
  if (again) BringToUser(*widget_);
}

void Window::ShowModal() {
  if (closed_) return;
  // Keeps the window alive through the nested loop, since Close drops the registry's reference.
  auto keep = weak_from_this().lock();
  // A modal show cannot begin from inside this window's own Build.
  if (stage_ == Stage::Building) return;
  if (stage_ == Stage::New) {
    // Built hidden, because modality has to be set before the window is shown. This is also why a
    // visible window is hidden first.
    visible_ = false;
    Build();
    if (closed_) return;
  }
  if (widget_->isVisible()) widget_->hide();
  widget_->setWindowModality(Qt::ApplicationModal);
  Show();
  QEventLoop loop;
  modalLoop_ = &loop;
  // The loop runs only if the window actually appeared. Hide, Close and the destructor end it.
  if (widget_->isVisible()) loop.exec();
  modalLoop_ = nullptr;
  // The widget is tested before use.
  if (widget_) widget_->setWindowModality(Qt::NonModal);
}

void Window::Hide() {
  widget_->hide();
  if (modalLoop_) modalLoop_->quit();
}

void Window::Close() {
  // closing_ stops DeliverClose's handlers from entering Close again.
  if (closing_ || closed_) return;
  closing_ = true;
  auto self = weak_from_this().lock();
  // finish runs whether DeliverClose returns or throws, so the window is closed either way before
  // the exception goes on.
  auto finish = [this, &self] {
    // With the X server gone the window has gone with it, and Qt's data may be half freed.
    if (!QtApplicationHost::ServerGone()) widget_->hide();
    if (modalLoop_) modalLoop_->quit();
    closed_ = true;
    closing_ = false;
    destroyedFromOutside_.reset();
    unregister(this);
    // The strong reference taken above goes to a ClosedWindow, which frees the window once the
    // loop unwinds.
    releaseLater(std::move(self));
  };
  try {
    DeliverClose();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void Window::userClose() { Close(); }

void Window::pressButton(bool defaultButton) {
  for (const auto& c : controls_) {
    auto* button = dynamic_cast<PushButton*>(c.raw());
    // Disabled or hidden buttons are skipped. The first matching button in creation order is
    // pushed.
    if (!button || !button->Enabled() || !button->Visible()) continue;
    if (defaultButton ? button->Default() : button->Cancel()) {
      button->Push();
      return;
    }
  }
}

namespace platform {
// Returns a copy, so callers can close windows while going through it.
std::vector<std::shared_ptr<Window>> OpenWindows() { return registry(); }

void ReleaseClosedWindows() {
  // The set is copied because deleting a holder erases it from held().
  const auto closed = ClosedWindow::held();
  for (ClosedWindow* holder : closed) delete holder;
}

void DeleteWhenUnwound(QObject* object) {
  if (!object) return;
  // Qt frees it once the loop running now, and every loop nested in it, has returned.
  if (QThread::currentThread()->loopLevel() > 0)
    object->deleteLater();
  else
    delete object;
}

void SetWindowIcon(const Bitmap& image) {
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ToQImage(image))));
}

void CloseAllWindows() {
  // Copied because each Close unregisters its window. Windows are closed newest first.
  auto windows = registry();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    platform::DispatchEvent([&] { (*it)->Close(); });
  }
}
}  // namespace platform
