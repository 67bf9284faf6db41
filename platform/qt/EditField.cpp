/*
 * Wraps a QLineEdit: user edits raise TextChange through the event loop, while SetText silences
 * the signal and raises TextChange itself only when the text differs.
 */
#include "platform/qt/EditField.h"

#include <QLineEdit>

EditField::EditField() : Control(new QLineEdit) {
  QObject::connect(edit(), &QLineEdit::textChanged, edit(), [this] {
    if (!quiet_) raise(TextChange, true);
  });
}

QLineEdit* EditField::edit() const { return static_cast<QLineEdit*>(widget()); }

std::string EditField::Text() const { return edit()->text().toStdString(); }

void EditField::SetText(const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (value == edit()->text()) return;
  quiet_ = true;
  edit()->setText(value);
  quiet_ = false;
  raise(TextChange, false);
}
