/*
 * Timer whose one tick, 500 ms after construction, quits the application.
 */
#include "agent/clsQuitter.h"

#include "platform/Application.h"

clsQuitter::clsQuitter() {
  SetPeriod(500);
  SetEnabled(true);
  SetMode(ModeSingle);
}

void clsQuitter::Event_Action() { TheApplication().Quit(0); }
