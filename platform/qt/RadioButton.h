#pragma once
#include "platform/qt/ToggleButton.h"

/// A radio button. The radio buttons of one window form one group: selecting one clears the
/// others. Action is raised on the button that becomes selected, by the user or by setting Value.
class RadioButton : public ToggleButton {
public:
  RadioButton();

protected:
  bool announces(bool on) const override { return on; }
  void turn(bool on) override;
};
