/*
 * Wraps a QPushButton; its clicked signal raises Action, both for the user's presses and for Push.
 */
#include "platform/qt/PushButton.h"

#include <QPushButton>

PushButton::PushButton() : Control(new QPushButton) {
  // With auto-default off, only SetDefault can make the button the default.
  button()->setAutoDefault(false);
  QObject::connect(button(), &QPushButton::clicked, button(), [this] { raise(Action, true); });
}

QPushButton* PushButton::button() const { return static_cast<QPushButton*>(widget()); }

std::string PushButton::Caption() const { return button()->text().toStdString(); }
void PushButton::SetCaption(const std::string& caption) {
  button()->setText(QString::fromStdString(caption));
}

void PushButton::SetDefault(bool v) {
  default_ = v;
  // Drawn as the default button; pressing it through Return is the window's.
  button()->setDefault(v);
}

// click() emits clicked only when the button is enabled.
void PushButton::Push() { button()->click(); }
