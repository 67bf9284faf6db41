/*
 * Builds the preferences window and keeps its slider, its sentence and the interval dictionary in
 * step. Selecting a row loads that row's interval into the slider with m_bLoading set, so the
 * slider handler only rewrites the sentence. Any other slider move, by dragging or by the arrows,
 * also stores the value under the row's text in Globals::g_DictInterval. The list is refilled from
 * the running processes at each opening. The menu bar is shared through a lazily made static
 * reference.
 */
#include "agent/windows/winPrefs.h"

#include <string>

#include "agent/Globals.h"
#include "diagnostics/DebugGlobals.h"
#include "platform/Application.h"
#include "platform/Processes.h"
#include "platform/Text.h"
#include "platform/TextStream.h"
#include "platform/qt/Picture.h"

namespace {
Ref<class MenuBar1>& menuBarInstance() {
  // Function-local static, empty until first use; ReleaseMenuBar1 resets it, so a later MenuBar1
  // call builds a fresh bar.
  static Ref<class MenuBar1> instance;
  return instance;
}

// "1 minute.", "2 minutes.", "1 minute and 1 second.", "45 seconds." ...
std::string IntervalText(int v) {
  // Whole minutes only: 60 gives "1 minute.", 120 gives "2 minutes.".
  if (v % 60 == 0) return Str(v / 60) + " minute" + (v > 60 ? "s" : "") + ".";
  const int m = v / 60;
  const int s = v % 60;
  std::string text;
  // Mixed case: 90 gives m = 1 and s = 30, so "1 minute and 30 seconds."; below 60 the minutes
  // part is left out, so 45 gives "45 seconds.".
  if (m > 0) text = Str(m) + " minute" + (m != 1 ? "s" : "") + " and ";
  return text + Str(s) + " second" + (s != 1 ? "s" : "") + ".";
}
}  // namespace

Ref<class MenuBar1> MenuBar1() {
  Ref<class MenuBar1>& instance = menuBarInstance();
  if (!instance) instance = New<class MenuBar1>();
  return instance;
}

void ReleaseMenuBar1() { menuBarInstance() = nullptr; }

class winPrefs& winPrefs() {
  return ImplicitInstance<class winPrefs>();
}

Ref<class winPrefs::lbl> winPrefs::lbl(int index) const {
  const auto it = lbl_.find(index);
  // Only elements 0 and 2 are stored, so index 1 or any other index yields nil.
  return it == lbl_.end() ? nullptr : it->second;
}

void winPrefs::Layout() {
  SetMenuBar(MenuBar1());
  SetTitle("Zimble Rave");
  // The minimum size equals the starting 421 by 176, so the window can only grow from its layout
  // size.
  SetMinWidth(421);
  SetMinHeight(176);
  SetWidth(421);
  SetHeight(176);
  SetFrame(7);
  SetPlacement(2);
  SetResizeable(true);
  SetLiveResize(true);
  SetCloseButton(true);
  SetMinimizeButton(true);
  SetMaximizeButton(true);
  SetVisible(true);
  SetMenuBarVisible(true);
}

void winPrefs::CreateControls() { _CreateControls0(); }

