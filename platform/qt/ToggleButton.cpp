/*
 * Shared base for on/off buttons. Both the user's toggling and SetValue raise Action only in the
 * direction the subclass's announces allows, and quiet_ keeps a programmatic toggle from being
 * raised twice.
 */
#include "platform/qt/ToggleButton.h"

#include <QAbstractButton>

ToggleButton::ToggleButton(QAbstractButton* button) : Control(button) {
  QObject::connect(button, &QAbstractButton::toggled, button, [this](bool on) {
    if (announces(on) && !quiet_) raise(Action, true);
  });
}

QAbstractButton* ToggleButton::button() const { return static_cast<QAbstractButton*>(widget()); }

bool ToggleButton::Value() const { return button()->isChecked(); }

void ToggleButton::SetValue(bool v) {
  // Setting the current value does nothing and raises nothing.
  if (v == Value()) return;
  quiet_ = true;
  turn(v);
  quiet_ = false;
  if (announces(v)) raise(Action, false);
}

void ToggleButton::turn(bool on) { button()->setChecked(on); }
