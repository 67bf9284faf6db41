#pragma once
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/qt/Geometry.h"

class Window;

/// Base of the framework's controls: a named widget in a window's content area, placed in
/// pixels from the content area's top left corner.
///
/// Events are handler slots named like the framework's events (`Action`, `Change`, ...): a window
/// binds them in its CreateControls, e.g. `btnClose->Action = [this] { btnClose_Action(); };`.
/// An event that the user causes comes from the event loop, and an exception that leaves its
/// handler goes to the framework's unhandled-exception handling. An event that a property setter
/// raises runs before the setter returns, and its exceptions pass to the setter's caller.
class Control : public Geometry {
public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  /// The name the window registered the control under.
  const std::string& Name() const { return name_; }
  /// The control's number within a control array; -1 for a control outside any array.
  int Index() const { return index_; }
  /// The window the control belongs to; nullptr before it is added to one.
  Window* ParentWindow() const { return window_; }

  /// Left, top, width and height at once.
  void SetBounds(int left, int top, int width, int height);

  /// Anchors: a control locked to the right (bottom) edge keeps its distance to it when the
  /// window is resized; locked to both opposite edges it grows with the window. Unlocked
  /// controls keep their place.
  bool LockLeft() const { return lockLeft_; }
  bool LockTop() const { return lockTop_; }
  bool LockRight() const { return lockRight_; }
  bool LockBottom() const { return lockBottom_; }
  void SetLockLeft(bool v) { lockLeft_ = v; }
  void SetLockTop(bool v) { lockTop_ = v; }
  void SetLockRight(bool v) { lockRight_ = v; }
  void SetLockBottom(bool v) { lockBottom_ = v; }

  bool Enabled() const;
  void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);

  /// "System" (the desktop's interface font), "SmallSystem" (the same, smaller) or a family name.
  const std::string& TextFont() const { return textFont_; }
  void SetTextFont(const std::string& font);
  /// 0 means the font's own size; other sizes are laid out at one pixel per point, as the
  /// window layouts were drawn.
  double TextSize() const { return textSize_; }
  void SetTextSize(double size);
  /// 0 default, 1 pixels, 2 points; sizes are pixels either way (see TextSize).
  int TextUnit() const { return textUnit_; }
  void SetTextUnit(int unit) { textUnit_ = unit; }
  bool Bold() const { return bold_; }
  void SetBold(bool v);

  /// Position in the window's keyboard focus order (lower first).
  int TabIndex() const { return tabIndex_; }
  void SetTabIndex(int v) { tabIndex_ = v; }
  /// Whether the control takes the keyboard focus.
  bool AcceptFocus() const;
  void SetAcceptFocus(bool v);

  /// The Qt widget behind the control (tests and the window layer).
  QWidget* widget() const { return widget_; }

protected:
  explicit Control(QWidget* widget);
  /// Raises an event: through the unhandled-exception guard when the user caused it. The window
  /// stays alive while the handler runs, even if the handler closes it.
  void raise(const std::function<void()>& handler, bool fromUser) const;
  /// Applies TextFont, TextSize and Bold to `w` (the control's widget by default).
  virtual void applyFont();
  QFont font() const;
  QRect frame() const override;
  void moveTo(int left, int top) override;
  void resizeTo(int width, int height) override;

private:
  friend class Window;
  void attach(Window& window, QWidget* content, const std::string& name, int index);
  void rebase();
  void follow(const QSize& content);

  QPointer<QWidget> widget_;
  Window* window_ = nullptr;
  std::string name_;
  int index_ = -1;
  bool lockLeft_ = false, lockTop_ = false, lockRight_ = false, lockBottom_ = false;
  bool visible_ = true;
  std::string textFont_ = "System";
  double textSize_ = 0;
  int textUnit_ = 0;
  bool bold_ = false;
  int tabIndex_ = 0;
  // The frame and the content size it was set for; anchors move the frame from there.
  QRect base_;
  QSize baseContent_;
};
