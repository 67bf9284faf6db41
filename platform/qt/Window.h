#pragma once
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Ref.h"
#include "platform/qt/Control.h"
#include "platform/qt/Geometry.h"
#include "platform/qt/Menu.h"

class DestroyedFromOutside;
class QEventLoop;
class QObject;
class QWidget;
class WindowWidget;

/// The framework's window over a Qt top-level widget.
///
/// A window class derives from Window, sets its properties in Layout, creates its controls in
/// CreateControls (AddControl, then the control's properties, then its event handlers) and
/// handles Open and Close in Event_Open and Event_Close. It is used through an accessor named
/// like the class that returns ImplicitInstance<TheClass>(): the open instance, or a new one that
/// is built (Layout, CreateControls, AddMenuHandlers, Open) and, when Visible, shown. Closing a
/// window ends its instance; the next use of the accessor builds a new one.
///
/// Left, Top, Width and Height are the content area's frame in screen pixels, without the window
/// manager's decoration and without the menu bar.
class Window : public Geometry, public std::enable_shared_from_this<Window> {
public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  std::string Title() const;
  void SetTitle(const std::string& title);

  /// The range of the content area's size; by default 64 x 64 to 32000 x 32000, which the
  /// windows keep unless they need a larger minimum.
  int MinWidth() const { return minWidth_; }
  int MinHeight() const { return minHeight_; }
  int MaxWidth() const { return maxWidth_; }
  int MaxHeight() const { return maxHeight_; }
  void SetMinWidth(int v);
  void SetMinHeight(int v);
  void SetMaxWidth(int v);
  void SetMaxHeight(int v);

  /// The kind of window. Every code gives a normal top-level window (the program uses 7).
  int Frame() const { return frame_; }
  void SetFrame(int code) { frame_ = code; }
  /// Where a new window appears: 0 where the window manager puts it, 2 centred on the screen.
  /// A position set before the window opens (a stored frame) replaces it.
  int Placement() const { return placement_; }
  void SetPlacement(int code) { placement_ = code; }

  bool Resizeable() const { return resizeable_; }
  void SetResizeable(bool v);
  /// Kept for the layout; Qt always resizes live.
  bool LiveResize() const { return liveResize_; }
  void SetLiveResize(bool v) { liveResize_ = v; }
  bool CloseButton() const { return closeButton_; }
  bool MinimizeButton() const { return minimizeButton_; }
  bool MaximizeButton() const { return maximizeButton_; }
  void SetCloseButton(bool v);
  void SetMinimizeButton(bool v);
  void SetMaximizeButton(bool v);

  /// The window's menu bar; shown above the content area when MenuBarVisible and it has menus.
  Ref<MenuBar> GetMenuBar() const { return menuBar_; }
  void SetMenuBar(Ref<MenuBar> bar);
  bool MenuBarVisible() const { return menuBarVisible_; }
  void SetMenuBarVisible(bool v);

  /// Until the window has been built (also during its Open event): whether building shows it.
  /// Afterwards: whether it is shown.
  bool Visible() const;
  void SetVisible(bool v);

  /// Shows the window (building it first when needed) and brings it to the front.
  void Show();
  /// Shows the window modally and returns once it has been hidden or closed; the event loop
  /// runs meanwhile, so a test answers the window from a posted event.
  void ShowModal();
  /// Hides the window; ends ShowModal.
  void Hide();
  /// Closes the window: raises Close, hides it and ends its instance. Also ends ShowModal.
  void Close();
  /// True once Close ran.
  bool IsClosed() const { return closed_; }

  /// Installs `handler` for the menu item named `itemName`; it returns true when it handled it.
  void AddMenuHandler(const std::string& itemName, std::function<bool()> handler);
  bool HasMenuHandler(const std::string& itemName) const;
  /// Runs the window's handler of `itemName`; false when there is none or it declined.
  bool HandleMenuItem(const std::string& itemName);

