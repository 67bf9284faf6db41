// The preferences window on real Qt widgets (offscreen) and the fake process list.
#include <gtest/gtest.h>

#include <QImage>
#include <QSlider>
#include <memory>
#include <string>
#include <vector>

#include "agent/Globals.h"
#include "agent/clsHider.h"
#include "agent/windows/winPrefs.h"
#include "platform/fake/FakeExceptionReporter.h"
#include "platform/fake/FakeHost.h"
#include "platform/fake/FakeProcessSource.h"
#include "platform/fake/FakeServices.h"
#include "tests/support/FakeWindowPositionDocument.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestEnv.h"

namespace {

using Strs = std::vector<std::string>;

// A solid 32 by 32 image of one colour. The list shows it scaled to 24 by 24, and the tests read
// its centre pixel to tell two icons apart.
Bitmap Icon(QRgb colour) { return Bitmap(32, 32, colour); }

class Prefs : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    auto& s = platform::services();
    s.processes = processes;
    s.host = host;
    s.messageBox = messages;
    s.exceptionReporter = reporter;
    // Every test starts with only the "General" entry at 30 seconds. Later tests read and change
    // this dictionary directly.
    Globals::g_DictInterval = New<IntervalDictionary>();
    Globals::g_DictInterval->SetValue("General", 30);
    // Window frames are saved to and loaded from the fake document, which is where
    // ReopeningListsAfreshAtTheStoredFrame reads the width and height.
    PositionalWindow::SetDocumentSource([doc = positions] { return doc; });
  }
  void TearDown() override {
    // Windows are closed while the dictionary and document source still exist, since closing the
    // preferences window stores its frame. The globals are cleared only after that.
    platform::CloseAllWindows();
    ProcessEvents();
    PositionalWindow::SetDocumentSource(nullptr);
    Globals::g_DictInterval = nullptr;
    ReleaseMenuBar1();
  }

  // Registers one fake running application and returns its key. With frontmost set, that
  // application is the active one, which the hiding timer leaves alone.
  ProcessKey Add(const std::string& name, Bitmap icon = {}, Ref<CFObjectMBS> info = nullptr,
                 bool frontmost = false) {
    FakeProcessSource::App app;
    app.name = name;
    app.icon = std::move(icon);
    app.info = std::move(info);
    app.frontmost = frontmost;
    return processes->Add(std::move(app));
  }
  static Strs Rows(const Listbox& box) {
    Strs out;
    for (int i = 0; i < box.ListCount(); ++i) out.push_back(box.List(i));
    return out;
  }
  static int Interval(const std::string& name) { return Globals::g_DictInterval->Value(name); }
  // Setting ListIndex fires the list's change handler as a user click would, so selecting an
  // application can store a value. FAIL() returns only from this helper, and the test goes on.
  static void Select(class winPrefs& w, const std::string& name) {
    for (int i = 0; i < w.lstApps->ListCount(); ++i) {
      if (w.lstApps->List(i) == name) {
        w.lstApps->SetListIndex(i);
        return;
      }
    }
    FAIL() << "no row " << name;
  }
  // lbl(0) holds the sentence that describes the current slider value.
  static std::string Sentence(class winPrefs& w) { return w.lbl(0)->Text(); }

  ServicesScope scope;
  TempHome home;
  std::shared_ptr<FakeProcessSource> processes = std::make_shared<FakeProcessSource>();
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::shared_ptr<FakeMessageBox> messages = std::make_shared<FakeMessageBox>();
  std::shared_ptr<FakeExceptionReporter> reporter = std::make_shared<FakeExceptionReporter>();
  // One position document per test, captured by value in the source lambda set in SetUp.
  std::shared_ptr<FakeWindowPositionDocument> positions = std::make_shared<FakeWindowPositionDocument>();
};

