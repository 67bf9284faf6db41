#pragma once
#include <string>
#include <vector>

#include "platform/Dictionary.h"
#include "platform/Ref.h"

class plist;
class clsHider;
class clsQuitter;
class MyCocoaStatusItemMBS;
class MyCocoaMenuItemMBS;
class ProcessMBS;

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

/// True when `p` is an application that can be hidden: neither background-only nor a UI
/// element. Throws NilObjectException for a nil process, IllegalCastException when its
/// information dictionary is not a dictionary.
bool IsProcessVisible(const Ref<ProcessMBS>& p);

/// Builds the status menu and gives it to g_StatusItem, which must be set.
void CreateStatusMenu();

/// Runs the command of a status-menu item's tag.
void HandleMenuItemSelection(int tag);

/// Module finalisation: releases the globals in their fixed order. Runs once the event loop
/// has ended.
void ReleaseModuleGlobals();
}  // namespace Globals
