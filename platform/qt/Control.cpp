/*
 * Implements the control base: attach puts the widget into a window's content area, SetBounds and
 * rebase record the frame with the content size it was set for, and follow moves or stretches the
 * frame from that record by the anchors. Font properties merge into one QFont; raise runs event
 * handlers.
 */
#include "platform/qt/Control.h"

#include <QApplication>
#include <cmath>

#include "platform/Application.h"
#include "platform/qt/Window.h"

Control::Control(QWidget* widget) : widget_(widget) { widget_->setGeometry(0, 0, 80, 20); }

// QPointer turns null once Qt has deleted the widget with its parent, so this delete then does
// nothing.
Control::~Control() { delete widget_.data(); }

void Control::attach(Window& window, QWidget* content, const std::string& name, int index) {
  window_ = &window;
  name_ = name;
  index_ = index;
  widget_->setParent(content);
  // Visibility set before attach takes effect only here, since SetVisible leaves a widget without
  // a parent alone.
  widget_->setVisible(visible_);
  rebase();
  applyFont();
}

QRect Control::frame() const { return widget_->geometry(); }
void Control::moveTo(int left, int top) { SetBounds(left, top, Width(), Height()); }
void Control::resizeTo(int width, int height) { SetBounds(Left(), Top(), width, height); }

void Control::SetBounds(int left, int top, int width, int height) {
  widget_->setGeometry(left, top, std::max(0, width), std::max(0, height));
  rebase();
}

void Control::rebase() {
  base_ = widget_->geometry();
  baseContent_ = widget_->parentWidget() ? widget_->parentWidget()->size() : QSize();
}

void Control::follow(const QSize& content) {
  if (!baseContent_.isValid()) return;
  const int dw = content.width() - baseContent_.width();
  const int dh = content.height() - baseContent_.height();
  QRect r = base_;
  // Example: base left 10, width 100, content 300 wide grown to 350 (dw 50): locked right alone
  // moves left to 60; locked left and right widens to 150.
  if (lockRight_) {
    if (lockLeft_)
      r.setWidth(std::max(0, base_.width() + dw));
    else
      r.moveLeft(base_.left() + dw);
  }
  if (lockBottom_) {
    if (lockTop_)
      r.setHeight(std::max(0, base_.height() + dh));
    else
      r.moveTop(base_.top() + dh);
  }
  widget_->setGeometry(r);
}

bool Control::Enabled() const { return widget_->isEnabled(); }
void Control::SetEnabled(bool v) { widget_->setEnabled(v); }

void Control::SetVisible(bool v) {
  visible_ = v;
  if (widget_->parentWidget()) widget_->setVisible(v);
}

void Control::SetTextFont(const std::string& font) {
  textFont_ = font;
  applyFont();
}

void Control::SetTextSize(double size) {
  textSize_ = size;
  applyFont();
}

void Control::SetBold(bool v) {
  bold_ = v;
  applyFont();
}

bool Control::AcceptFocus() const { return widget_->focusPolicy() != Qt::NoFocus; }
void Control::SetAcceptFocus(bool v) { widget_->setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus); }

QFont Control::font() const {
  QFont f = QApplication::font();
  if (textFont_ == "SmallSystem") {
    // The small variant of the interface font, as the desktop's small captions.
    if (f.pixelSize() > 0)
      f.setPixelSize(std::max(8, f.pixelSize() * 11 / 13));
    else
      f.setPointSizeF(std::max(6.0, std::round(f.pointSizeF() * 11.0 / 13.0 * 2) / 2));
  } else if (textFont_ != "System" && !textFont_.empty()) {
    f.setFamily(QString::fromStdString(textFont_));
  }
  if (textSize_ > 0) f.setPixelSize(static_cast<int>(std::lround(textSize_)));
  f.setBold(bold_);
  return f;
}

void Control::applyFont() { widget_->setFont(font()); }

void Control::raise(const std::function<void()>& handler, bool fromUser) const {
  if (!handler) return;
  // For a window not owned by a shared_ptr the lock yields null and nothing is held.
  const auto keep = window_ ? window_->weak_from_this().lock() : nullptr;
  // A copy: the handler may rebind the event while it runs.
  const auto run = handler;
  if (fromUser)
    platform::DispatchEvent(run);
  else
    run();
}
