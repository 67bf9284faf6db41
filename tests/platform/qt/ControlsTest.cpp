/*
 * Exercises the Qt-backed controls through their own setters and through their underlying Qt
 * widgets, checking that both paths raise the same events. Each test adds controls to a fresh
 * winControls window made in SetUp, with a FakeHost installed as the services host. Handlers
 * record their calls as strings in events, so a whole list can be compared, and a missing or
 * repeated event fails the test. A setter that leaves a value unchanged raises nothing, and an
 * out-of-range index throws OutOfBoundsException. TearDown closes every window and drains the
 * event queue before the next test.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTextCursor>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "platform/fake/FakeHost.h"
#include "platform/qt/Canvas.h"
#include "platform/qt/CheckBox.h"
#include "platform/qt/EditField.h"
#include "platform/qt/Listbox.h"
#include "platform/qt/PopupMenu.h"
#include "platform/qt/RadioButton.h"
#include "platform/qt/Slider.h"
#include "platform/qt/StaticText.h"
#include "platform/qt/TextArea.h"
#include "platform/qt/UpDownArrows.h"
#include "platform/qt/Window.h"
#include "tests/support/QtTestApp.h"

namespace {
// A bare window whose Layout only sets its title and a 400x300 size; each test fills it with
// controls.
class winControls : public Window {
protected:
  void Layout() override {
    SetTitle("Controls");
    SetWidth(400);
    SetHeight(300);
  }
};

class ControlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // TestApp is called before any window is created, because Qt widgets need an application
    // object to exist first.
    TestApp();
    platform::services().host = std::make_shared<FakeHost>();
    window = &ImplicitInstance<winControls>();
  }
  void TearDown() override {
    // Closing all windows and then processing events lets the work queued by the closing run
    // before the next test starts.
    platform::CloseAllWindows();
    ProcessEvents();
  }
  // Adds a control of type C to the test window under name, at index (-1 by default), and gives it
  // 200x100 bounds at 10,10 so it has a size even before the window is shown.
  template <class C>
  Ref<C> add(const std::string& name, int index = -1) {
    auto c = window->AddControl<C>(name, index);
    c->SetBounds(10, 10, 200, 100);
    return c;
  }
  ServicesScope services;
  Window* window = nullptr;
  // Handler calls in the order they happened, compared whole so that both missing and repeated
  // events show up.
  std::vector<std::string> events;
};
}  // namespace

TEST_F(ControlsTest, ListboxRowsCellsAndPictures) {
  auto lst = add<Listbox>("lstApps", 2);
  EXPECT_EQ(lst->Name(), "lstApps");
  EXPECT_EQ(lst->Index(), 2);
  // LastIndex is -1 on an empty list and ListCount minus one after rows are added: two rows give
  // 1.
  EXPECT_EQ(lst->LastIndex(), -1);
  lst->AddRow("General");
  lst->AddRow("Editor");
  EXPECT_EQ(lst->ListCount(), 2);
  EXPECT_EQ(lst->LastIndex(), 1);
  EXPECT_EQ(lst->List(1), "Editor");
  // Adding rows selects nothing, so ListIndex stays -1 and Text is empty.
  EXPECT_EQ(lst->ListIndex(), -1);
  EXPECT_EQ(lst->Text(), "");

  lst->SetColumnCount(2);
  lst->SetCell(1, 1, "second column");
  EXPECT_EQ(lst->Cell(1, 1), "second column");
  // With two rows and two columns, row 2 and column 2 are each one past the end.
  EXPECT_THROW(lst->Cell(2, 0), OutOfBoundsException);
  EXPECT_THROW(lst->Cell(0, 2), OutOfBoundsException);

  auto icon = NewPicture(24, 24);
  lst->SetRowPicture(1, icon);
  EXPECT_EQ(lst->RowPicture(1), icon);
  // A row that was never given a picture returns a null Ref.
  EXPECT_FALSE(lst->RowPicture(0));
  // The Listbox is backed by a QTreeWidget; the picture must reach the icon of the item's column
  // 0.
  auto* tree = static_cast<QTreeWidget*>(lst->widget());
  EXPECT_FALSE(tree->topLevelItem(1)->icon(0).isNull());

  lst->SetDefaultRowHeight(50);
  // The row height is measured only after Show, once the tree has laid out its items.
  window->Show();
  EXPECT_EQ(tree->visualItemRect(tree->topLevelItem(0)).height(), 50);
}

TEST_F(ControlsTest, ListboxChangeIsRaisedBySettingListIndexAndByTheUser) {
  auto lst = add<Listbox>("lstApps");
  lst->AddRow("General");
  lst->AddRow("Editor");
  lst->Change = [&] { events.push_back("Change " + lst->Text()); };

  lst->SetListIndex(0);
  EXPECT_EQ(events, (std::vector<std::string>{"Change General"}));
  // Setting the index that is already selected raises no second Change.
  lst->SetListIndex(0);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_THROW(lst->SetListIndex(2), OutOfBoundsException);

  auto* tree = static_cast<QTreeWidget*>(lst->widget());
  // Selecting through the Qt widget, as a click would, raises Change and updates ListIndex as
  // well.
  tree->setCurrentItem(tree->topLevelItem(1));
  EXPECT_EQ(events.back(), "Change Editor");
  EXPECT_EQ(lst->ListIndex(), 1);

  // A list that requires a selection does not let the user clear it.
  lst->SetRequiresSelection(true);
  tree->clearSelection();
  EXPECT_EQ(lst->ListIndex(), 1);
  EXPECT_EQ(events.size(), 2u);

  // Deleting every row drops the selection to -1 and raises Change with an empty Text.
  lst->DeleteAllRows();
  EXPECT_EQ(lst->ListIndex(), -1);
  EXPECT_EQ(events.back(), "Change ");
}

TEST_F(ControlsTest, SliderRaisesValueChangedWhenItsValueChanges) {
  auto slider = add<Slider>("sliderSec");
  slider->SetMinimum(0);
  // The range is 0 to 301. Setting 500 is clamped to 301 and raises ValueChanged with the clamped
  // value, while repeating 31 raises nothing.
  slider->SetMaximum(301);
  slider->SetValue(30);
  slider->ValueChanged = [&] { events.push_back(std::to_string(slider->Value())); };

  slider->SetValue(31);
  slider->SetValue(31);
  slider->SetValue(500);
  EXPECT_EQ(events, (std::vector<std::string>{"31", "301"}));

  // One single step down from 301 through the QSlider gives 300, so a user action raises the same
  // event as the setter.
  static_cast<QSlider*>(slider->widget())->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(events.back(), "300");
}

TEST_F(ControlsTest, UpDownArrowsRaiseUpAndDown) {
  auto arrows = add<UpDownArrows>("UpDownArrows1");
  arrows->SetBounds(388, 58, 13, 23);
  arrows->Up = [&] { events.push_back("Up"); };
  arrows->Down = [&] { events.push_back("Down"); };
  // PushUp and PushDown raise Up and Down directly, in the order they are called.
  arrows->PushUp();
  arrows->PushDown();
  EXPECT_EQ(events, (std::vector<std::string>{"Up", "Down"}));
  EXPECT_FALSE(arrows->AcceptFocus());
}

TEST_F(ControlsTest, TextAreaSelectionCountsCharacters) {
  auto txt = add<TextArea>("txtLog");
  txt->SetText("a\xC3\xA9\xF0\x9F\x98\x80z\nline two");  // a, e-acute, an emoji, z
  // Positions count characters, not UTF-8 bytes: a start of 1 and a length of 3 take the next
  // three characters, although these span more bytes.
  txt->SetSelStart(1);
  txt->SetSelLength(3);
  EXPECT_EQ(txt->SelStart(), 1);
  EXPECT_EQ(txt->SelLength(), 3);
  EXPECT_EQ(txt->SelText(), "\xC3\xA9\xF0\x9F\x98\x80z");

  // Line ends come back as "\n", also inside a selection.
  txt->SetSelStart(4);
  txt->SetSelLength(5);
  EXPECT_EQ(txt->SelText(), "\nline");

  // Replacing the selected "\nline" (characters 4 to 8) with "-" leaves the caret right after it,
  // at 5, with an empty selection.
  txt->SetSelText("-");
  EXPECT_EQ(txt->Text(), "a\xC3\xA9\xF0\x9F\x98\x80z- two");
  EXPECT_EQ(txt->SelStart(), 5);
  EXPECT_EQ(txt->SelLength(), 0);

  // A start past the end is clamped to the text length, which is 9 characters here.
  txt->SetSelStart(1000);
  EXPECT_EQ(txt->SelStart(), 9);
}

TEST_F(ControlsTest, TextAreaRaisesSelChangeForTheUserAndForTheProgram) {
  auto txt = add<TextArea>("txtLog");
  txt->SetText("hello world");
  txt->SelChange = [&] {
    events.push_back(std::to_string(txt->SelStart()) + "+" + std::to_string(txt->SelLength()));
  };

  // Setting the start collapses the selection and raises 6+0; setting the length then raises 6+5,
  // one event for each setter call.
  txt->SetSelStart(6);
  txt->SetSelLength(5);
  EXPECT_EQ(events, (std::vector<std::string>{"6+0", "6+5"}));

  auto* edit = static_cast<QPlainTextEdit*>(txt->widget());
  QTextCursor c = edit->textCursor();
  c.setPosition(0);
  c.setPosition(5, QTextCursor::KeepAnchor);
  // Setting the QPlainTextEdit cursor directly, as a drag would, raises SelChange with the new
  // range.
  edit->setTextCursor(c);
  EXPECT_EQ(events.back(), "0+5");
}

TEST_F(ControlsTest, StaticTextShowsPlainTextAndBreaksAtCarriageReturns) {
  auto lbl = add<StaticText>("lbl", 0);
  lbl->SetMultiline(true);
  // The markup stays literal because the label uses plain text format. The carriage return shows
  // as a line break in the widget, while Text still returns the string as it was set.
  lbl->SetText("Hide <b>non-active</b> applications\revery 30 seconds.");
  auto* label = static_cast<QLabel*>(lbl->widget());
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text().toStdString(), "Hide <b>non-active</b> applications\nevery 30 seconds.");
  EXPECT_EQ(lbl->Text(), "Hide <b>non-active</b> applications\revery 30 seconds.");

  // An alignment of 1 maps to horizontal centering.
  lbl->SetTextAlign(1);
  EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
}

TEST_F(ControlsTest, ValueSettersRaiseTheirEvents) {
  auto check = add<CheckBox>("chkA");
  auto radio1 = add<RadioButton>("radA");
  auto radio2 = add<RadioButton>("radB");
  auto field = add<EditField>("fldName");
  auto popup = add<PopupMenu>("popKind");
  check->Action = [&] { events.push_back("check " + std::to_string(check->Value())); };
  radio1->Action = [&] { events.push_back("radio1"); };
  radio2->Action = [&] { events.push_back("radio2"); };
  field->TextChange = [&] { events.push_back("field " + field->Text()); };
  popup->Change = [&] { events.push_back("popup " + popup->Text()); };

  // Each value is set twice and raises its event once. Turning radio2 on turns radio1 off, as the
  // check below shows, but raises no Action for radio1.
  check->SetValue(true);
  check->SetValue(true);
  radio1->SetValue(true);
  radio2->SetValue(true);
  field->SetText("x");
  field->SetText("x");
  // AddRow raises no Change; only SetListIndex(1) does.
  popup->AddRow("one");
  popup->AddRow("two");
  popup->SetListIndex(1);
  EXPECT_EQ(events, (std::vector<std::string>{"check 1", "radio1", "radio2", "field x", "popup two"}));
  EXPECT_FALSE(radio1->Value());
  EXPECT_EQ(popup->ListCount(), 2);
  EXPECT_EQ(popup->List(0), "one");
  EXPECT_THROW(popup->SetListIndex(5), OutOfBoundsException);

  // The user's changes raise the same events.
  static_cast<QLineEdit*>(field->widget())->setText("typed");
  static_cast<QComboBox*>(popup->widget())->setCurrentIndex(0);
  EXPECT_EQ(events.back(), "popup one");
  EXPECT_EQ(events[events.size() - 2], "field typed");
}

TEST_F(ControlsTest, CanvasPaintsThroughItsGraphics) {
  auto cvs = add<Canvas>("cvsIcon");
  cvs->SetBounds(0, 0, 64, 64);
  auto icon = NewPicture(64, 64);
  // The icon is filled red by stretching a 1x1 red image over all 64x64 pixels.
  icon->GetGraphics()->DrawImage(
      [] {
        QImage red(1, 1, QImage::Format_ARGB32);
        red.fill(Qt::red);
        return red;
      }(),
      0, 0, 64, 64);
  int paints = 0;
  cvs->Paint = [&](Graphics& g) {
    ++paints;
    EXPECT_EQ(g.Width(), 64);
    g.DrawPicture(icon, 0, 0);
  };
  // Snapshot renders the canvas, which runs Paint at least once; the center pixel shows the icon
  // that Paint drew.
  const QImage shot = cvs->Snapshot();
  EXPECT_GE(paints, 1);
  EXPECT_EQ(shot.pixelColor(32, 32), QColor(Qt::red));
}

TEST_F(ControlsTest, FontsAndAnchorsOfAControl) {
  auto lbl = add<StaticText>("lblVersion");
  // SmallSystem must come out no larger than System, compared by the pixel sizes Qt actually
  // resolves.
  lbl->SetTextFont("SmallSystem");
  const QFont small = lbl->widget()->font();
  lbl->SetTextFont("System");
  const QFont system = lbl->widget()->font();
  EXPECT_LE(QFontInfo(small).pixelSize(), QFontInfo(system).pixelSize());
  // SetTextSize sets the font's pixel size rather than its point size.
  lbl->SetTextSize(12);
  EXPECT_EQ(lbl->widget()->font().pixelSize(), 12);
  lbl->SetBold(true);
  EXPECT_TRUE(lbl->widget()->font().bold());
}
