/*
 * Tests the message log window: its fixed layout and how it stretches, how Append stamps each
 * entry with the fake clock and joins entries with one empty line, how the Copy button follows the
 * user's selection and copies only that to the fake clipboard, and how closing discards the text
 * but stores the frame in the document. The tests reach the window through winDebug(), and after a
 * close the next call opens a fresh window at the stored frame.
 */
#include <QPlainTextEdit>
#include <QTextCursor>

#include "tests/diagnostics/DiagnosticsFixture.h"

namespace {
// kStamp1 matches the fixture's clock; kStamp2 is 61 seconds later, 14:07:09 + 61 s = 14:08:10.
const char* const kStamp1 = "2024-03-05 14:07:09";
const char* const kStamp2 = "2024-03-05 14:08:10";

/// Selects as the user does, with the text cursor of the widget.
void UserSelects(class winDebug& w, int from, int to) {
  // This assumes the log control's widget is a QPlainTextEdit, as the layout test relies on too.
  auto* edit = static_cast<QPlainTextEdit*>(w.txtLog->widget());
  QTextCursor c = edit->textCursor();
  c.setPosition(from);
  // KeepAnchor stretches the selection from `from` to `to`; equal values leave an empty selection,
  // as in the copy test's last step.
  c.setPosition(to, QTextCursor::KeepAnchor);
  edit->setTextCursor(c);
}
}  // namespace

using winDebugTest = DiagnosticsTest;

TEST_F(winDebugTest, TheLayout) {
  class winDebug& w = winDebug();
  EXPECT_EQ(w.Title(), "Zimble Rave Message Log");
  EXPECT_EQ(w.Width(), 448);
  EXPECT_EQ(w.Height(), 292);
  EXPECT_EQ(w.MinWidth(), 64);
  EXPECT_EQ(w.MinHeight(), 64);
  EXPECT_EQ(w.Frame(), 7);
  EXPECT_EQ(w.Placement(), 0);
  EXPECT_TRUE(w.Visible());
  EXPECT_TRUE(w.Resizeable());

  ASSERT_EQ(w.Controls().size(), 3u);
  EXPECT_EQ(w.Controls()[0]->Name(), "btnClose");
  EXPECT_EQ(w.Controls()[1]->Name(), "btnCopy");
  EXPECT_EQ(w.Controls()[2]->Name(), "txtLog");
  EXPECT_EQ(w.btnClose->Caption(), "Close");
  EXPECT_EQ(
      (std::vector<int>{w.btnClose->Left(), w.btnClose->Top(), w.btnClose->Width(), w.btnClose->Height()}),
      (std::vector<int>{359, 252, 69, 20}));
  EXPECT_EQ(w.btnClose->widget()->font().pixelSize(), 12);
  EXPECT_TRUE(w.btnClose->Enabled());
  EXPECT_EQ(w.btnCopy->Caption(), "Copy");
  EXPECT_EQ((std::vector<int>{w.btnCopy->Left(), w.btnCopy->Top()}), (std::vector<int>{278, 252}));
  EXPECT_FALSE(w.btnCopy->Enabled());
  EXPECT_EQ((std::vector<int>{w.txtLog->Left(), w.txtLog->Top(), w.txtLog->Width(), w.txtLog->Height()}),
            (std::vector<int>{20, 14, 408, 226}));
  EXPECT_EQ(w.txtLog->Text(), "");
  EXPECT_FALSE(w.txtLog->ReadOnly());
  EXPECT_FALSE(w.txtLog->AcceptTabs());
  EXPECT_EQ(w.txtLog->TextFont(), "Verdana");

  // Growing the window keeps the buttons at the bottom right and stretches the log.
  w.SetWidth(548);
  w.SetHeight(392);
  EXPECT_EQ((std::vector<int>{w.btnClose->Left(), w.btnClose->Top()}), (std::vector<int>{459, 352}));
  EXPECT_EQ((std::vector<int>{w.txtLog->Width(), w.txtLog->Height()}), (std::vector<int>{508, 326}));

  EXPECT_TRUE(w.HasMenuHandler("EditCopy"));
  // With nothing selected yet, the EditCopy handler is expected to report the item as not handled.
  EXPECT_FALSE(w.HandleMenuItem("EditCopy"));
}

