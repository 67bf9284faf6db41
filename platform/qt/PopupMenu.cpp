/*
 * Wraps a QComboBox so that Change is raised exactly once for each change of the chosen row.
 * Changes the user makes reach Change through the currentIndexChanged connection. Changes made in
 * code run inside change(), which sets quiet_ to mute that signal and then raises Change itself if
 * the index moved.
 */
#include "platform/qt/PopupMenu.h"

#include <QComboBox>

#include "platform/Exceptions.h"

PopupMenu::PopupMenu() : Control(new QComboBox) {
  QObject::connect(combo(), &QComboBox::currentIndexChanged, combo(), [this] {
    if (!quiet_) raise(Change, true);
  });
}

QComboBox* PopupMenu::combo() const { return static_cast<QComboBox*>(widget()); }

// If SetListIndex moves the index from 0 to 2, Change is raised once, after the change. Setting
// the same row again raises nothing.
template <class F>
void PopupMenu::change(F&& f) {
  const int before = ListIndex();
  quiet_ = true;
  f();
  quiet_ = false;
  if (ListIndex() != before) raise(Change, false);
}

void PopupMenu::AddRow(const std::string& text) {
  // The first row of a combo box is chosen by itself; a new popup menu has none chosen.
  change([&] {
    const int before = combo()->currentIndex();
    combo()->addItem(QString::fromStdString(text));
    combo()->setCurrentIndex(before);
  });
}

int PopupMenu::ListCount() const { return combo()->count(); }

std::string PopupMenu::List(int row) const {
  if (row < 0 || row >= ListCount()) throw OutOfBoundsException("row " + std::to_string(row));
  return combo()->itemText(row).toStdString();
}

int PopupMenu::ListIndex() const { return combo()->currentIndex(); }

void PopupMenu::SetListIndex(int row) {
  // -1 is allowed and clears the choice.
  if (row < -1 || row >= ListCount()) throw OutOfBoundsException("row " + std::to_string(row));
  change([&] { combo()->setCurrentIndex(row); });
}

std::string PopupMenu::Text() const { return combo()->currentText().toStdString(); }
