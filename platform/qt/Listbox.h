#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/Control.h"
#include "platform/qt/Picture.h"

class QTreeWidget;
class QTreeWidgetItem;

/// A list of rows with one or more columns, an optional picture per row and a single
/// selection. Rows and columns count from 0; a row or column outside the list throws
/// OutOfBoundsException.
class Listbox : public Control {
public:
  Listbox();

  int ColumnCount() const { return columns_; }
  void SetColumnCount(int n);
  void SetHasHeading(bool v);
  /// Height of every row in pixels; 0 or less lets the font decide.
  int DefaultRowHeight() const { return rowHeight_; }
  void SetDefaultRowHeight(int v);
  /// When true, the user cannot take the selection away once a row is selected.
  bool RequiresSelection() const { return requiresSelection_; }
  void SetRequiresSelection(bool v) { requiresSelection_ = v; }
  bool ScrollBarVertical() const { return scrollV_; }
  void SetScrollBarVertical(bool v);
  bool ScrollBarHorizontal() const { return scrollH_; }
  void SetScrollBarHorizontal(bool v);
  bool Border() const { return border_; }
  void SetBorder(bool v);
  /// Kept for the layout; the focus ring is the style's.
  bool UseFocusRing() const { return useFocusRing_; }
  void SetUseFocusRing(bool v) { useFocusRing_ = v; }

  /// Adds a row at the end with `text` in column 0; LastIndex is then its number.
  void AddRow(const std::string& text);
  /// Removes every row (Change is raised when a row was selected).
  void DeleteAllRows();
  int ListCount() const;
  /// The row most recently added; -1 before the first.
  int LastIndex() const { return lastIndex_; }

  /// The selected row, -1 for none. Setting it selects the row (-1: none) and raises Change,
  /// before returning, when the selection changed.
  int ListIndex() const;
  void SetListIndex(int row);
  /// The text of the selected row's column 0; "" when nothing is selected.
  std::string Text() const;

  /// Column 0 of `row`.
  std::string List(int row) const;
  std::string Cell(int row, int column) const;
  void SetCell(int row, int column, const std::string& text);
  /// The picture shown at the start of the row; nil removes it.
  Ref<Picture> RowPicture(int row) const;
  void SetRowPicture(int row, const Ref<Picture>& picture);

  /// The selection changed.
  std::function<void()> Change;

private:
  QTreeWidget* tree() const;
  QTreeWidgetItem* item(int row) const;
  void checkColumn(int column) const;
  void userSelected();
  int current() const;

  int columns_ = 1;
  int rowHeight_ = 0;
  bool requiresSelection_ = false;
  bool scrollV_ = true, scrollH_ = false, border_ = true, useFocusRing_ = true;
  int lastIndex_ = -1;
  int lastRaised_ = -1;
  bool quiet_ = false;
  std::vector<Ref<Picture>> pictures_;
};
