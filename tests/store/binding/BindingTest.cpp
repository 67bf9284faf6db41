// Entries bound to window controls, string arrays and windows.
#include <memory>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/qt/CheckBox.h"
#include "platform/qt/EditField.h"
#include "platform/qt/Listbox.h"
#include "platform/qt/PopupMenu.h"
#include "platform/qt/RadioButton.h"
#include "platform/qt/StaticText.h"
#include "platform/qt/Window.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/QtTestApp.h"

namespace {

// Fixture that gives each test a fresh window on top of StoreTest's document and recording
// services, so controls added to it carry a name and a control index that the bindings use to
// build their keys.
class Binding : public StoreTest {
protected:
  void SetUp() override {
    // TestApp() is called before the base SetUp and before the window is built, so it comes ahead
    // of every widget the test makes.
    TestApp();
    StoreTest::SetUp();
    window = std::make_shared<Window>();
  }
  void TearDown() override {
    // The window and its controls are released before the base fixture drops the document.
    window.reset();
    StoreTest::TearDown();
  }

  // Adds a listbox called `name` at control index `index`, sets the column count before any row
  // exists, then adds one row per string in `rows`.
  Ref<Listbox> List(const std::string& name, int index, const std::vector<std::string>& rows,
                    int columns = 1) {
    auto box = window->AddControl<Listbox>(name, index);
    box->SetColumnCount(columns);
    for (const auto& r : rows) box->AddRow(r);
    return box;
  }
  // Collects List(i) for every row from 0 to ListCount()-1.
  static std::vector<std::string> Rows(Listbox& box) {
    std::vector<std::string> out;
    for (int i = 0; i < box.ListCount(); ++i) out.push_back(box.List(i));
    return out;
  }
  // Reads element i under key Str(i) for i from 0 to count()-1, so it expects an array whose keys
  // are its positions and whose elements are scalars held in `values`.
  static std::vector<std::string> Strings(plistDict& array) {
    std::vector<std::string> out;
    for (int i = 0; i < array.count(); ++i) out.push_back(array.values.Value(Str(i)));
    return out;
  }

