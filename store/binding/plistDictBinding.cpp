// A node as the settings store of a form: entries written from window controls, string arrays
// and windows, and read back into them. Kept out of the store library so that the store itself
// needs no widgets.
#include <functional>
#include <type_traits>

#include "platform/Text.h"
#include "platform/qt/CheckBox.h"
#include "platform/qt/EditField.h"
#include "platform/qt/Listbox.h"
#include "platform/qt/PopupMenu.h"
#include "platform/qt/RadioButton.h"
#include "platform/qt/StaticText.h"
#include "platform/qt/Window.h"
#include "store/plistDict.h"

namespace {

// The key of a list box or popup menu: its name and its number within its control array
// (-1 for a control outside any array).
std::string ListKey(const Control& control) { return control.Name() + "." + Str(control.Index()); }

// The rows of a list box or popup menu, as the store reads and fills them.
struct ListView {
  std::string text;
  int listCount = 0;
  int columnCount = 1;
  std::function<std::string(int)> list;
  std::function<std::string(int, int)> cell;
};

ListView ViewOf(Listbox& box) {
  return {box.Text(), box.ListCount(), box.ColumnCount(), [&box](int row) { return box.List(row); },
          [&box](int row, int column) { return box.Cell(row, column); }};
}

ListView ViewOf(PopupMenu& popup) {
  return {popup.Text(), popup.ListCount(), 1, [&popup](int row) { return popup.List(row); }, nullptr};
}

// The elements first..last of a list of `size` strings that SetList and AppendList take. A
// first element above the upper bound starts over at 0; a last above it stops at the bound.
struct Bounds {
  std::int32_t first;
  std::int32_t last;
};

Bounds ListBounds(std::size_t size, std::int32_t first, std::int32_t last) {
  // There is no element before 0: refused before the node is touched.
  if (first < 0) throw OutOfBoundsException();
  const auto upper = static_cast<std::int32_t>(size) - 1;
  return {first > upper ? 0 : first, last > upper ? upper : last};
}

void AppendStrings(plistDict& array, const std::vector<std::string>& list, Bounds b) {
  for (std::int32_t i = b.first; i <= b.last; ++i) array.AppendString(list[static_cast<std::size_t>(i)]);
}

void StoreFrame(plistDict& entry, Window& window) {
  const Ref<plistDict> pos = entry.child("WindowPos");
  pos->SetInteger("left", window.Left());
  pos->SetInteger("top", window.Top());
  pos->SetInteger("width", window.Width());
  pos->SetInteger("height", window.Height());
}

}  // namespace

void plistDict::unsearched(const std::string& key) {
  if (Entry* e = entries.Find(key)) entries.Flag(*e) = 0;
}

// ---- Simple controls: one entry under the control's name ---------------------------------------

void plistDict::SetCheckbox(CheckBox& box) { SetBoolean(box.Name(), box.Value()); }

void plistDict::GetCheckbox(CheckBox& box) { box.SetValue(GetBoolean(box.Name(), box.Value())); }

void plistDict::SetRadio(RadioButton& radio) { SetBoolean(radio.Name(), radio.Value()); }

void plistDict::GetRadio(RadioButton& radio) { radio.SetValue(GetBoolean(radio.Name(), radio.Value())); }

void plistDict::SetEditField(EditField& field) { SetString(field.Name(), field.Text()); }

void plistDict::GetEditField(EditField& field) { field.SetText(GetString(field.Name(), field.Text())); }

void plistDict::SetStaticText(StaticText& label) { SetString(label.Name(), label.Caption()); }

void plistDict::GetStaticText(StaticText& label) {
  label.SetCaption(GetString(label.Name(), label.Caption()));
}

// ---- List boxes and popup menus ------------------------------------------------------------------

