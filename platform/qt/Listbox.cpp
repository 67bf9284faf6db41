/*
 * Builds a list box on a flat QTreeWidget with single selection, one column and a hidden header.
 * lastRaised_ is the row Change last reported, and Change is raised only when the selected row
 * differs from it; quiet_ marks selection changes the code makes itself, so userSelected ignores
 * them and the setters raise Change directly. pictures_ holds one Picture per row beside the tree
 * items.
 */
#include "platform/qt/Listbox.h"

#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace {
// Gives every row the list's row height.
class RowHeightDelegate : public QStyledItemDelegate {
public:
  // Holds a reference to the list's rowHeight_, so SetDefaultRowHeight applies without a new
  // delegate; a height of 0 or less keeps the style's own.
  explicit RowHeightDelegate(const int& height, QObject* parent)
      : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (height_ > 0) s.setHeight(height_);
    return s;
  }

private:
  const int& height_;
};
}  // namespace

Listbox::Listbox() : Control(new QTreeWidget) {
  tree()->setRootIsDecorated(false);
  tree()->setItemsExpandable(false);
  tree()->setUniformRowHeights(true);
  tree()->setSelectionMode(QAbstractItemView::SingleSelection);
  tree()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tree()->setColumnCount(1);
  tree()->header()->setStretchLastSection(true);
  tree()->setHeaderHidden(true);
  tree()->setItemDelegate(new RowHeightDelegate(rowHeight_, tree()));
  QObject::connect(tree(), &QTreeWidget::itemSelectionChanged, tree(), [this] { userSelected(); });
}

QTreeWidget* Listbox::tree() const { return static_cast<QTreeWidget*>(widget()); }

// Rows outside 0..ListCount()-1 throw OutOfBoundsException; every checked row accessor goes
// through here.
QTreeWidgetItem* Listbox::item(int row) const {
  if (row < 0 || row >= ListCount()) throw OutOfBoundsException("row " + std::to_string(row));
  return tree()->topLevelItem(row);
}

void Listbox::checkColumn(int column) const {
  if (column < 0 || column >= columns_) throw OutOfBoundsException("column " + std::to_string(column));
}

void Listbox::SetColumnCount(int n) {
  // At least one column: 0 or a negative count gives 1.
  columns_ = std::max(1, n);
  tree()->setColumnCount(columns_);
}

void Listbox::SetHasHeading(bool v) { tree()->setHeaderHidden(!v); }

void Listbox::SetDefaultRowHeight(int v) {
  rowHeight_ = v;
  // Lays the rows out again so the delegate's new height reaches existing rows.
  tree()->doItemsLayout();
}

void Listbox::SetScrollBarVertical(bool v) {
  scrollV_ = v;
  tree()->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void Listbox::SetScrollBarHorizontal(bool v) {
  scrollH_ = v;
  tree()->setHorizontalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void Listbox::SetBorder(bool v) {
  border_ = v;
  tree()->setFrameShape(v ? QFrame::StyledPanel : QFrame::NoFrame);
}

int Listbox::ListCount() const { return tree()->topLevelItemCount(); }

void Listbox::AddRow(const std::string& text) {
  auto* row = new QTreeWidgetItem();
  row->setText(0, QString::fromStdString(text));
  // Keeps any selection signal during the insertion from reaching userSelected.
  quiet_ = true;
  tree()->addTopLevelItem(row);
  quiet_ = false;
  // pictures_ keeps one entry per row, empty until SetRowPicture.
  pictures_.emplace_back();
  lastIndex_ = ListCount() - 1;
}

void Listbox::DeleteAllRows() {
  quiet_ = true;
  tree()->clear();
  quiet_ = false;
  pictures_.clear();
  lastIndex_ = -1;
  // Clearing removes any selection, so Change is raised once, by code, when a row had been
  // reported.
  if (lastRaised_ != -1) {
    lastRaised_ = -1;
    raise(Change, false);
  }
}

int Listbox::current() const {
  const auto selected = tree()->selectedItems();
  return selected.isEmpty() ? -1 : tree()->indexOfTopLevelItem(selected.first());
}

int Listbox::ListIndex() const { return current(); }

void Listbox::SetListIndex(int row) {
  // -1 clears the selection; any other value outside the rows throws.
  if (row < -1 || row >= ListCount()) throw OutOfBoundsException("row " + std::to_string(row));
  quiet_ = true;
  if (row == -1) {
    tree()->clearSelection();
  } else {
    tree()->setCurrentItem(tree()->topLevelItem(row));
    tree()->topLevelItem(row)->setSelected(true);
  }
  quiet_ = false;
  const int now = current();
  // Only a real change of row raises Change: selecting the row already reported raises nothing.
  if (now != lastRaised_) {
    lastRaised_ = now;
    raise(Change, false);
  }
}

void Listbox::userSelected() {
  if (quiet_) return;
  int now = current();
  // Restored only when the last reported row still exists; otherwise -1 is reported.
  if (now == -1 && requiresSelection_ && lastRaised_ >= 0 && lastRaised_ < ListCount()) {
    // The user cannot take the selection away: put it back, quietly.
    quiet_ = true;
    tree()->topLevelItem(lastRaised_)->setSelected(true);
    quiet_ = false;
    now = lastRaised_;
  }
  if (now == lastRaised_) return;
  lastRaised_ = now;
  raise(Change, true);
}

std::string Listbox::Text() const {
  const int row = current();
  return row < 0 ? std::string() : tree()->topLevelItem(row)->text(0).toStdString();
}

std::string Listbox::List(int row) const { return item(row)->text(0).toStdString(); }

std::string Listbox::Cell(int row, int column) const {
  QTreeWidgetItem* it = item(row);
  checkColumn(column);
  return it->text(column).toStdString();
}

void Listbox::SetCell(int row, int column, const std::string& text) {
  QTreeWidgetItem* it = item(row);
  checkColumn(column);
  it->setText(column, QString::fromStdString(text));
}

Ref<Picture> Listbox::RowPicture(int row) const {
  // Called only for its bounds check.
  item(row);
  return pictures_[static_cast<std::size_t>(row)];
}

void Listbox::SetRowPicture(int row, const Ref<Picture>& picture) {
  QTreeWidgetItem* it = item(row);
  pictures_[static_cast<std::size_t>(row)] = picture;
  if (!picture) {
    it->setIcon(0, QIcon());
    return;
  }
  const QSize size(picture->Width(), picture->Height());
  // The tree's icon size grows in each dimension to hold the largest picture and never shrinks:
  // 16x16 icons and a 24x12 picture give 24x16.
  if (size.width() > tree()->iconSize().width() || size.height() > tree()->iconSize().height()) {
    tree()->setIconSize(size.expandedTo(tree()->iconSize()));
  }
  it->setIcon(0, QIcon(QPixmap::fromImage(picture->Composed())));
}
