#pragma once
#include "platform/qt/Timer.h"

/// The program's way of quitting: a single tick 500 ms after it is made asks the application
/// to quit. Keep it in Globals::g_Quitter; replacing it there cancels the earlier one.
class clsQuitter : public Timer {
public:
  clsQuitter();
  void Event_Action() override;
};