namespace {

void StoreRows(plistDict& node, const std::string& key, const ListView& view) {
  if (node.Exists(key)) node.Remove(key);
  node.AddChild(key);
  const Ref<plistDict> entry = node.child(key);
  entry->SetString("default", view.text);
  if (!entry->AddArray("elements")) return;
  const Ref<plistDict> elements = entry->child("elements");
  for (int row = 0; row < view.listCount; ++row) {
    if (view.columnCount > 1) {
      elements->AppendArray();
      const Ref<plistDict> cells = elements->index(row);
      for (int column = 0; column < view.columnCount; ++column) cells->AppendString(view.cell(row, column));
    } else {
      elements->AppendString(view.list(row));
    }
  }
}

// Adds the stored rows after the control's own. Each stored row is addressed through the row just
// added, so rows the control already had are never overwritten or selected by mistake.
template <class C>
void RestoreRows(plistDict& entry, C& control, int columnCount, bool select) {
  const std::string selected = entry.GetString("default");
  const Ref<plistDict> elements = entry.child("elements");
  const std::int32_t rows = elements->count();
  for (std::int32_t row = 0; row < rows; ++row) {
    if (columnCount < 2) {
      const std::string text = elements->GetString(Str(row));
      control.AddRow(text);
      if (select && text == selected) control.SetListIndex(control.ListCount() - 1);
      continue;
    }
    if constexpr (std::is_same_v<C, Listbox>) {
      control.AddRow("");
      const int added = control.LastIndex();
      // A row stored from a one-column list is text, not an array: nil here, and it ends the read.
      const Ref<plistDict> cells = elements->index(row);
      const std::int32_t stored = cells->count();
      for (std::int32_t column = 0; column < stored; ++column) {
        if (column < columnCount) control.SetCell(added, column, cells->GetString(Str(column)));
      }
      // The stored default is the selected row's first column.
      if (select && control.Cell(added, 0) == selected) control.SetListIndex(added);
    }
  }
}

}  // namespace

void plistDict::SetListbox(Listbox& list) {
  const std::string key = ListKey(list);
  StoreRows(*this, key, ViewOf(list));
  unsearched(key);
}

void plistDict::GetListbox(Listbox& list, bool select) {
  const std::string key = ListKey(list);
  if (!Exists(key)) SetListbox(list);
  RestoreRows(*child(key), list, list.ColumnCount(), select);
}

void plistDict::AppendListbox(Listbox& list) {
  if (CheckArray()) SetListbox(list);
}

void plistDict::SetPopup(PopupMenu& popup) {
  const std::string key = ListKey(popup);
  StoreRows(*this, key, ViewOf(popup));
  unsearched(key);
}

void plistDict::GetPopup(PopupMenu& popup, bool select) {
  const std::string key = ListKey(popup);
  if (!Exists(key)) SetPopup(popup);
  RestoreRows(*child(key), popup, 1, select);
}

void plistDict::AppendPopup(PopupMenu& popup) {
  if (CheckArray()) SetPopup(popup);
}

// ---- String arrays ------------------------------------------------------------------------------

void plistDict::SetList(const std::string& key, const std::vector<std::string>& list, std::int32_t first,
                        std::int32_t last) {
  const Bounds b = ListBounds(list.size(), first, last);
  if (Exists(key)) Remove(key);
  if (!AddArray(key)) return;
  unsearched(key);
  AppendStrings(*child(key), list, b);
}

void plistDict::GetList(const std::string& key, std::vector<std::string>& list, std::int32_t base) {
  std::vector<std::string> result;
  if (base != 0) result.emplace_back();
  const Ref<plistDict> array = child(key);
  const std::int32_t n = array->count();
  for (std::int32_t i = 0; i < n; ++i) result.push_back(array->GetString(Str(i)));
  list = std::move(result);
}

void plistDict::AppendList(const std::vector<std::string>& list, std::int32_t first, std::int32_t last) {
  if (!CheckArray()) return;
  const Bounds b = ListBounds(list.size(), first, last);
  AppendArray();
  AppendStrings(*index(count() - 1), list, b);
}

// ---- Windows ------------------------------------------------------------------------------------

void plistDict::SetWindow(const std::string& key, Window& window) {
  if (!Exists(key)) AddChild(key);
  unsearched(key);
  const Ref<plistDict> entry = child(key);
  entry->SetString("windowName", window.Title());
  if (!entry->Exists("WindowPos")) entry->AddChild("WindowPos");
  StoreFrame(*entry, window);
}

void plistDict::GetWindow(const std::string& key, Window& window) {
  if (!Exists(key)) SetWindow(key, window);
  const Ref<plistDict> entry = child(key);
  window.SetTitle(entry->GetString("windowName"));
  const Ref<plistDict> pos = entry->child("WindowPos");
  window.SetLeft(pos->GetInteger("left"));
  window.SetTop(pos->GetInteger("top"));
  window.SetWidth(pos->GetInteger("width"));
  window.SetHeight(pos->GetInteger("height"));
}

void plistDict::AppendWindow(Window& window) {
  if (!CheckArray()) return;
  AppendDict();
  const Ref<plistDict> entry = index(count() - 1);
  entry->SetString("windowName", window.Title());
  entry->AddChild("WindowPos");
  StoreFrame(*entry, window);
}
