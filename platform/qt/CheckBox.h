#pragma once
#include "platform/qt/ToggleButton.h"

/// A check box. Action is raised whenever Value changes, by the user or by setting it.
class CheckBox : public ToggleButton {
public:
  CheckBox();

protected:
  bool announces(bool) const override { return true; }
};
