#include "agent/App.h"

#include "agent/Globals.h"
#include "agent/MyCocoaStatusItemMBS.h"
#include "agent/Pictures.h"
#include "agent/UpdateCheck.h"
#include "agent/UserModule.h"
#include "agent/WindowHooks.h"
#include "agent/clsHider.h"
#include "agent/clsQuitter.h"
#include "agent/modApplicationSupport.h"
#include "diagnostics/DebugGlobals.h"
#include "platform/MessageBox.h"
#include "store/plist.h"

using namespace Globals;

void App::Event_Open() {
  try {
    // 1. The window-position document, before any window can open.
    g_MyPList = New<plist>(SpecialFolder::Preferences()->Child("com.brackwen.duzozararo.windows"));

    // 2. The automatic update check; it queries at most once a day.
    if (g_bAutoCheckForUpdates) UpdateCheck(true);

    // 3. The agreement, asked for until the user accepts it.
    if (!modApplicationSupport::UserApplicationSupport()->Child("VI1dOdezar")->Exists()) {
      // Without the window there is no acceptance.
      if (!WindowHooks::AskAgreement || !WindowHooks::AskAgreement()) {
        g_Quitter = New<clsQuitter>();
        return;
      }
    }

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
    g_StatusItem->SetImage(NewNSImageMBS(picture, mask));
    g_StatusItem->SetHighlightMode(true);
    CreateStatusMenu();

    // 8. The birthday greeting.
    UserModule::BirthdayCheck();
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