void winPrefs::_CreateControls0() {
  lstApps = AddControl<Listbox>("lstApps");
  lstApps->SetTextUnit(0);
  lstApps->SetBounds(20, 14, 100, 148);
  lstApps->SetLockLeft(true);
  lstApps->SetLockTop(true);
  // Locked on all four sides, the list stretches with the window, while the labels, slider and
  // arrows follow the right edge.
  lstApps->SetLockRight(true);
  lstApps->SetLockBottom(true);
  lstApps->SetColumnCount(1);
  lstApps->SetHasHeading(false);
  lstApps->SetRequiresSelection(true);
  lstApps->SetScrollBarVertical(true);
  lstApps->SetScrollBarHorizontal(false);
  lstApps->SetBorder(true);
  lstApps->SetUseFocusRing(true);
  lstApps->SetDefaultRowHeight(50);
  lstApps->SetTextFont("System");
  lstApps->SetTabIndex(0);
  lstApps->Change = [this] { lstApps_Change(); };

  auto sentence = New<class lbl>();
  AddControl(sentence, "lbl", 0);
  lbl_[0] = sentence;
  sentence->SetTextUnit(0);
  sentence->SetBounds(141, 14, 260, 38);
  sentence->SetLockLeft(false);
  sentence->SetLockTop(true);
  sentence->SetLockRight(true);
  sentence->SetLockBottom(false);
  sentence->SetMultiline(true);
  sentence->SetTextAlign(1);
  sentence->SetTextColor(Color{0, 0, 0});
  sentence->SetTextFont("System");
  sentence->SetSelectable(false);
  sentence->SetText("Hide non-active applications\revery 30 seconds.");
  sentence->SetTabIndex(1);

  sliderSec = AddControl<Slider>("sliderSec");
  sliderSec->SetBounds(141, 63, 235, 16);
  sliderSec->SetLockLeft(false);
  sliderSec->SetLockTop(true);
  sliderSec->SetLockRight(true);
  sliderSec->SetLockBottom(false);
  sliderSec->SetMinimum(0);
  // Range 0 to 301: 0 hides at once, 1 to 300 are seconds, and 301, the maximum, means never hide.
  sliderSec->SetMaximum(301);
  sliderSec->SetValue(30);
  sliderSec->SetLineStep(1);
  sliderSec->SetPageStep(20);
  sliderSec->SetLiveScroll(true);
  sliderSec->SetTickStyle(0);
  sliderSec->SetTabIndex(2);
  sliderSec->ValueChanged = [this] { sliderSec_ValueChanged(); };

  auto explanation = New<class lbl>();
  AddControl(explanation, "lbl", 2);
  lbl_[2] = explanation;
  explanation->SetTextUnit(0);
  explanation->SetBounds(141, 93, 260, 69);
  explanation->SetLockLeft(false);
  explanation->SetLockTop(false);
  explanation->SetLockRight(true);
  explanation->SetLockBottom(true);
  explanation->SetMultiline(true);
  explanation->SetTextAlign(1);
  explanation->SetTextColor(Color{0, 0, 0});
  explanation->SetTextFont("SmallSystem");
  explanation->SetSelectable(false);
  explanation->SetText(
      "By default, all applications will hide at the \"General\" interval setting.  You may customize a "
      "particular application's setting by selecting it and then moving the slider or clicking the arrows.");
  explanation->SetTabIndex(3);

  UpDownArrows1 = AddControl<UpDownArrows>("UpDownArrows1");
  UpDownArrows1->SetBounds(388, 58, 13, 23);
  UpDownArrows1->SetLockLeft(false);
  UpDownArrows1->SetLockTop(true);
  UpDownArrows1->SetLockRight(true);
  UpDownArrows1->SetLockBottom(false);
  UpDownArrows1->SetAcceptFocus(false);
  UpDownArrows1->SetTabIndex(4);
  UpDownArrows1->Down = [this] { UpDownArrows1_Down(); };
  UpDownArrows1->Up = [this] { UpDownArrows1_Up(); };
}

void winPrefs::Event_Open() {
  try {
    PopulateListbox();
    lstApps->SetListIndex(0);
  } catch (...) {
    DebugGlobals::ExceptionReport("winPrefs.Events.Open");
  }
}