  std::shared_ptr<Window> window;
};

using Strs = std::vector<std::string>;

// With no entry yet, a getter stores the control's current value and leaves the control unchanged;
// the new entry's searched flag is false.
TEST_F(Binding, MissingEntryStoresTheControlsValueAndKeepsIt) {
  auto box = window->AddControl<CheckBox>("chkSound");
  box->SetValue(true);
  root->GetCheckbox(*box);
  EXPECT_TRUE(box->Value());
  EXPECT_EQ(root->GetType("chkSound"), "boolean");
  EXPECT_EQ(root->values.Value("chkSound"), "true");
  EXPECT_FALSE(root->searched.Value("chkSound"));

  auto field = window->AddControl<EditField>("txtName");
  field->SetText("Ada");
  root->GetEditField(*field);
  EXPECT_EQ(field->Text(), "Ada");
  EXPECT_EQ(root->values.Value("txtName"), "Ada");
}

// Values stored by the setters come back through the getters after every control has been cleared.
TEST_F(Binding, SimpleControlsRoundTrip) {
  auto box = window->AddControl<CheckBox>("chk");
  auto radio = window->AddControl<RadioButton>("rad");
  auto field = window->AddControl<EditField>("fld");
  auto label = window->AddControl<StaticText>("lbl");
  box->SetValue(true);
  radio->SetValue(true);
  field->SetText("one");
  label->SetCaption("two");
  root->SetCheckbox(*box);
  root->SetRadio(*radio);
  root->SetEditField(*field);
  root->SetStaticText(*label);

  box->SetValue(false);
  radio->SetValue(false);
  field->SetText("");
  label->SetCaption("");
  root->GetCheckbox(*box);
  root->GetRadio(*radio);
  root->GetEditField(*field);
  root->GetStaticText(*label);
  EXPECT_TRUE(box->Value());
  EXPECT_TRUE(radio->Value());
  EXPECT_EQ(field->Text(), "one");
  EXPECT_EQ(label->Caption(), "two");
}

// The key is the control name, a dot and the control index; the entry is a dictionary whose
// "default" holds the selected row's text (row 1 selected gives "b") and whose "elements" array
// holds every row.
TEST_F(Binding, ListboxKeyIsNameDotIndexAndHoldsDefaultAndElements) {
  auto box = List("lstApps", 2, {"a", "b", "c"});
  box->SetListIndex(1);
  root->SetListbox(*box);
  ASSERT_EQ(root->GetType("lstApps.2"), "dict");
  EXPECT_FALSE(root->searched.Value("lstApps.2"));
  auto entry = root->child("lstApps.2");
  EXPECT_EQ(entry->values.Value("default"), "b");
  EXPECT_EQ(Strings(*entry->child("elements")), (Strs{"a", "b", "c"}));

  // Storing again replaces the entry whole.
  box->DeleteAllRows();
  box->AddRow("z");
  // With the rows deleted and "z" added, no row is selected, so "default" is stored as an empty
  // string and "elements" holds only "z".
  root->SetListbox(*box);
  EXPECT_EQ(Strings(*root->child("lstApps.2")->child("elements")), Strs{"z"});
  EXPECT_EQ(root->child("lstApps.2")->values.Value("default"), "");
}

TEST_F(Binding, ControlOutsideAnArrayIsKeyedWithMinusOne) {
  // A control index of -1 still goes into the key, giving "lstSolo.-1".
  auto box = List("lstSolo", -1, {"x"});
  root->SetListbox(*box);
  EXPECT_TRUE(root->Exists("lstSolo.-1"));
}

// The stored entry has rows a, b, c with row 1 selected; each round reads it into a new empty box
// of the same name and index.
TEST_F(Binding, GetListboxSelectsTheStoredDefault) {
  auto stored = List("lst", 0, {"a", "b", "c"});
  stored->SetListIndex(1);
  root->SetListbox(*stored);

  for (bool select : {true, false}) {
    auto box = List("lst", 0, {});
    int changes = 0;
    box->Change = [&] { ++changes; };
    // With select true the stored default is selected (row 1) and Change fires once; with false no
    // row is selected and Change never fires.
    root->GetListbox(*box, select);
    EXPECT_EQ(Rows(*box), (Strs{"a", "b", "c"}));
    EXPECT_EQ(box->ListIndex(), select ? 1 : -1);
    EXPECT_EQ(changes, select ? 1 : 0);
  }
}

// With no entry, GetListbox stores the list first and then reads it back, appending the stored
// rows: {a, b} becomes {a, b, a, b}, and the stored default "a" is matched among the appended
// rows, at index 2.
TEST_F(Binding, GetListboxWithoutEntryOnAFilledListDoublesItsRows) {
  auto box = List("lst", 0, {"a", "b"});
  box->SetListIndex(0);
  root->GetListbox(*box, true);
  EXPECT_EQ(Rows(*box), (Strs{"a", "b", "a", "b"}));
  // The stored default is selected among the added rows, never among the rows that were there.
  EXPECT_EQ(box->ListIndex(), 2);
}

// In a multi-column list each element of "elements" is itself an array of cell texts, one per
// column: row 1 is stored as {b0, b1}.
TEST_F(Binding, MultiColumnListboxStoresAndRestoresEveryCell) {
  auto box = List("lstGrid", 0, {}, 2);
  box->AddRow("a0");
  box->SetCell(0, 1, "a1");
  box->AddRow("b0");
  box->SetCell(1, 1, "b1");
  box->SetListIndex(1);
  root->SetListbox(*box);
  auto elements = root->child("lstGrid.0")->child("elements");
  ASSERT_EQ(elements->count(), 2);
  EXPECT_EQ(Strings(*elements->index(1)), (Strs{"b0", "b1"}));

  auto copy = List("lstGrid", 0, {}, 2);
  // Reading into an empty two-column list rebuilds both rows cell by cell and selects the stored
  // row 1.
  root->GetListbox(*copy, true);
  ASSERT_EQ(copy->ListCount(), 2);
  EXPECT_EQ(copy->Cell(0, 0), "a0");
  EXPECT_EQ(copy->Cell(0, 1), "a1");
  EXPECT_EQ(copy->Cell(1, 0), "b0");
  EXPECT_EQ(copy->Cell(1, 1), "b1");
  EXPECT_EQ(copy->ListIndex(), 1);

  // Cells beyond the list's columns are passed over; a one-column list reads empty rows.
  auto narrow = List("lstGrid", 0, {}, 1);
  root->GetListbox(*narrow, false);
  // One row per stored element is added, each reading as an empty string.
  EXPECT_EQ(Rows(*narrow), (Strs{"", ""}));
}

// Reading back into the very list that was stored appends: row 0 stays as it was and row 1 is the
// restored copy.
TEST_F(Binding, MultiColumnRestoreKeepsTheRowsAlreadyThere) {
  auto box = List("lstGrid", 0, {}, 2);
  box->AddRow("a0");
  box->SetCell(0, 1, "a1");
  root->SetListbox(*box);
  root->GetListbox(*box, false);
  ASSERT_EQ(box->ListCount(), 2);
  EXPECT_EQ(box->Cell(0, 1), "a1");
  EXPECT_EQ(box->Cell(1, 0), "a0");
  EXPECT_EQ(box->Cell(1, 1), "a1");
}

TEST_F(Binding, TextRowsIntoAMultiColumnListStopAfterOneEmptyRow) {
  auto single = List("lst", 0, {"a", "b"});
  root->SetListbox(*single);
  auto grid = List("lst", 0, {}, 2);
  // Elements stored from a one-column list are strings; reading them into a two-column list adds
  // one row and then throws NilObjectException.
  EXPECT_THROW(root->GetListbox(*grid, false), NilObjectException);
  EXPECT_EQ(grid->ListCount(), 1);
}

TEST_F(Binding, PopupMenuRoundTrip) {
  // Popup menus use the same name-dot-index key and restore their rows and selection the way
  // listboxes do.
  auto popup = window->AddControl<PopupMenu>("popSize", 1);
  for (const char* r : {"small", "large"}) popup->AddRow(r);
  popup->SetListIndex(1);
  root->SetPopup(*popup);
  ASSERT_TRUE(root->Exists("popSize.1"));

  auto copy = window->AddControl<PopupMenu>("popSize", 1);
  root->GetPopup(*copy, true);
  EXPECT_EQ(copy->ListCount(), 2);
  EXPECT_EQ(copy->List(0), "small");
  EXPECT_EQ(copy->ListIndex(), 1);
}

TEST_F(Binding, AppendListboxNeedsAnArrayNode) {
  auto box = List("lst", 3, {"a"});
  // On a dictionary node AppendListbox stores nothing and records an error naming the node.
  root->AppendListbox(*box);
  EXPECT_FALSE(root->Exists("lst.3"));
  EXPECT_TRUE(doc->error);
  EXPECT_EQ(doc->errorMessage, "root is not an array");

  root->AddArray("arr");
  auto arr = root->child("arr");
  // On an array node the entry is stored under the name-dot-index key "lst.3", not under a
  // position.
  arr->AppendListbox(*box);
  EXPECT_EQ(arr->GetType("lst.3"), "dict");
}

TEST_F(Binding, SetListBounds) {
  const Strs three{"x", "y", "z"};
  struct Case {
    int first, last;
    Strs stored;
  };
  // Each case gives the bounds and the elements expected to be stored from {x, y, z}; for example
  // 1..9 stores {y, z} because a last bound past the end stops at the end, and 1..0 stores an
  // empty array.
  for (const Case& c : {Case{0, 2, three}, Case{5, 9, three}, Case{1, 9, {"y", "z"}}, Case{1, 1, {"y"}},
                        Case{1, 0, {}}, Case{3, 1, {"x", "y"}}}) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    // Each round replaces the "names" entry whole and leaves its searched flag false.
    root->SetList("names", three, c.first, c.last);
    EXPECT_EQ(root->GetType("names"), "array");
    EXPECT_FALSE(root->searched.Value("names"));
    EXPECT_EQ(Strings(*root->child("names")), c.stored);
  }
  root->SetList("names", {}, 0, 0);
  EXPECT_EQ(root->child("names")->count(), 0);
}

