#include "platform/qt/CheckBox.h"

#include <QCheckBox>

CheckBox::CheckBox() : Control(new QCheckBox) {
  QObject::connect(box(), &QCheckBox::toggled, box(), [this] {
    if (!quiet_) raise(Action, true);
  });
}

QCheckBox* CheckBox::box() const { return static_cast<QCheckBox*>(widget()); }

std::string CheckBox::Caption() const { return box()->text().toStdString(); }
void CheckBox::SetCaption(const std::string& caption) { box()->setText(QString::fromStdString(caption)); }

bool CheckBox::Value() const { return box()->isChecked(); }

void CheckBox::SetValue(bool v) {
  if (v == Value()) return;
  quiet_ = true;
  box()->setChecked(v);
  quiet_ = false;
  raise(Action, false);
}
