#include "agent/Globals.h"

namespace Globals {
// Module initialisation, in this order, before the application object exists.
bool g_bAutoCheckForUpdates = true;
// Created with upper bound 0, as the framework makes arrays: one empty slot until the status menu
// is built.
std::vector<Ref<MyCocoaMenuItemMBS>> items(1);

Ref<plist> g_MyPList;
Ref<IntervalDictionary> g_DictInterval;
Ref<MyCocoaStatusItemMBS> g_StatusItem;
Ref<clsQuitter> g_Quitter;
Ref<clsHider> g_Timer;

void ReleaseModuleGlobals() {
  g_DictInterval = nullptr;
  g_MyPList = nullptr;
  g_Quitter = nullptr;
  g_StatusItem = nullptr;
  g_Timer = nullptr;
  items.clear();
}
}  // namespace Globals