TEST_F(Prefs, LayoutAsDrawn) {
  class winPrefs& w = winPrefs();
  EXPECT_EQ(w.Title(), "Zimble Rave");
  EXPECT_EQ(w.Width(), 421);
  EXPECT_EQ(w.Height(), 176);
  EXPECT_EQ(w.MinWidth(), 421);
  EXPECT_EQ(w.MinHeight(), 176);
  EXPECT_EQ(w.MaxWidth(), 32000);
  EXPECT_TRUE(w.Resizeable());
  EXPECT_TRUE(w.GetMenuBar() == Ref<MenuBar>(MenuBar1()));
  EXPECT_EQ(w.GetMenuBar()->Count(), 0);

  Strs names;
  for (const auto& c : w.Controls()) names.push_back(c->Name() + "(" + std::to_string(c->Index()) + ")");
  // lbl is a control array with members 0 and 2; the other controls report index -1, and lbl(1) is
  // nil.
  EXPECT_EQ(names, (Strs{"lstApps(-1)", "lbl(0)", "sliderSec(-1)", "lbl(2)", "UpDownArrows1(-1)"}));
  EXPECT_TRUE(w.lbl(1).IsNil());
  EXPECT_EQ(
      w.lbl(2)->Text(),
      "By default, all applications will hide at the \"General\" interval setting.  You may customize a "
      "particular application's setting by selecting it and then moving the slider or clicking the "
      "arrows.");
  EXPECT_EQ(w.lbl(2)->TextFont(), "SmallSystem");
  EXPECT_EQ(w.sliderSec->Minimum(), 0);
  // 301 is one above the highest interval of 300 and means "never", as the sentence cases show.
  EXPECT_EQ(w.sliderSec->Maximum(), 301);
  EXPECT_EQ(w.sliderSec->PageStep(), 20);
  EXPECT_FALSE(w.UpDownArrows1->AcceptFocus());

  // Growing the window: the list grows, the rest keeps its distance to the right edge.
  w.SetWidth(521);
  w.SetHeight(226);
  ProcessEvents();
  EXPECT_EQ(w.lstApps->Width(), 200);
  EXPECT_EQ(w.lstApps->Height(), 198);
  EXPECT_EQ(w.sliderSec->Left(), 241);
  EXPECT_EQ(w.sliderSec->Top(), 63);
  EXPECT_EQ(w.lbl(2)->Left(), 241);
  EXPECT_EQ(w.lbl(2)->Top(), 143);
  EXPECT_EQ(w.UpDownArrows1->Left(), 488);
  // It cannot shrink below its drawn size.
  w.SetWidth(300);
  EXPECT_EQ(w.Width(), 421);
}

