#pragma once
#include <string>
#include <vector>

#include "Dictionary.h"
#include "Ref.h"

class plist;
class clsHider;
class clsQuitter;
class MyCocoaStatusItemMBS;
class MyCocoaMenuItemMBS;

/// Application name to hide interval in seconds; 301 means never.
using IntervalDictionary = Dictionary<std::string, int>;

/// The agent's long-lived objects. Each is nil until the start-up sets it.
namespace Globals {
extern Ref<plist> g_MyPList;
extern Ref<IntervalDictionary> g_DictInterval;
extern Ref<MyCocoaStatusItemMBS> g_StatusItem;
extern bool g_bAutoCheckForUpdates;
extern Ref<clsQuitter> g_Quitter;
extern Ref<clsHider> g_Timer;
extern std::vector<Ref<MyCocoaMenuItemMBS>> items;
}  // namespace Globals