TEST_F(winDebugTest, EntriesAreTimeStampedAndSeparatedByOneEmptyLine) {
  winDebug().Append("first\nStack:\nA");
  // The first entry gets no leading empty line, and newlines inside the entry's own text are kept
  // as they are.
  EXPECT_EQ(LogText(), std::string(kStamp1) + ": first\nStack:\nA");

  // Moving the clock 61 s changes the next stamp from 14:07:09 to 14:08:10.
  clock->Advance(std::chrono::seconds(61));
  winDebug().Append("second");
  EXPECT_EQ(LogText(), std::string(kStamp1) + ": first\nStack:\nA\n\n" + kStamp2 + ": second");
  // After each Append the caret sits at the very end with nothing selected.
  EXPECT_EQ(OpenLog()->txtLog->SelStart(), static_cast<int>(LogText().size()));
  EXPECT_EQ(OpenLog()->txtLog->SelLength(), 0);
}

TEST_F(winDebugTest, TheUsersSelectionDoesNotMoveWhereEntriesGo) {
  class winDebug& w = winDebug();
  w.Append("one");
  // The selection 3..7 lies inside the first stamp; Append drops it, so Copy turns off again.
  UserSelects(w, 3, 7);
  EXPECT_TRUE(w.btnCopy->Enabled());
  w.Append("two");
  EXPECT_EQ(LogText(), std::string(kStamp1) + ": one\n\n" + kStamp1 + ": two");
  EXPECT_EQ(w.txtLog->SelStart(), static_cast<int>(LogText().size()));
  EXPECT_EQ(w.txtLog->SelLength(), 0);
  EXPECT_FALSE(w.btnCopy->Enabled());
}

TEST_F(winDebugTest, CopyCopiesOnlyTheSelectionAndIsEnabledExactlyWhenThereIsOne) {
  class winDebug& w = winDebug();
  w.Append("report text");
  EXPECT_FALSE(w.btnCopy->Enabled());
  // The stamp is 19 characters and ": " brings the offset to 21, so 21..27 covers "report".
  UserSelects(w, 21, 27);  // "report"
  EXPECT_TRUE(w.btnCopy->Enabled());
  w.btnCopy->Push();
  EXPECT_EQ(clipboard->text, "report");
  UserSelects(w, 21, 21);
  EXPECT_FALSE(w.btnCopy->Enabled());
}

TEST_F(winDebugTest, ALogEmptiedByHandGetsNoEmptyLineBeforeTheNextEntry) {
  class winDebug& w = winDebug();
  w.Append("one");
  // The widget is emptied directly, so Append must decide on the separator from the current text,
  // not from how many entries it has added.
  static_cast<QPlainTextEdit*>(w.txtLog->widget())->clear();
  w.Append("two");
  EXPECT_EQ(LogText(), std::string(kStamp1) + ": two");
}

TEST_F(winDebugTest, ClosingDiscardsTheLogAndTheNextEntryOpensAFreshWindowAtTheStoredFrame) {
  class winDebug& w = winDebug();
  w.Append("one");
  w.SetTop(40);
  w.SetLeft(60);
  w.SetWidth(500);
  w.SetHeight(300);
  // Closing stores the frame under keys built from the title, such as the _WIDTH entry checked
  // below.
  w.btnClose->Push();
  EXPECT_EQ(OpenLog(), nullptr);
  EXPECT_EQ(document->entries.at("Zimble Rave Message Log_WIDTH"), 500);
  // Queued events run before the next Append, so the closed window is gone when winDebug() is
  // called again.
  ProcessEvents();

  winDebug().Append("two");
  class winDebug* again = OpenLog();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(LogText(), std::string(kStamp1) + ": two");
  EXPECT_EQ((std::vector<int>{again->Top(), again->Left(), again->Width(), again->Height()}),
            (std::vector<int>{40, 60, 500, 300}));
}

TEST_F(winDebugTest, AppendLeavesAHiddenWindowHidden) {
  class winDebug& w = winDebug();
  // A hidden window has to stay hidden while its text still grows.
  w.Hide();
  w.Append("quiet");
  EXPECT_FALSE(w.Visible());
  EXPECT_EQ(LogText(), std::string(kStamp1) + ": quiet");
}