TEST_F(Prefs, FirstOpeningListsTheHideableApplicationsUnderGeneral) {
  Add("XTerm", Icon(qRgb(200, 0, 0)));
  // Both of these info combinations are left out of the list, while an application with no info,
  // like firefox, is listed.
  Add("Panel", {}, FakeProcessSource::Info(true, false));
  Add("Tray", {}, FakeProcessSource::Info(false, true));
  Add("firefox");
  // A duplicate name gets its own row, in process order, with its own icon.
  Add("XTerm", Icon(qRgb(0, 0, 200)));

  class winPrefs& w = winPrefs();
  EXPECT_EQ(Rows(*w.lstApps), (Strs{"General", "XTerm", "firefox", "XTerm"}));
  EXPECT_EQ(w.lstApps->ListIndex(), 0);
  EXPECT_EQ(w.sliderSec->Value(), 30);
  EXPECT_EQ(Sentence(w), "Hide non-active applications\n every 30 seconds.");
  // Row 0 is "General", which has no picture; firefox has no icon, so its picture is nil too.
  EXPECT_TRUE(w.lstApps->RowPicture(0).IsNil());
  ASSERT_FALSE(w.lstApps->RowPicture(1).IsNil());
  EXPECT_EQ(w.lstApps->RowPicture(1)->Width(), 24);
  EXPECT_EQ(w.lstApps->RowPicture(1)->Height(), 24);
  EXPECT_EQ(w.lstApps->RowPicture(1)->Image().pixel(12, 12), qRgb(200, 0, 0));
  EXPECT_TRUE(w.lstApps->RowPicture(2).IsNil());
  EXPECT_EQ(w.lstApps->RowPicture(3)->Image().pixel(12, 12), qRgb(0, 0, 200));
  // Opening stores nothing new.
  EXPECT_EQ(Globals::g_DictInterval->Count(), 1u);
  EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(Prefs, WithoutRunningApplicationsOnlyGeneral) {
  class winPrefs& w = winPrefs();
  EXPECT_EQ(Rows(*w.lstApps), Strs{"General"});
  EXPECT_EQ(w.lstApps->ListIndex(), 0);
  EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(Prefs, SentenceForEveryValue) {
  Add("Editor");
  class winPrefs& w = winPrefs();
  struct Case {
    int value;
    bool general;
    std::string text;
  };
  // The cases cover the singular and plural forms, whole minutes with and without seconds, 0, and
  // 301 for never, for both General and an application.
  const std::vector<Case> cases = {
      {0, true, "Hide non-active applications\nimmediatley."},
      {1, true, "Hide non-active applications\n every 1 second."},
      {30, true, "Hide non-active applications\n every 30 seconds."},
      {60, true, "Hide non-active applications\n every 1 minute."},
      {61, true, "Hide non-active applications\n every 1 minute and 1 second."},
      {90, true, "Hide non-active applications\n every 1 minute and 30 seconds."},
      {120, true, "Hide non-active applications\n every 2 minutes."},
      {179, true, "Hide non-active applications\n every 2 minutes and 59 seconds."},
      {300, true, "Hide non-active applications\n every 5 minutes."},
      {301, true, "Never hide non-active applications."},
      {45, false, "Hide Editor\n every 45 seconds."},
      {301, false, "Never hide Editor."},
      {121, false, "Hide Editor\n every 2 minutes and 1 second."},
      {0, false, "Hide Editor\nimmediatley."},
  };
  // Each case also checks that moving the slider stores the value under the selected row's name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Select(w, c.general ? "General" : "Editor");
    w.sliderSec->SetValue(c.value);
    EXPECT_EQ(Sentence(w), c.text);
    EXPECT_EQ(Interval(c.general ? "General" : "Editor"), c.value);
  }
}

TEST_F(Prefs, SelectingAnApplicationWithoutEntryStoresThirtyAtOnce) {
  Add("Editor");
  Globals::g_DictInterval->SetValue("General", 120);
  class winPrefs& w = winPrefs();
  EXPECT_EQ(w.sliderSec->Value(), 120);
  Select(w, "Editor");
  // The new entry is 30, not General's 120, and it is stored the moment the row is selected.
  EXPECT_EQ(Interval("Editor"), 30);
  EXPECT_EQ(Interval("General"), 120);
  EXPECT_EQ(w.sliderSec->Value(), 30);
  EXPECT_EQ(Sentence(w), "Hide Editor\n every 30 seconds.");
}

TEST_F(Prefs, SelectingShowsTheStoredValueWithoutStoringIt) {
  Add("Editor");
  Globals::g_DictInterval->SetValue("Editor", 90);
  class winPrefs& w = winPrefs();
  Select(w, "Editor");
  EXPECT_EQ(w.sliderSec->Value(), 90);
  // Going back to General shows its own 30, and neither selection wrote a value.
  Select(w, "General");
  EXPECT_EQ(w.sliderSec->Value(), 30);
  EXPECT_EQ(Interval("Editor"), 90);
  EXPECT_EQ(Interval("General"), 30);
}

TEST_F(Prefs, OutOfRangeValueShowsThirtyAndStaysUntilTheSliderMoves) {
  Add("Editor");
  Add("Viewer");
  Globals::g_DictInterval->SetValue("Editor", 500);
  Globals::g_DictInterval->SetValue("Viewer", -4);
  class winPrefs& w = winPrefs();
  // 500 and -4 are both outside 0 to 301, so the slider shows 30 while the stored value is kept.
  for (const auto& [name, stored] : {std::pair{"Editor", 500}, std::pair{"Viewer", -4}}) {
    SCOPED_TRACE(name);
    Select(w, "General");
    w.sliderSec->SetValue(200);  // so that the selection below moves the slider
    Select(w, name);
    EXPECT_EQ(w.sliderSec->Value(), 30);
    EXPECT_EQ(Sentence(w), std::string("Hide ") + name + "\n every 30 seconds.");
    EXPECT_EQ(Interval(name), stored);
  }
  // A real slider move stores under the last selected row, Viewer, and leaves Editor's 500 as it
  // was.
  w.sliderSec->SetValue(31);
  EXPECT_EQ(Interval("Viewer"), 31);
  EXPECT_EQ(Interval("Editor"), 500);
}

TEST_F(Prefs, ArrowsStepByOneAndStopAtTheEnds) {
  class winPrefs& w = winPrefs();
  w.UpDownArrows1->PushUp();
  EXPECT_EQ(w.sliderSec->Value(), 31);
  EXPECT_EQ(Interval("General"), 31);
  EXPECT_EQ(Sentence(w), "Hide non-active applications\n every 31 seconds.");
  w.UpDownArrows1->PushDown();
  EXPECT_EQ(Interval("General"), 30);

  // At either end the arrow changes nothing and stores nothing.
  w.sliderSec->SetValue(0);
  // The stored value is set to 7 behind the slider's back, so any store by the arrow would show.
  Globals::g_DictInterval->SetValue("General", 7);
  w.UpDownArrows1->PushDown();
  EXPECT_EQ(w.sliderSec->Value(), 0);
  EXPECT_EQ(Interval("General"), 7);

  w.sliderSec->SetValue(301);
  EXPECT_EQ(Sentence(w), "Never hide non-active applications.");
  Globals::g_DictInterval->SetValue("General", 7);
  w.UpDownArrows1->PushUp();
  EXPECT_EQ(w.sliderSec->Value(), 301);
  EXPECT_EQ(Interval("General"), 7);
  w.UpDownArrows1->PushDown();
  // Down from 301 gives 300, and that value is stored.
  EXPECT_EQ(Interval("General"), 300);
  EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(Prefs, DraggingStoresEveryPosition) {
  Add("Editor");
  class winPrefs& w = winPrefs();
  Select(w, "Editor");
  auto* slider = qobject_cast<QSlider*>(w.sliderSec->widget());
  ASSERT_NE(slider, nullptr);
  // A held slider stands for a user drag, and every position reached during the drag is stored at
  // once.
  slider->setSliderDown(true);
  for (int position = 31; position <= 45; ++position) {
    slider->setSliderPosition(position);
    EXPECT_EQ(Interval("Editor"), position);
  }
  slider->setSliderDown(false);
  EXPECT_EQ(Sentence(w), "Hide Editor\n every 45 seconds.");
  // Only the selected row is written, so General keeps its 30.
  EXPECT_EQ(Interval("General"), 30);
}

TEST_F(Prefs, ReopeningListsAfreshAtTheStoredFrame) {
  Add("Editor");
  {
    class winPrefs& w = winPrefs();
    Select(w, "Editor");
    w.SetLeft(60);
    w.SetTop(70);
    w.SetWidth(500);
    w.SetHeight(260);
    w.Close();
  }
  // The close is handled in the event loop; the frame is saved under the window title plus a
  // suffix.
  ProcessEvents();
  EXPECT_EQ(positions->entries["Zimble Rave_WIDTH"], 500);
  EXPECT_EQ(positions->entries["Zimble Rave_HEIGHT"], 260);

  Add("Viewer");
  class winPrefs& w = winPrefs();
  // The list is built again on reopening, so Viewer, added after the close, appears and the
  // selection returns to General.
  EXPECT_EQ(Rows(*w.lstApps), (Strs{"General", "Editor", "Viewer"}));
  EXPECT_EQ(w.lstApps->ListIndex(), 0);
  EXPECT_EQ(w.sliderSec->Value(), 30);
  EXPECT_EQ(w.Left(), 60);
  EXPECT_EQ(w.Top(), 70);
  EXPECT_EQ(w.Width(), 500);
  EXPECT_EQ(w.Height(), 260);
}

TEST_F(Prefs, AskingAgainShowsTheSameWindow) {
  class winPrefs& first = winPrefs();
  first.UpDownArrows1->PushUp();
  class winPrefs& again = winPrefs();
  again.Show();
  EXPECT_EQ(&first, &again);
  // The window was not closed, so it keeps the 31 set through the first reference.
  EXPECT_EQ(again.sliderSec->Value(), 31);
}

TEST_F(Prefs, TheHidingTimerUsesAChangedIntervalAtItsNextTick) {
  Add("Front", {}, nullptr, true);
  Add("Editor");
  class winPrefs& w = winPrefs();
  Select(w, "Editor");
  clsHider hider;

  // On the first tick 30 seconds are not yet due, so nothing is hidden.
  hider.Fire();  // tick 1: 30 is not due
  EXPECT_TRUE(processes->hidden.empty());
  w.sliderSec->SetValue(2);
  // The new 2-second interval is read at this tick, which is due, so only Editor is hidden and the
  // frontmost Front is not.
  hider.Fire();  // tick 2: due every 2 seconds
  EXPECT_EQ(processes->hidden, Strs{"Editor"});

  processes->ShowAll();
  w.sliderSec->SetValue(301);
  // At 301 Editor is never hidden, even after five ticks.
  for (int i = 0; i < 5; ++i) hider.Fire();
  EXPECT_TRUE(processes->hidden.empty());

  w.sliderSec->SetValue(0);
  // At 0 Editor is hidden on the next tick.
  hider.Fire();
  EXPECT_EQ(processes->hidden, Strs{"Editor"});
  EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(Prefs, WithoutIntervalsTheHandlersReportAndLoadingStaysOn) {
  Add("Editor");
  Globals::g_DictInterval = nullptr;
  class winPrefs& w = winPrefs();
  // Opening selects General, so the change handler fails once and reports a NilObjectException
  // with its location. The rows are still listed.
  ASSERT_EQ(reporter->reports.size(), 1u);
  EXPECT_EQ(reporter->reports[0].location, "winPrefs.Controls.lstApps.Change");
  EXPECT_EQ(reporter->reports[0].className, std::string("NilObjectException"));
  EXPECT_EQ(Rows(*w.lstApps), (Strs{"General", "Editor"}));

  // The failed selection left the loading flag on: the slider updates the sentence only.
  Globals::g_DictInterval = New<IntervalDictionary>();
  // The slider updates only the sentence, because the loading flag is still on, so General is not
  // stored.
  w.sliderSec->SetValue(60);
  EXPECT_EQ(Sentence(w), "Hide non-active applications\n every 1 minute.");
  EXPECT_FALSE(Globals::g_DictInterval->HasKey("General"));
  // A completed selection ends it.
  Select(w, "Editor");
  w.sliderSec->SetValue(61);
  EXPECT_EQ(Interval("Editor"), 61);
  EXPECT_EQ(reporter->reports.size(), 1u);
}

TEST_F(Prefs, SliderWithoutIntervalsReports) {
  class winPrefs& w = winPrefs();
  Globals::g_DictInterval = nullptr;
  // The handler fails on storing, but the slider value and the sentence were already updated.
  w.UpDownArrows1->PushUp();
  ASSERT_EQ(reporter->reports.size(), 1u);
  EXPECT_EQ(reporter->reports[0].location, "winPrefs.Controls.sliderSec.ValueChanged");
  EXPECT_EQ(w.sliderSec->Value(), 31);
  EXPECT_EQ(Sentence(w), "Hide non-active applications\n every 31 seconds.");
}

TEST_F(Prefs, AFailingProcessListKeepsTheRowsSoFar) {
  Add("Editor");
  Add("Broken");
  Add("Viewer");
  // The name lookup throws for "Broken" only. Listing stops there: Editor is kept, Viewer is never
  // added, and one report is made.
  processes->onName = [this](ProcessKey p) {
    if (processes->apps[p].name == "Broken") throw IOException("gone");
  };
  class winPrefs& w = winPrefs();
  ASSERT_EQ(reporter->reports.size(), 1u);
  EXPECT_EQ(reporter->reports[0].location, "winPrefs.Methods.PopulateListbox");
  EXPECT_EQ(Rows(*w.lstApps), (Strs{"General", "Editor"}));
  EXPECT_EQ(w.lstApps->ListIndex(), 0);
  EXPECT_EQ(w.sliderSec->Value(), 30);
}

}  // namespace