void winPrefs::PopulateListbox() {
  try {
    auto p = New<ProcessMBS>();
    // The first process is fetched before the rows are cleared, so a failure there leaves the old
    // rows in place.
    const bool any = p->GetFirstProcess();
    lstApps->DeleteAllRows();
    lstApps->AddRow("General");
    // Without a window manager the list is empty: "General" alone.
    if (!any) return;
    do {
      if (Globals::IsProcessVisible(p)) {
        lstApps->AddRow(p->Name());
        const Bitmap icon = p->Icon(24);
        if (!icon.isNull()) {
          // The icon is drawn scaled into a fresh 24 by 24 picture of depth 32 and attached to the
          // row just added.
          const Ref<Picture> picture = NewPicture(24, 24, 32);
          picture->GetGraphics()->DrawImage(icon, 0, 0, picture->Width(), picture->Height());
          lstApps->SetRowPicture(lstApps->LastIndex(), picture);
        }
      }
      // Lets pending work run between processes, so a long process list does not hold the loop.
      YieldToBackgroundTasks();
    } while (p->GetNextProcess());
  } catch (...) {
    DebugGlobals::ExceptionReport("winPrefs.Methods.PopulateListbox");
  }
}

void winPrefs::lstApps_Change() {
  try {
    std::int32_t interval = 30;
    m_bLoading = true;
    // Keys are the row texts, "General" included; these are the same keys sliderSec_ValueChanged
    // writes.
    IntervalDictionary& intervals = *Globals::g_DictInterval;
    const std::string key = lstApps->Text();
    if (intervals.HasKey(key)) {
      interval = intervals.Value(key);
    } else {
      // A newly chosen application gets the fixed 30, not the general interval.
      intervals.SetValue(key, 30);
    }
    // A stored value outside the slider's range (from the interval file) shows as 30 and stays
    // stored until the slider moves.
    if (sliderSec->Minimum() <= interval && interval <= sliderSec->Maximum()) {
      sliderSec->SetValue(interval);
    } else {
      sliderSec->SetValue(30);
    }
    // Called directly so the sentence names the new row even when the slider value stays the same.
    UpdateIntervalText();
    m_bLoading = false;
  } catch (...) {
    DebugGlobals::ExceptionReport("winPrefs.Controls.lstApps.Change");
  }
}

void winPrefs::sliderSec_ValueChanged() {
  try {
    UpdateIntervalText();
    // Stored under the selected row's text at every change, with no separate save step; m_bLoading
    // keeps lstApps_Change's own slider moves from being written.
    if (!m_bLoading) Globals::g_DictInterval->SetValue(lstApps->Text(), sliderSec->Value());
  } catch (...) {
    DebugGlobals::ExceptionReport("winPrefs.Controls.sliderSec.ValueChanged");
  }
}

void winPrefs::UpDownArrows1_Down() {
  try {
    // Steps down by one only while above the minimum; the stored value follows through the
    // slider's change handler.
    if (sliderSec->Minimum() < sliderSec->Value()) sliderSec->SetValue(sliderSec->Value() - 1);
  } catch (...) {
    DebugGlobals::ExceptionReport("winPrefs.Controls.UpDownArrows1.Down");
  }
}

void winPrefs::UpDownArrows1_Up() {
  try {
    if (sliderSec->Value() < sliderSec->Maximum()) sliderSec->SetValue(sliderSec->Value() + 1);
  } catch (...) {
    DebugGlobals::ExceptionReport("winPrefs.Controls.UpDownArrows1.Up");
  }
}

void winPrefs::UpdateIntervalText() {
  const int v = sliderSec->Value();
  const int maximum = sliderSec->Maximum();
  std::string text = v == maximum ? "Never hide" : "Hide";
  // Row 0 speaks of all non-active applications; any other row uses "Hide " followed by the row's
  // own text.
  text += lstApps->ListIndex() == 0 ? " non-active applications" : " " + lstApps->Text();
  if (v == maximum) {
    text += ".";
  } else if (v == 0) {
    text += std::string(EndOfLine) + "immediatley.";
  } else {
    // Example: 90 on row 0 gives "Hide non-active applications", a line break, then " every 1
    // minute and 30 seconds.".
    text += std::string(EndOfLine) + " every " + IntervalText(v);
  }
  lbl(0)->SetText(text);
}
