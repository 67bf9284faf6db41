#include "platform/qt/RadioButton.h"

#include <QRadioButton>

RadioButton::RadioButton() : Control(new QRadioButton) {
  QObject::connect(radio(), &QRadioButton::toggled, radio(), [this](bool on) {
    if (on && !quiet_) raise(Action, true);
  });
}

QRadioButton* RadioButton::radio() const { return static_cast<QRadioButton*>(widget()); }

std::string RadioButton::Caption() const { return radio()->text().toStdString(); }
void RadioButton::SetCaption(const std::string& caption) {
  radio()->setText(QString::fromStdString(caption));
}

bool RadioButton::Value() const { return radio()->isChecked(); }

void RadioButton::SetValue(bool v) {
  if (v == Value()) return;
  quiet_ = true;
  if (v) {
    radio()->setChecked(true);
  } else {
    // Auto-exclusive buttons cannot be cleared one by one.
    radio()->setAutoExclusive(false);
    radio()->setChecked(false);
    radio()->setAutoExclusive(true);
  }
  quiet_ = false;
  if (v) raise(Action, false);
}