  /// Creates a control of kind C, adds it under `name` (and `index` within a control array)
  /// and returns it.
  template <class C>
  Ref<C> AddControl(const std::string& name, int index = -1) {
    auto control = New<C>();
    AddControl(Ref<Control>(control), name, index);
    return control;
  }
  /// Adds an existing control under `name` and `index`.
  void AddControl(const Ref<Control>& control, const std::string& name, int index = -1);
  /// The controls in the order they were added.
  const std::vector<Ref<Control>>& Controls() const { return controls_; }

  /// The Open event: raised once when the window has been built, before it is shown.
  virtual void Event_Open() {}
  /// The Close event: raised when the window closes, by Close, its close button or the quit.
  virtual void Event_Close() {}

  /// Builds the window (see the class comment). The window must be owned by a std::shared_ptr.
  void Build();

  /// The top-level widget (tests, screenshots).
  QWidget* widget() const;
  /// The content area the controls live in.
  QWidget* contentWidget() const;

protected:
  /// Construction hooks, raised by Build in this order.
  virtual void Layout() {}
  virtual void CreateControls() {}
  virtual void AddMenuHandlers() {}
  /// How Open and Close reach this window: by default to Event_Open and Event_Close. A base
  /// window class that handles the events itself and raises them again for its subclasses
  /// overrides these.
  virtual void DeliverOpen() { Event_Open(); }
  virtual void DeliverClose() { Event_Close(); }
  QRect frame() const override;
  void moveTo(int left, int top) override;
  /// Keeps within the minimum and maximum size.
  void resizeTo(int width, int height) override;

private:
  friend class WindowWidget;
  void userClose();
  void pressButton(bool defaultButton);
  void layoutContent();
  void applyConstraints();
  void applyFlags();
  void rebuildMenuBar();
  int menuBarHeight() const;
  void centre();

  QPointer<WindowWidget> widget_;
  // Build runs once: New until it starts, Building during the hooks and Open, then Built.
  enum class Stage { New, Building, Built };
  Stage stage_ = Stage::New;
  bool closing_ = false;
  bool closed_ = false;
  bool visible_ = true;
  bool positioned_ = false;
  int frame_ = 7;
  int placement_ = 0;
  int minWidth_ = 64, minHeight_ = 64, maxWidth_ = 32000, maxHeight_ = 32000;
  bool resizeable_ = true, liveResize_ = true;
  bool closeButton_ = true, minimizeButton_ = true, maximizeButton_ = true;
  bool menuBarVisible_ = true;
  Ref<MenuBar> menuBar_;
  std::map<std::string, std::function<bool()>> menuHandlers_;
  std::vector<Ref<Control>> controls_;
  QEventLoop* modalLoop_ = nullptr;
  std::unique_ptr<DestroyedFromOutside> destroyedFromOutside_;
};

namespace platform {
/// The windows that exist (built and not closed), oldest first.
std::vector<std::shared_ptr<Window>> OpenWindows();
/// Closes every open window, newest first; each receives its Close event. An exception from a
/// Close event goes to the unhandled-exception handling and the others still close.
void CloseAllWindows();
/// Frees the windows that have closed. The event loop does it once the loop that closed them
/// has returned; the application host does it once more when the loop has ended.
void ReleaseClosedWindows();
/// Frees `object` once the event loop running now, with every loop nested in it, has returned
/// (at once when no loop runs): a handler of it may still be running under a nested loop.
void DeleteWhenUnwound(QObject* object);
/// Gives every window of the program, message boxes too, `image` as its icon (_NET_WM_ICON: the
/// window manager's title bars, task bars and window switcher): those open now and those to come.
void SetWindowIcon(const Bitmap& image);
}  // namespace platform

/// The single open instance of window class W, built when there is none.
template <class W>
W& ImplicitInstance() {
  for (const auto& w : platform::OpenWindows()) {
    Window& open = *w;
    if (typeid(open) == typeid(W)) return static_cast<W&>(open);
  }
  auto window = std::make_shared<W>();
  window->Build();
  return *window;
}
