#pragma once
#include "platform/StatusBar.h"

/// An item of the status menu: choosing it runs the command of its tag.
class MyCocoaMenuItemMBS : public NSMenuItemMBS {
public:
  void Event_Action() override;
};
