#include "App.h"

#include "DebugGlobals.h"
#include "Globals.h"
#include "MessageBox.h"
#include "MyCocoaStatusItemMBS.h"
#include "Pictures.h"
#include "WindowHooks.h"
#include "clsHider.h"
#include "clsQuitter.h"
#include "plist.h"

using namespace Globals;

void App::Event_Open() {
  try {
    // 1. The window-position document, before any window can open.
    g_MyPList = New<plist>(SpecialFolder::Preferences()->Child("com.brackwen.duzozararo.windows"));

    // HOOK (update check change): 2. if g_bAutoCheckForUpdates, UpdateCheck(true).
    // HOOK (agreement change): 3. the agreement gate; declining quits through the quit timer.

    // 4. The intervals; "General" first, so that the file can replace it.
    g_DictInterval = New<IntervalDictionary>();
    g_DictInterval->SetValue("General", 30);
    if (!LoadPrefs()) WindowHooks::Show(WindowHooks::ShowPrefs);

    // 5. The hiding timer starts itself.
    g_Timer = New<clsHider>();

    // 6. The status item.
    g_StatusItem = New<MyCocoaStatusItemMBS>();
    if (!g_StatusItem || !g_StatusItem->Available()) {
      MsgBox("StatusItem not loaded.");
      g_Quitter = New<clsQuitter>();
      return;
    }
    try {
      g_StatusItem->CreateMenu();
    } catch (...) {
      // Whether the item stands is judged by its handle below.
    }
    if (!g_StatusItem || g_StatusItem->Handle() == 0) {
      MsgBox("Sorry, unable to create StatusItem.");
      g_Quitter = New<clsQuitter>();
      return;
    }

    // 7. Picture and menu.
    Ref<Picture> picture = menuextra();
    Ref<Picture> mask = menuextraMask();
    g_StatusItem->SetImage(New<NSImageMBS>(picture, mask));
    g_StatusItem->SetHighlightMode(true);
    CreateStatusMenu();

    // HOOK (birthday change): 8. UserModule::BirthdayCheck().
  } catch (...) {
    DebugGlobals::ExceptionReport("App.Events.Open");
  }
}

void App::Event_Close() {
  if (g_MyPList) {
    g_MyPList->Save();
    g_MyPList = nullptr;
  }
  if (g_DictInterval) SavePrefs();
  if (g_StatusItem) {
    g_StatusItem->Close();
    g_StatusItem = nullptr;
  }
}

App& TheApp() {
  auto* app = dynamic_cast<App*>(&TheApplication());
  if (!app) throw IllegalCastException("the application object is not an App");
  return *app;
}
