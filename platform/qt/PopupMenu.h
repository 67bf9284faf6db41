#pragma once
#include <functional>
#include <string>

#include "platform/qt/Control.h"

class QComboBox;

/// A popup menu of text rows with one chosen row. Rows count from 0; a row outside the list
/// throws OutOfBoundsException.
class PopupMenu : public Control {
public:
  PopupMenu();

  void AddRow(const std::string& text);
  int ListCount() const;
  std::string List(int row) const;

  /// The chosen row, -1 for none. Setting it raises Change before returning when it changed.
  int ListIndex() const;
  void SetListIndex(int row);
  /// The chosen row's text; "" when none.
  std::string Text() const;

  std::function<void()> Change;

private:
  QComboBox* combo() const;
  template <class F>
  void change(F&& f);
  bool quiet_ = false;
};
