#include "platform/qt/RadioButton.h"

#include <QRadioButton>

RadioButton::RadioButton() : ToggleButton(new QRadioButton) {}

void RadioButton::turn(bool on) {
  if (on) {
    button()->setChecked(true);
    return;
  }
  // Auto-exclusive buttons cannot be cleared one by one.
  button()->setAutoExclusive(false);
  button()->setChecked(false);
  button()->setAutoExclusive(true);
}
