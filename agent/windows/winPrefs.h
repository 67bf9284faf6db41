#pragma once
#include <map>

#include "platform/qt/Listbox.h"
#include "platform/qt/Menu.h"
#include "platform/qt/Slider.h"
#include "platform/qt/StaticText.h"
#include "platform/qt/UpDownArrows.h"
#include "positional/PositionalWindow.h"

/// The application's menu bar: no menus of its own. One instance, made on first use.
class MenuBar1 : public MenuBar {
public:
  MenuBar1() = default;
};

/// The menu bar's single instance, made when first asked for.
Ref<class MenuBar1> MenuBar1();
/// Drops the menu bar's instance; the program calls it once its event loop has ended.
void ReleaseMenuBar1();

/// The preferences window: the running applications headed by "General", and a slider (with a
/// pair of arrows) for the selected row's hide interval, 0 to 300 seconds or 301 for never.
/// Every move of the slider is stored at once in Globals::g_DictInterval, so the hiding timer
/// uses it from its next tick. Reopens at the frame it was closed with.
class winPrefs : public PositionalWindow {
public:
  /// The window's labels, one control array: element 0 holds the interval sentence, element 2
  /// the explanation.
  class lbl : public StaticText {
  public:
    lbl() = default;
  };

  Ref<Listbox> lstApps;
  Ref<Slider> sliderSec;
  Ref<UpDownArrows> UpDownArrows1;
  /// Element `index` of the label array; nil for an element that does not exist.
  Ref<class lbl> lbl(int index) const;

  /// Lists the applications and selects "General".
  void Event_Open() override;

  void lstApps_Change();
  void sliderSec_ValueChanged();
  void UpDownArrows1_Down();
  void UpDownArrows1_Up();

protected:
  void Layout() override;
  void CreateControls() override;
  void _CreateControls0();
  /// "General", then every running application that can be hidden, in process-list order,
  /// each with its icon when it has one.
  void PopulateListbox();
  /// Says in words what the slider's value does for the selected row.
  void UpdateIntervalText();

  /// True while lstApps_Change moves the slider, so that the move is not stored.
  bool m_bLoading = false;

private:
  std::map<int, Ref<class lbl>> lbl_;
};

/// The open preferences window, or a new one, built and shown at its stored frame.
class winPrefs& winPrefs();