TEST_F(Binding, SetListWithNegativeFirstChangesNothing) {
  root->SetList("names", {"x"}, 0, 0);
  // A negative first bound throws OutOfBoundsException, and the array stored before stays as it
  // was.
  EXPECT_THROW(root->SetList("names", {"y"}, -1, 0), OutOfBoundsException);
  EXPECT_EQ(Strings(*root->child("names")), Strs{"x"});
}

TEST_F(Binding, GetListReplacesTheCallersList) {
  root->SetList("names", {"x", "y"}, 0, 1);
  Strs list{"old"};
  // GetList clears the caller's list and fills it from position `first`; the places before it
  // become empty strings, so first 1 gives {"", x, y}.
  root->GetList("names", list, 0);
  EXPECT_EQ(list, (Strs{"x", "y"}));
  root->GetList("names", list, 1);
  EXPECT_EQ(list, (Strs{"", "x", "y"}));

  // A missing key empties the list and leaves a dictionary stored under that key; with first 1 the
  // list holds just the one empty string.
  root->GetList("nothing", list, 0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(root->GetType("nothing"), "dict");
  root->GetList("nothing2", list, 1);
  EXPECT_EQ(list, Strs{""});
}

TEST_F(Binding, AppendListNumbersTheNewElement) {
  root->AddArray("arr");
  auto arr = root->child("arr");
  for (int i = 0; i < 3; ++i) arr->AppendString("e");
  // The slice p..r from 1 to 2 becomes an array element under the next position, "3", after the
  // three strings.
  arr->AppendList({"p", "q", "r"}, 1, 2);
  ASSERT_EQ(arr->count(), 4);
  EXPECT_EQ(arr->GetType("3"), "array");
  EXPECT_EQ(Strings(*arr->index(3)), (Strs{"q", "r"}));

  // On the dictionary root nothing is appended and the not-an-array message is recorded.
  root->AppendList({"p"}, 0, 0);
  EXPECT_EQ(doc->errorMessage, "root is not an array");
}

TEST_F(Binding, SetWindowTwiceKeepsOneEntryWithTheNewValues) {
  window->SetTitle("First");
  window->SetLeft(10);
  window->SetTop(20);
  window->SetWidth(300);
  window->SetHeight(200);
  // The entry holds "windowName" and a "WindowPos" dictionary of left, top, width and height, in
  // that key order.
  root->SetWindow("main", *window);
  window->SetTitle("Second");
  window->SetLeft(40);
  window->SetWidth(350);
  // The second store replaces the entry: top and height keep 20 and 200 because only the title,
  // left and width changed.
  root->SetWindow("main", *window);

  EXPECT_EQ(root->count(), 1);
  auto entry = root->child("main");
  EXPECT_EQ(Keys(*entry), (Strs{"windowName", "WindowPos"}));
  EXPECT_EQ(entry->values.Value("windowName"), "Second");
  auto pos = entry->child("WindowPos");
  EXPECT_EQ(Keys(*pos), (Strs{"left", "top", "width", "height"}));
  EXPECT_EQ(pos->GetInteger("left"), 40);
  EXPECT_EQ(pos->GetInteger("top"), 20);
  EXPECT_EQ(pos->GetInteger("width"), 350);
  EXPECT_EQ(pos->GetInteger("height"), 200);
}

TEST_F(Binding, GetWindowRestoresTitleAndFrame) {
  window->SetTitle("Stored");
  window->SetLeft(30);
  window->SetTop(40);
  window->SetWidth(320);
  window->SetHeight(210);
  root->SetWindow("w", *window);

  auto other = std::make_shared<Window>();
  // GetWindow restores the title and all four frame values onto another window.
  root->GetWindow("w", *other);
  EXPECT_EQ(other->Title(), "Stored");
  EXPECT_EQ(other->Left(), 30);
  EXPECT_EQ(other->Top(), 40);
  EXPECT_EQ(other->Width(), 320);
  EXPECT_EQ(other->Height(), 210);

  // A missing entry stores the window as it is and leaves it so.
  root->GetWindow("fresh", *other);
  EXPECT_EQ(root->child("fresh")->values.Value("windowName"), "Stored");
  EXPECT_EQ(other->Width(), 320);
}

TEST_F(Binding, AppendWindowAddsADictionaryElement) {
  root->AddArray("wins");
  auto arr = root->child("wins");
  window->SetTitle("W");
  // Each call appends one dictionary element holding the window's title and frame.
  arr->AppendWindow(*window);
  arr->AppendWindow(*window);
  ASSERT_EQ(arr->count(), 2);
  EXPECT_EQ(arr->index(1)->values.Value("windowName"), "W");
  EXPECT_EQ(Keys(*arr->index(1)->child("WindowPos")), (Strs{"left", "top", "width", "height"}));
  // On the dictionary root nothing is appended, so root still holds only "wins".
  root->AppendWindow(*window);
  EXPECT_EQ(root->count(), 1);
}

}  // namespace
