/*
 * Points the agent's three window hooks at lambdas that fetch each window's implicit instance when
 * called, not when installed.
 */
#include "agent/windows/InstallWindowHooks.h"

#include "agent/WindowHooks.h"
#include "agent/windows/frmEULA.h"
#include "agent/windows/winAbout.h"
#include "agent/windows/winPrefs.h"

void InstallWindowHooks() {
  WindowHooks::ShowPrefs = [] { winPrefs().Show(); };
  WindowHooks::ShowAbout = [] { winAbout().Show(); };
  WindowHooks::AskAgreement = [] {
    if (!frmEULA().ShowIt()) return false;
    frmEULA().Close();
    return true;
  };
}
